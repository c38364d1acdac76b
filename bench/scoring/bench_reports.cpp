// The report of subjects at clinic scale and beyond: written to PDF, and opened in the preview
// until its first page shows, for 1,000 to 1,000,000 subjects. Each measured run happens in a
// child process of its own; its peak memory is read from the child's own rusage (wait4), so the
// benchmark's memory never counts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchShell.h"
#include "SubjectDatabase.h"
#include "shell/Installation.h"
#include "scoring/SubjectsReport.h"
#include "report/ReportPreview.h"
#include "scoring/PrintSubjectsReport.h"

extern char** environ;

namespace {

// Runs in the child: one production, then its time and page count on stdout.
int runChild(const QString& what, const QString& folder, const QString& output) {
    const Installation installation(folder);
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    int pages = 0;
    if (what == QLatin1String("pdf")) {
        ok = WriteSubjectsReportPdf(installation, {}, output);
    } else {
        // From the button press to the preview on screen with its first page painted.
        static SilentPrompts prompts;
        auto* preview = new ReportPreview(MakeSubjectsReport(installation, {}), prompts);
        preview->show();
        while (preview->pageView()->pagesPainted() == 0 && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pages = preview->pageView()->pageCount();
        ok = preview->pageView()->pagesPainted() > 0;
        if (ok && what == QLatin1String("last")) {
            // From the press on the last-page button to the last page painted.
            clock.restart();
            const int painted = preview->pageView()->pagesPainted();
            preview->findChild<QAction*>(QStringLiteral("CmdLastPage"))->trigger();
            while (preview->pageView()->pagesPainted() == painted && clock.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ok = preview->pageView()->currentPage() == pages - 1;
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("ok=%d seconds=%.4f pages=%d\n", ok ? 1 : 0, seconds, pages);
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}

QString folderFor(int subjects) {
    static QTemporaryDir dir;
    static QHash<int, QString> folders;
    if (!folders.contains(subjects))
        folders.insert(subjects,
                       MakeBenchProgramFolder(dir.path() + QStringLiteral("/%1").arg(subjects), subjects));
    return folders.value(subjects);
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
    double pages = 0;
};

// Starts this program again as a child, reads its line and takes its rusage when it ends.
ChildRun runInChild(const QString& what, const QString& folder) {
    ChildRun run;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string kind = what.toStdString(), place = folder.toStdString();
    const std::string output = (folder + QStringLiteral("/report.pdf")).toStdString();
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>("--child"),
                            const_cast<char*>(kind.c_str()), const_cast<char*>(place.c_str()),
                            const_cast<char*>(output.c_str()), nullptr};
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return run;
    }
    std::string line;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    run.peakMiB = usage.ru_maxrss / 1024.0;
    for (const QString& pair : QString::fromStdString(line).trimmed().split(QLatin1Char(' '))) {
        const QStringList kv = pair.split(QLatin1Char('='));
        if (kv.size() != 2) continue;
        if (kv[0] == QLatin1String("ok")) run.ok = kv[1] == QLatin1String("1");
        if (kv[0] == QLatin1String("seconds")) run.seconds = kv[1].toDouble();
        if (kv[0] == QLatin1String("pages")) run.pages = kv[1].toDouble();
    }
    return run;
}

void measureInChild(benchmark::State& state, const QString& what) {
    const QString folder = folderFor(int(state.range(0)));
    if (folder.isEmpty()) {
        state.SkipWithError("the subject database could not be made");
        return;
    }
    ChildRun last;
    for (auto _ : state) {
        last = runInChild(what, folder);
        if (!last.ok) {
            state.SkipWithError("the child run failed");
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["peak_MiB"] = last.peakMiB;
    if (last.pages > 0) state.counters["pages"] = last.pages;
    state.counters["subjects"] = double(state.range(0));
}

// Opening the record set, laying out every page and writing the PDF file, in one read
// transaction. Goal: 10,000 subjects under 1 s, memory flat.
void BM_SubjectsReportToPdf(benchmark::State& state) { measureInChild(state, QStringLiteral("pdf")); }
BENCHMARK(BM_SubjectsReportToPdf)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubjectsReportToPdf)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

// The preview until its first page is painted on screen. Goal: under 100 ms and under 100 MB at
// every size.
void BM_SubjectsReportPreviewFirstPage(benchmark::State& state) { measureInChild(state, QStringLiteral("preview")); }
BENCHMARK(BM_SubjectsReportPreviewFirstPage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The data side of a printout alone: every field the report prints, of every row, read in one
// pass as the PDF reads them. What the PDF costs above this is the painting and the writer.
void BM_SubjectsReportRowsRead(benchmark::State& state) {
    const Installation installation(folderFor(int(state.range(0))));
    const QStringList fields{"Code", "Group", "FName", "LName", "Tahsil", "Sen", "Jens", "Raftar", "Fekr", "Ehsas"};
    for (auto _ : state) {
        const std::unique_ptr<SubjectsReport> report = MakeSubjectsReport(installation, {});
        report::DataSource* rows = report->dataSource();
        rows->beginPass();
        const int count = rows->rowCount();
        for (int row = 0; row < count; ++row)
            for (const QString& field : fields) benchmark::DoNotOptimize(rows->value(row, field));
        rows->endPass();
    }
    state.counters["subjects"] = double(state.range(0));
}
BENCHMARK(BM_SubjectsReportRowsRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Turning from the first page to the last: the rows between are stepped over, never read.
void BM_SubjectsReportPreviewLastPage(benchmark::State& state) { measureInChild(state, QStringLiteral("last")); }
BENCHMARK(BM_SubjectsReportPreviewLastPage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
