// One small commit on copies of the shipped subject file under each journal setting, on the same
// disk as the other benchmarks: the rollback journal as the program runs it (DELETE, EXTRA) and
// as it ran before (DELETE, FULL), and a write-ahead log (FULL, EXTRA). Every iteration commits
// once under each setting in turn, so all of them meet the disk in the same state; the counters
// give each setting's mean commit in milliseconds and the iteration time is their sum.
#include "SubjectDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

namespace {

struct Mode {
    const char* name;
    const char* journal;
    const char* synchronous;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    double seconds = 0;
};

void BM_CommitUnderEachSetting(benchmark::State& state) {
    Mode modes[] = {{"delete_full_ms", "DELETE", "FULL"},
                    {"delete_extra_ms", "DELETE", "EXTRA"},
                    {"wal_full_ms", "WAL", "FULL"},
                    {"wal_extra_ms", "WAL", "EXTRA"}};
    QTemporaryDir dir;
    for (Mode& mode : modes) {
        const QString path = dir.filePath(QString::fromLatin1(mode.name) + QStringLiteral(".mdb"));
        QFile::copy(BuiltProgramFolder() + QStringLiteral("/DBZorv.mdb"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const std::string pragmas =
            std::string("PRAGMA journal_mode=") + mode.journal + "; PRAGMA synchronous=" + mode.synchronous + ";";
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &mode.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(mode.db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(mode.db, "INSERT INTO Answer (Code, \"1\") VALUES (?, '2')", -1, &mode.insert,
                               nullptr) != SQLITE_OK)
            state.SkipWithError("cannot open a copy");
    }
    using Clock = std::chrono::steady_clock;
    int n = 0;
    for (auto _ : state) {
        ++n;
        double total = 0;
        for (Mode& mode : modes) {
            const auto start = Clock::now();
            sqlite3_reset(mode.insert);
            sqlite3_bind_int(mode.insert, 1, n);
            if (sqlite3_step(mode.insert) != SQLITE_DONE) state.SkipWithError("insert failed");
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            mode.seconds += took;
            total += took;
        }
        state.SetIterationTime(total);
    }
    for (Mode& mode : modes) {
        state.counters[mode.name] = n ? mode.seconds * 1000 / n : 0;
        sqlite3_finalize(mode.insert);
        sqlite3_close(mode.db);
    }
}
BENCHMARK(BM_CommitUnderEachSetting)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
