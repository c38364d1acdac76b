// The main window's record-set work at every subject count: opening its six sets, a filter by
// code, a registration's refresh + add-new + update and an answer click, against one bare
// durable commit.
#include "SubjectCounts.h"
#include "store/Database.h"
#include "store/RecordSet.h"

#include <benchmark/benchmark.h>

namespace {

QString subjects(const benchmark::State& state) {
    return BenchProgramOf(int(state.range(0))).folder + QStringLiteral("/DBZorv.mdb");
}

void BM_OpenMainWindowSets(benchmark::State& state) {
    const QString db = subjects(state);
    const QString settings = BenchProgramOf(int(state.range(0))).folder + QStringLiteral("/Theme.adz");
    for (auto _ : state) {
        RecordSet a1, a2, a3, a4, a5, a6;
        a1.open(settings, QStringLiteral("SELECT * FROM Theme "));
        a2.open(db, QStringLiteral("SELECT * FROM IDE "));
        a3.open(db, QStringLiteral("SELECT * FROM Answer "));
        a4.open(db, QStringLiteral("SELECT * FROM Answer "));
        a5.open(db, QStringLiteral("SELECT * FROM IDE "));
        a6.open(db, QStringLiteral("SELECT * FROM QU "));
        benchmark::DoNotOptimize(a2.text(QStringLiteral("Code")));
        benchmark::DoNotOptimize(a3.isEmpty());
    }
}
BENCHMARK(BM_OpenMainWindowSets)->Apply(SubjectCounts)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FilterByCode(benchmark::State& state) {
    const int count = int(state.range(0));
    RecordSet ide;
    ide.open(subjects(state), QStringLiteral("SELECT * FROM IDE "));
    int n = 0;
    for (auto _ : state) {
        ide.filter(QStringLiteral("code"), QString::number(1 + (n++ * 7919) % count));
        benchmark::DoNotOptimize(ide.text(QStringLiteral("FName")));
    }
}
BENCHMARK(BM_FilterByCode)->Apply(SubjectCounts)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What every registration pays: the set refreshed, a new row added, filled and written. Each
// iteration is the first add-new after its refresh.
void BM_AddNewAndUpdate(benchmark::State& state) {
    RecordSet ide;
    ide.open(subjects(state), QStringLiteral("SELECT * FROM IDE "));
    int n = 2000000;
    for (auto _ : state) {
        ide.refresh();
        ide.addNew();
        ide.setValue(QStringLiteral("Code"), QString::number(n++));
        ide.setValue(QStringLiteral("FName"), QStringLiteral("نام"));
        if (!ide.update()) state.SkipWithError("update failed");
    }
}
BENCHMARK(BM_AddNewAndUpdate)->Apply(SubjectCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// One answer click in the test window: an item of the subject's Answer row set and written.
void BM_AnswerClick(benchmark::State& state) {
    RecordSet answers;
    answers.open(subjects(state), QStringLiteral("SELECT * FROM Answer "));
    if (!answers.filter(QStringLiteral("Code"), QString::number(1 + int(state.range(0)) / 2)) || !answers.hasCurrent())
        state.SkipWithError("no answer row");
    int n = 0;
    for (auto _ : state) {
        answers.setValue(QString::number(1 + n % 30), QString::number(n % 4));
        ++n;
        if (!answers.update()) state.SkipWithError("update failed");
    }
}
BENCHMARK(BM_AnswerClick)->Apply(SubjectCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The floor of the above: one row written in one durable commit through a bare connection.
void BM_DurableCommit(benchmark::State& state) {
    store::Database db;
    db.open(subjects(state));
    store::Statement insert = db.prepare(QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, ?)"));
    int n = 3000000;
    for (auto _ : state) {
        insert.reset();
        insert.bind(1, QString::number(n++));
        insert.bind(2, QStringLiteral("نام"));
        if (!insert.run()) state.SkipWithError("insert failed");
    }
}
BENCHMARK(BM_DurableCommit)->Apply(SubjectCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
