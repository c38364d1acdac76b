// The main window's load against a bare Qt window shown and closed the same way: in this process,
// and as a whole process of its own (start-up, load, paint, exit) with its peak memory.
// Every benchmark of the main window takes the number of subjects as its argument.
//
// The peak memory of a child is the high-water mark of its own address space after exec
// (VmHWM, read by the child as it ends). Neither ru_maxrss nor wait4's rusage of the child will
// do: Linux carries the high-water mark of the address space a process leaves at exec into both,
// and the child's first address space is the benchmark's own (a copy after fork, the same one
// after vfork or posix_spawn), so they report at least this process's size.
#include "BenchShell.h"
#include "SubjectDatabase.h"
#include "shell/Prompts.h"
#include "shell/Shell.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "accounts/AccountBook.h"
#include "app/MainWindow.h"
#include "export/ExportPreferences.h"
#include "store/Schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int kBareWidth = 706;
const int kBareHeight = 566;

// Counts the paint events that reach one window.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Shows the window, waits until the display server has shown it and it has painted itself (a
// person sees it then), and closes it. Without the wait a real display server may not have
// exposed the window yet, and nothing is painted at all.
void showAndClose(QWidget& window) {
    PaintCounter counter;
    window.installEventFilter(&counter);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (counter.paints == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    window.removeEventFilter(&counter);
    window.close();
    QCoreApplication::processEvents();
}

void showMainWindowOnce(Shell& shell) {
    MainWindow window(shell);
    // Closing with the flag "1" leaves without the exit confirmation.
    window.setExitPromptFlag(QStringLiteral("1"));
    showAndClose(window);
}

// One generated program folder per number of subjects, made before any timing starts.
QString folderFor(int subjects) {
    static QTemporaryDir dir;
    static QHash<int, QString> folders;
    if (!folders.contains(subjects))
        folders.insert(subjects, MakeBenchProgramFolder(dir.path() + QStringLiteral("/%1").arg(subjects), subjects));
    return folders.value(subjects);
}

struct BenchShellOver {
    explicit BenchShellOver(const QString& folder) : shell(MakeBenchShell(folder, prompts)) {}
    SilentPrompts prompts;
    Shell shell;
};

void BM_BareWindow(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        window.resize(kBareWidth, kBareHeight);
        showAndClose(window);
    }
}
BENCHMARK(BM_BareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MainWindow(benchmark::State& state) {
    BenchShellOver program(folderFor(int(state.range(0))));
    for (auto _ : state) showMainWindowOnce(program.shell);
    state.counters["subjects"] = double(state.range(0));
}
BENCHMARK(BM_MainWindow)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

struct ProbeRun {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

// Starts this program as a probe that shows one window and ends, and times it from the outside.
ProbeRun runProbe(const char* probe, const QString& folder) {
    ProbeRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string mode = std::string("--probe=") + probe;
    const std::string where = folder.toStdString();
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(mode.c_str()),
                            const_cast<char*>(where.c_str()), nullptr};

    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child) return run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    long hwmKiB = 0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(text.c_str(), "%ld", &hwmKiB) == 1;
    run.peakMiB = double(hwmKiB) / 1024;
    return run;
}

// Runs one kind of probe per iteration, timing the child's whole process.
void runWholeProcess(benchmark::State& state, const char* mode, const QString& folder) {
    double peak = 0;
    for (auto _ : state) {
        const ProbeRun run = runProbe(mode, folder);
        if (!run.ok) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        peak = run.peakMiB;
    }
    state.counters["peak_MiB"] = peak;
}

void BM_WholeProcessBareWindow(benchmark::State& state) { runWholeProcess(state, "bare", QString()); }
BENCHMARK(BM_WholeProcessBareWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_WholeProcessMainWindow(benchmark::State& state) {
    runWholeProcess(state, "main", folderFor(int(state.range(0))));
    state.counters["subjects"] = double(state.range(0));
}
BENCHMARK(BM_WholeProcessMainWindow)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The start-up goal: the main window's process against the bare window's, run in turns so that
// both see the same load of the machine. Time is the main window's; the counters give the
// ratio of the two times (aim: at most 1.2) and the extra peak memory (aim: at most 10 MiB).
void BM_StartupAgainstBareWindow(benchmark::State& state) {
    const QString folder = folderFor(int(state.range(0)));
    double bareSeconds = 0, mainSeconds = 0, barePeak = 0, mainPeak = 0;
    for (auto _ : state) {
        const ProbeRun bare = runProbe("bare", QString());
        const ProbeRun main = runProbe("main", folder);
        if (!bare.ok || !main.ok) {
            state.SkipWithError("a probe failed");
            return;
        }
        state.SetIterationTime(main.seconds);
        bareSeconds += bare.seconds;
        mainSeconds += main.seconds;
        barePeak = std::max(barePeak, bare.peakMiB);
        mainPeak = std::max(mainPeak, main.peakMiB);
    }
    state.counters["time_ratio"] = bareSeconds > 0 ? mainSeconds / bareSeconds : 0;
    state.counters["bare_peak_MiB"] = barePeak;
    state.counters["extra_peak_MiB"] = mainPeak - barePeak;
    state.counters["subjects"] = double(state.range(0));
}
BENCHMARK(BM_StartupAgainstBareWindow)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

long ownPeakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// A probe as a user meets the program: the whole start of the process to the window shown.
int runProbeChild(int argc, char** argv) {
    const bool mainWindow = std::strcmp(argv[1] + 8, "main") == 0;
    if (mainWindow) StartFontSetup();
    QApplication app(argc, argv);
    if (mainWindow) {
        // The steps of the program's own start, in its order.
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const Installation installation(folder);
        QTranslator translator;
        PrepareApplication(app, installation, translator, FontSetup::Deferred);
        BenchShellOver program(folder);
        QLockFile lock(installation.lockFile());
        if (!AcquireSingleInstance(lock, program.prompts) || !CheckDatabases(installation, program.prompts)) return 1;
        FinishFontSetup(installation);
        AccountBook accounts;
        accounts.open(installation.settingsDatabase());
        showMainWindowOnce(program.shell);
        // The program adds newer tables to older files once its window is up.
        dataout::PreparePreferenceTable(installation.settingsDatabase());
        store::AddHistoryTables(installation.subjectDatabase());
        store::AddNormTables(installation.settingsDatabase());
    } else {
        QWidget window;
        window.resize(kBareWidth, kBareHeight);
        showAndClose(window);
    }
    std::printf("%ld\n", ownPeakKiB());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strncmp(argv[1], "--probe=", 8) == 0) return runProbeChild(argc, argv);
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--make-folder") == 0) {
        // Keeps a generated folder for timing the probes from outside:
        //   bench_mainwindow --make-folder <parent folder> <subjects>
        std::printf("%s\n", qPrintable(MakeBenchProgramFolder(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]))));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
