// The main window's whole load with 100,000 subjects against a bare Qt window shown and closed
// the same way, and the peak memory of each, measured in a child process of its own.
#include "BenchShell.h"
#include "SubjectDatabase.h"
#include "app/Prompts.h"
#include "app/Shell.h"
#include "app/Startup.h"
#include "app/main/Frm1.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>

namespace {

void showAndClose(QWidget& window) {
    window.show();
    QCoreApplication::processEvents();
    window.close();
    QCoreApplication::processEvents();
}

void showMainWindowOnce(Shell& shell) {
    Frm1 window(shell);
    // Closing with the flag "1" leaves without the exit confirmation.
    window.setExitPromptFlag(QStringLiteral("1"));
    showAndClose(window);
}

void BM_BareWindow(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        window.resize(706, 566);
        showAndClose(window);
    }
}
BENCHMARK(BM_BareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MainWindow(benchmark::State& state) {
    Shell& shell = SharedBenchProgram().shell;
    for (auto _ : state) showMainWindowOnce(shell);
}
BENCHMARK(BM_MainWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A whole process that shows one window and closes it: start-up, load, paint and exit, as a
// user meets them. Returns the child's peak memory in KiB.
long runProbe(const QString& probe) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe=") + probe, SharedBenchProgram().folder});
    child.waitForFinished(60000);
    return child.readAllStandardOutput().trimmed().toLong();
}

void BM_WholeProcess(benchmark::State& state, const char* probe) {
    long peak = 0;
    for (auto _ : state) peak = runProbe(QString::fromLatin1(probe));
    state.counters["peak_MiB"] = double(peak) / 1024;
}
BENCHMARK_CAPTURE(BM_WholeProcess, bare_window, "bare")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_WholeProcess, main_window, "main")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strncmp(argv[1], "--probe=", 8) == 0) {
        if (std::strcmp(argv[1] + 8, "main") == 0) {
            QTranslator translator;
            PrepareApplication(app, Installation(QString::fromLocal8Bit(argv[2])), translator);
            SilentPrompts prompts;
            Shell shell = MakeBenchShell(QString::fromLocal8Bit(argv[2]), prompts);
            showMainWindowOnce(shell);
        } else {
            QWidget window;
            window.resize(706, 566);
            showAndClose(window);
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);
        return 0;
    }
    if (argc == 3 && std::strncmp(argv[1], "--make-folder=", 14) == 0) {
        // Keeps a generated folder for timing the probes from outside.
        std::printf("%s\n", qPrintable(MakeBenchProgramFolder(QString::fromLocal8Bit(argv[2]), 100000)));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
