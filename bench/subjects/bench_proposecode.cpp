// The code proposal at every subject count, with dense codes: 1 … count, the last added carrying
// code 1, so every number from 2 to count is taken and the proposal is count + 1. Also timed: the
// one-off making of the runs of taken numbers in a database that lacks them, and one run of the
// step-by-step look-ups on a record set, for comparison.
#include "SubjectCounts.h"
#include "store/CodeRuns.h"
#include "store/RecordSet.h"
#include "subjects/ProposeCode.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString denseDatabase(const benchmark::State& state) {
    return BenchProgramOf(int(state.range(0)), true).folder + QStringLiteral("/DBZorv.mdb");
}

void BM_ProposeCode_Dense(benchmark::State& state) {
    const QString db = denseDatabase(state);
    QString proposal = ProposeCode(db);  // the first proposal makes the runs
    for (auto _ : state) {
        proposal = ProposeCode(db);
        benchmark::DoNotOptimize(proposal);
    }
    if (proposal != QString::number(state.range(0) + 1)) state.SkipWithError("wrong proposal");
}
BENCHMARK(BM_ProposeCode_Dense)->Apply(SubjectCounts)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The fixed part: a file with one subject.
void BM_ProposeCode_OneSubject(benchmark::State& state) {
    const QString db = BenchProgramOf(1).folder + QStringLiteral("/DBZorv.mdb");
    ProposeCode(db);
    for (auto _ : state) benchmark::DoNotOptimize(ProposeCode(db));
}
BENCHMARK(BM_ProposeCode_OneSubject)->Unit(benchmark::kMillisecond);

// Once per database that lacks them: the runs made from the codes, in one transaction.
void BM_AddCodeRuns_Dense(benchmark::State& state) {
    const QString source = BenchProgramOf(int(state.range(0)), true).folder + QStringLiteral("/DBZorv.mdb");
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("DBZorv.mdb"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        QFile::copy(source, copy);
        {
            store::Database db;
            db.open(copy);
            db.exec(QStringLiteral("DROP TABLE IF EXISTS CodeRun"));
        }
        state.ResumeTiming();
        if (!store::AddCodeRuns(copy)) state.SkipWithError("no runs made");
    }
}
BENCHMARK(BM_AddCodeRuns_Dense)->Apply(SubjectCounts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One filter per taken number, as a plain reading of the rule does it.
void BM_StepByStep_Dense(benchmark::State& state) {
    const QString db = denseDatabase(state);
    long long candidate = 0;
    for (auto _ : state) {
        RecordSet codes;
        codes.open(db, QStringLiteral("SELECT * FROM IDE "));
        codes.moveLast();
        candidate = codes.text(QStringLiteral("Code")).toLongLong() + 1;
        for (;;) {
            codes.filter(QStringLiteral("code"), QString::number(candidate));
            if (codes.isEmpty()) break;
            candidate = codes.text(QStringLiteral("Code")).toLongLong() + 1;
        }
    }
    if (candidate != state.range(0) + 1) state.SkipWithError("wrong proposal");
}
BENCHMARK(BM_StepByStep_Dense)->Apply(SubjectCounts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
