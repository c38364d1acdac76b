// The main window's record-set work at every subject count: opening its six sets, a filter by
// code, a registration's refresh + add-new + update and an answer click, against one bare
// durable commit.
#include "SubjectCounts.h"
#include "store/Database.h"
#include "store/RecordSet.h"

#include <benchmark/benchmark.h>

#include <chrono>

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

// A registration (refresh, add-new, update; op:0) or an answer click (op:1) timed beside one bare
// durable commit on the same file, one after the other in each iteration, so both meet the disk
// in the same state: the counter ratio is the operation's time over the commit's.
void BM_AgainstDurableCommit(benchmark::State& state) {
    const QString file = subjects(state);
    const bool click = state.range(1) == 1;
    RecordSet ide, answers;
    ide.open(file, QStringLiteral("SELECT * FROM IDE "));
    answers.open(file, QStringLiteral("SELECT * FROM Answer "));
    answers.filter(QStringLiteral("Code"), QString::number(1 + int(state.range(0)) / 3));
    store::Database db;
    db.open(file);
    store::Statement insert = db.prepare(QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, ?)"));
    if (!answers.hasCurrent() || !insert.isValid()) state.SkipWithError("cannot open the sets");
    using Clock = std::chrono::steady_clock;
    double operation = 0, commit = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        const auto start = Clock::now();
        if (click) {
            answers.setValue(QString::number(1 + n % 30), QString::number(n % 4));
            if (!answers.update()) state.SkipWithError("update failed");
        } else {
            ide.refresh();
            ide.addNew();
            ide.setValue(QStringLiteral("Code"), QString::number(4000000 + n));
            ide.setValue(QStringLiteral("FName"), QStringLiteral("نام"));
            if (!ide.update()) state.SkipWithError("update failed");
        }
        const auto between = Clock::now();
        insert.reset();
        insert.bind(1, QString::number(5000000 + n));
        insert.bind(2, QStringLiteral("نام"));
        if (!insert.run()) state.SkipWithError("insert failed");
        const auto end = Clock::now();
        const double took = std::chrono::duration<double>(between - start).count();
        operation += took;
        commit += std::chrono::duration<double>(end - between).count();
        state.SetIterationTime(took);
    }
    state.SetLabel(click ? "answer click" : "registration");
    state.counters["commit_ms"] = n ? commit * 1000 / n : 0;
    state.counters["ratio"] = commit > 0 ? operation / commit : 0;
}
BENCHMARK(BM_AgainstDurableCommit)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"subjects", "op"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
