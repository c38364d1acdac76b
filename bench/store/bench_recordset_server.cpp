// The main window's record-set work with 100,000 subjects: opening its six sets, a filter by
// code, and an add-new + update; each on the embedded file (/0) and on a server (/1).
#include "ServerCopy.h"
#include "SubjectDatabase.h"
#include "store/RecordSet.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Folder {
    QTemporaryDir dir;
    QString path = MakeBenchProgramFolder(dir.path(), 100000);
    QString server;
};

Folder& folder() {
    static Folder f;
    return f;
}

// The subject database of the run: the file, or its copy on the server.
QString subjects(benchmark::State& state) {
    Folder& f = folder();
    if (state.range(0) == 0) return f.path + QStringLiteral("/DBZorv.mdb");
    if (f.server.isEmpty()) f.server = ServerCopyOf(f.path + QStringLiteral("/DBZorv.mdb"), f.dir.path());
    if (f.server.isEmpty()) state.SkipWithError("no server");
    return f.server;
}

void BM_OpenMainWindowSets(benchmark::State& state) {
    const QString subjects = ::subjects(state);
    const QString settings = folder().path + QStringLiteral("/Theme.adz");
    for (auto _ : state) {
        RecordSet a1, a2, a3, a4, a5, a6;
        a1.open(settings, QStringLiteral("SELECT * FROM Theme "));
        a2.open(subjects, QStringLiteral("SELECT * FROM IDE "));
        a3.open(subjects, QStringLiteral("SELECT * FROM Answer "));
        a4.open(subjects, QStringLiteral("SELECT * FROM Answer "));
        a5.open(subjects, QStringLiteral("SELECT * FROM IDE "));
        a6.open(subjects, QStringLiteral("SELECT * FROM QU "));
        benchmark::DoNotOptimize(a2.text(QStringLiteral("Code")));
        benchmark::DoNotOptimize(a3.isEmpty());
    }
}
BENCHMARK(BM_OpenMainWindowSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FilterByCode(benchmark::State& state) {
    RecordSet ide;
    ide.open(subjects(state), QStringLiteral("SELECT * FROM IDE "));
    int n = 0;
    for (auto _ : state) {
        ide.filter(QStringLiteral("code"), QString::number(1 + (n++ * 7919) % 100000));
        benchmark::DoNotOptimize(ide.text(QStringLiteral("FName")));
    }
}
BENCHMARK(BM_FilterByCode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AddNewAndUpdate(benchmark::State& state) {
    RecordSet ide;
    ide.open(subjects(state), QStringLiteral("SELECT * FROM IDE "));
    // Codes stay new across repetitions: a server refuses a second subject with a code.
    static int n = 200000;
    for (auto _ : state) {
        ide.addNew();
        ide.setValue(QStringLiteral("Code"), QString::number(n++));
        ide.setValue(QStringLiteral("FName"), QStringLiteral("نام"));
        if (!ide.update()) state.SkipWithError("update failed");
    }
}
BENCHMARK(BM_AddNewAndUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
