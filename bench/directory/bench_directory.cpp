// The subject directory at every subject count: opening it (the grid shown and painted), each
// keystroke in its selectors (the list narrowed and the grid painted again), opening a name list,
// and scrolling the grid to its end.
#include "SubjectCounts.h"
#include "shell/Prompts.h"
#include "shell/Shell.h"
#include "subjects/SubjectDirectory.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void paint(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
}

Shell& shellFor(const benchmark::State& state) { return BenchProgramOf(int(state.range(0))).shell; }

void BM_OpenDirectory(benchmark::State& state) {
    Shell& shell = shellFor(state);
    for (auto _ : state) {
        SubjectDirectory window(shell, {});
        window.show();
        paint(window);
        state.PauseTiming();
        window.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDirectory)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(SubjectCounts)->Repetitions(9)->ReportAggregatesOnly(true);

// One keystroke: the selector's text goes one step through texts, as typing does.
void keystrokes(benchmark::State& state, const char* selector, const QStringList& texts) {
    SubjectDirectory window(shellFor(state), {});
    window.show();
    paint(window);
    QLineEdit* box = window.findChild<QComboBox*>(QString::fromUtf8(selector))->lineEdit();
    int step = 0;
    for (auto _ : state) {
        box->setText(texts[step++ % texts.size()]);
        paint(window);
    }
}

void BM_FirstNameKeystroke(benchmark::State& state) {
    keystrokes(state, "DataCombo6",
               {QStringLiteral("ن"), QStringLiteral("نا"), QStringLiteral("نام"), QStringLiteral("نام1"),
                QStringLiteral("نام12")});
}
BENCHMARK(BM_FirstNameKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(SubjectCounts)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LastNameKeystroke(benchmark::State& state) {
    keystrokes(state, "DataCombo1",
               {QStringLiteral("خ"), QStringLiteral("خانواده"), QStringLiteral("خانواده7"), QStringLiteral("خانواده70")});
}
BENCHMARK(BM_LastNameKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(SubjectCounts)->Repetitions(9)->ReportAggregatesOnly(true);

// A group holds a seventh of all subjects: the largest list a selector leaves in the grid.
void BM_GroupKeystroke(benchmark::State& state) {
    keystrokes(state, "Combo3", {QStringLiteral("C"), QString(), QStringLiteral("F"), QString()});
}
BENCHMARK(BM_GroupKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(SubjectCounts)->Repetitions(9)->ReportAggregatesOnly(true);

// Opening the first-name list of the whole subject list: each name once, in Persian order.
void BM_OpenNameList(benchmark::State& state) {
    SubjectDirectory window(shellFor(state), {});
    window.show();
    paint(window);
    auto* box = window.findChild<QComboBox*>(QStringLiteral("DataCombo6"));
    for (auto _ : state) {
        box->showPopup();
        QCoreApplication::processEvents();
        state.PauseTiming();
        box->hidePopup();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNameList)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(SubjectCounts)->Repetitions(9)->ReportAggregatesOnly(true);

// Dragging the grid's scroll bar to the bottom until the last subject shows: every row is
// fetched on the way, as a person who holds the bar at the end would.
void BM_ScrollToEnd(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<SubjectDirectory>(shellFor(state), SubjectDirectory::GroupPrint{});
        window->show();
        paint(*window);
        auto* grid = window->findChild<QTableView*>(QStringLiteral("DataGrid1"));
        state.ResumeTiming();
        QScrollBar* bar = grid->verticalScrollBar();
        while (grid->model()->rowCount() < count || bar->value() < bar->maximum()) {
            bar->setValue(bar->maximum());
            paint(*window);
        }
        state.PauseTiming();
        if (grid->model()->index(count - 1, 0).data().toString() != QString::number(count))
            state.SkipWithError("last subject not shown");
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(SubjectCounts)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
