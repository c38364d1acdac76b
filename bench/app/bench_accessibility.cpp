// What giving every control its spoken name and Tab order costs when a window opens: the
// registration frame and the test window, whole, and the naming and ordering steps alone on them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <cstring>

#include "BenchShell.h"
#include "shell/Accessibility.h"
#include "app/MainWindow.h"
#include "testing/TestRunWindow.h"

namespace {

// The window must hold a button named Command1, as the pointer is used unchecked. The frame
// returned belongs to the window and dies with it.
QWidget* registrationFrame(MainWindow& window) {
    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    return window.findChild<QWidget*>(QStringLiteral("Frame10"));
}

void BM_OpenRegistration(benchmark::State& state) {
    BenchProgram& program = SharedBenchProgram();
    for (auto _ : state) {
        // Made afresh in every pass, so building and destroying the window count in the time; the
        // shared program is fetched before the loop and does not.
        MainWindow window(program.shell);
        window.show();
        benchmark::DoNotOptimize(registrationFrame(window));
        // Handles the events still queued by the opening, so their cost falls in this pass.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_OpenRegistration)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NameAndOrderRegistration(benchmark::State& state) {
    BenchProgram& program = SharedBenchProgram();
    MainWindow window(program.shell);
    window.show();
    QWidget* frame = registrationFrame(window);
    // One frame serves all passes: after the first, both steps meet controls they have already
    // handled.
    for (auto _ : state) {
        NameControlsFromLabels(frame);
        SetReadingTabOrder(frame);
    }
}
BENCHMARK(BM_NameAndOrderRegistration)->Unit(benchmark::kMicrosecond);

void BM_NameTestWindow(benchmark::State& state) {
    BenchProgram& program = SharedBenchProgram();
    // Never shown, so neither layout on screen nor painting enters the figure.
    TestRunWindow window(program.shell);
    for (auto _ : state) NameControlsFromLabels(&window);
}
BENCHMARK(BM_NameTestWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed; a value
    // already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
