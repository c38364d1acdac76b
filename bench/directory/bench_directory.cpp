// The subject directory with 100,000 subjects: opening it (the grid shown and painted) and each
// keystroke in its selectors (the list narrowed and the grid painted again).
#include "BenchShell.h"
#include "SubjectDatabase.h"
#include "app/Prompts.h"
#include "app/Shell.h"
#include "subjects/FrmCode.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void paint(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
}

void BM_OpenDirectory(benchmark::State& state) {
    Shell& shell = SharedBenchProgram().shell;
    for (auto _ : state) {
        FrmCode window(shell, {});
        window.show();
        paint(window);
        state.PauseTiming();
        window.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDirectory)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// One keystroke: the selector's text goes one step through texts, as typing does.
void keystrokes(benchmark::State& state, const char* selector, const QStringList& texts) {
    FrmCode window(SharedBenchProgram().shell, {});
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
BENCHMARK(BM_FirstNameKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LastNameKeystroke(benchmark::State& state) {
    keystrokes(state, "DataCombo1",
               {QStringLiteral("خ"), QStringLiteral("خانواده"), QStringLiteral("خانواده7"), QStringLiteral("خانواده70")});
}
BENCHMARK(BM_LastNameKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// A group holds a seventh of all subjects: the largest list a selector leaves in the grid.
void BM_GroupKeystroke(benchmark::State& state) {
    keystrokes(state, "Combo3", {QStringLiteral("C"), QString(), QStringLiteral("F"), QString()});
}
BENCHMARK(BM_GroupKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// Opening the first-name list of the whole subject list: each name once, in Persian order.
void BM_OpenNameList(benchmark::State& state) {
    FrmCode window(SharedBenchProgram().shell, {});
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
BENCHMARK(BM_OpenNameList)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    SharedBenchProgram();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
