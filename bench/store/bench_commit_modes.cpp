// One small commit on a copy of the shipped subject file under each journal setting, on the same
// disk as the other benchmarks: what a commit costs with the rollback journal as the program
// runs it (DELETE, EXTRA), as it ran before (DELETE, FULL), and with a write-ahead log.
#include "SubjectDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

struct Mode {
    const char* journal;
    const char* synchronous;
};
const Mode kModes[] = {{"DELETE", "FULL"}, {"DELETE", "EXTRA"}, {"WAL", "FULL"}, {"WAL", "EXTRA"}};

void BM_CommitUnder(benchmark::State& state) {
    const Mode mode = kModes[state.range(0)];
    state.SetLabel(std::string("journal_mode=") + mode.journal + " synchronous=" + mode.synchronous);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DBZorv.mdb"));
    QFile::copy(BuiltProgramFolder() + QStringLiteral("/DBZorv.mdb"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    const std::string pragmas =
        std::string("PRAGMA journal_mode=") + mode.journal + "; PRAGMA synchronous=" + mode.synchronous + ";";
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO Answer (Code, \"1\") VALUES (?, '2')", -1, &insert, nullptr) != SQLITE_OK)
        state.SkipWithError("cannot open the copy");
    int n = 0;
    for (auto _ : state) {
        sqlite3_reset(insert);
        sqlite3_bind_int(insert, 1, ++n);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(BM_CommitUnder)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
