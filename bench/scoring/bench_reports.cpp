// The report of subjects at clinic scale and beyond: laid out and written to PDF, and opened in
// the print preview, for 10,000 and 100,000 subjects. Each measured run happens in a child
// process of its own, so its peak memory is its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

#include "SubjectDatabase.h"
#include "app/Installation.h"
#include "app/Prompts.h"
#include "scoring/DataRPrint.h"
#include "scoring/ReportPreview.h"
#include "scoring/SubjectsReport.h"

namespace {

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs in the child: one production, then its time and the process's peak memory on stdout.
int runChild(const QString& what, const QString& folder, const QString& output) {
    const Installation installation(folder);
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    int pages = 0;
    if (what == QLatin1String("pdf")) {
        ok = WriteSubjectsReportPdf(installation, {}, output);
    } else {
        // From the button press to the preview on screen with its first page.
        static QtPrompts prompts;
        auto* preview = new ReportPreview(MakeSubjectsReport(installation, {}), prompts);
        preview->show();
        QCoreApplication::processEvents();
        if (auto* pagesView = preview->findChild<QPrintPreviewWidget*>()) pages = pagesView->pageCount();
        ok = pages > 0;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("ok=%d seconds=%.3f peak_kb=%ld pages=%d\n", ok ? 1 : 0, seconds, peakKilobytes(), pages);
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);  // skip tearing down a hundred thousand recorded pages
}

QString folderFor(int subjects) {
    static QTemporaryDir dir;
    static QHash<int, QString> folders;
    if (!folders.contains(subjects))
        folders.insert(subjects,
                       MakeBenchProgramFolder(dir.path() + QStringLiteral("/%1").arg(subjects), subjects));
    return folders.value(subjects);
}

void measureInChild(benchmark::State& state, const QString& what) {
    const QString folder = folderFor(int(state.range(0)));
    double seconds = 0, peak = 0, pages = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), what, folder, folder + QStringLiteral("/report.pdf")});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        for (const QString& pair : line.split(QLatin1Char(' '))) {
            const QStringList kv = pair.split(QLatin1Char('='));
            if (kv.size() != 2) continue;
            if (kv[0] == QLatin1String("seconds")) seconds = kv[1].toDouble();
            if (kv[0] == QLatin1String("peak_kb")) peak = kv[1].toDouble() / 1024.0;
            if (kv[0] == QLatin1String("pages")) pages = kv[1].toDouble();
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_MB"] = peak;
    if (pages > 0) state.counters["pages"] = pages;
    state.counters["subjects"] = double(state.range(0));
}

// Opening the record set, laying out every page and writing the PDF file.
void BM_SubjectsReportToPdf(benchmark::State& state) { measureInChild(state, QStringLiteral("pdf")); }
BENCHMARK(BM_SubjectsReportToPdf)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// The print preview until it shows its first page. Qt's preview has every page painted before it
// shows one, so this is the whole report recorded for the screen.
void BM_SubjectsReportPreview(benchmark::State& state) { measureInChild(state, QStringLiteral("preview")); }
BENCHMARK(BM_SubjectsReportPreview)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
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
