// The code proposal with 100,000 subjects whose codes run 1 … 100,000, the last added carrying
// code 1: every number from 2 to 100,000 is taken, so the proposal is 100,001. The proposal runs
// on the embedded file (/0) and on a server (/1); the file's other figures are bench_proposecode's.
#include "ServerCopy.h"
#include "SubjectDatabase.h"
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

}  // namespace

BENCHMARK_MAIN();
