// An automatic backup of a database of 100,000 subjects (or --subjects) with the main window open:
// how long the event loop of the window stalls while the worker thread copies, checks and seals.
// A click waits at most for the longest stall. A timer every millisecond on the window's thread
// records the longest gap between its runs, from the backup's start to its end; the figures are
// the backup's time (manual time) and the longest stall in milliseconds (counter longest_stall_ms,
// the aim: under 50).
//
//   bench_autobackup [--subjects=100000] [Google Benchmark flags]
#include "BenchShell.h"
#include "app/MainWindow.h"
#include "backup/AutoBackup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

int g_subjects = 100000;

void BM_AutoBackupStall(benchmark::State& state) {
    BenchProgram program(g_subjects);
    MainWindow window(program.shell);
    window.show();
    QApplication::processEvents();
    AutoBackup backup(program.shell.installation);
    double longest = 0;
    for (auto _ : state) {
        QDir(program.shell.installation.backupFolder()).removeRecursively();
        QElapsedTimer clock;
        qint64 previous = 0;
        qint64 worst = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - previous);
            previous = now;
        });
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&backup, &AutoBackup::finished, &loop, [&](bool made, const QString& detail) {
            ok = made;
            if (!made) std::fprintf(stderr, "backup failed: %s\n", qPrintable(detail));
            loop.quit();
        });
        clock.start();
        probe.start();
        backup.backupNow();
        loop.exec();
        probe.stop();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!ok) state.SkipWithError("backup failed");
        longest = std::max(longest, double(worst) / 1e6);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["subjects"] = g_subjects;
}
BENCHMARK(BM_AutoBackupStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--subjects=", 11) == 0) g_subjects = std::atoi(argv[i] + 11);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
