// The code proposal with 100,000 subjects whose codes run 1 … 100,000, the last added carrying
// code 1: every number from 2 to 100,000 is taken, so the proposal is 100,001. Also timed, for
// comparison, one run of the step-by-step look-ups on a record set. The proposal runs on the
// embedded file (/0) and on a server (/1).
#include "ServerCopy.h"
#include "SubjectDatabase.h"
#include "store/RecordSet.h"
#include "subjects/ProposeCode.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSubjects = 100000;

const QString& denseDatabase() {
    static QTemporaryDir dir;
    static const QString path =
        MakeBenchProgramFolder(dir.path(), kSubjects, true) + QStringLiteral("/DBZorv.mdb");
    return path;
}

const QString& denseServer() {
    static QTemporaryDir dir;
    static const QString address = ServerCopyOf(denseDatabase(), dir.path());
    return address;
}

void BM_ProposeCode_Dense(benchmark::State& state) {
    const QString& db = state.range(0) == 0 ? denseDatabase() : denseServer();
    if (db.isEmpty()) state.SkipWithError("no server");
    QString proposal;
    for (auto _ : state) {
        proposal = ProposeCode(db);
        benchmark::DoNotOptimize(proposal);
    }
    if (proposal != QStringLiteral("100001")) state.SkipWithError("wrong proposal");
}
BENCHMARK(BM_ProposeCode_Dense)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// The fixed part: a file with one subject.
void BM_ProposeCode_OneSubject(benchmark::State& state) {
    static QTemporaryDir dir;
    static const QString db = MakeBenchProgramFolder(dir.path(), 1) + QStringLiteral("/DBZorv.mdb");
    for (auto _ : state) benchmark::DoNotOptimize(ProposeCode(db));
}
BENCHMARK(BM_ProposeCode_OneSubject)->Unit(benchmark::kMillisecond);

// One filter per taken number, as a plain reading of the rule does it.
void BM_StepByStep_Dense(benchmark::State& state) {
    const QString& db = denseDatabase();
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
    if (candidate != 100001) state.SkipWithError("wrong proposal");
}
BENCHMARK(BM_StepByStep_Dense)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
