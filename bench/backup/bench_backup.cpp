// Backing up a 1 GiB subject database through the backup window, against cp of the same file
// (alone, and followed by a sync of the copy, since the backup flushes its copy to disk), and
// the chunked copy on its own in the window's chunks and in pieces of 4048 bytes. The database is made in a temporary
// folder beside the build (on the same disk) and removed at the end.
#include "SubjectDatabase.h"
#include "app/Prompts.h"
#include "app/Shell.h"
#include "backup/CopyFileChunked.h"
#include "backup/Frmbackup.h"
#include "store/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr qint64 kDatabaseBytes = qint64(1) << 30;

class BenchPrompts final : public Prompts {
public:
    void message(QWidget*, const QString& text, const QString&, Icon) override { last = text; }
    bool askYesNo(QWidget*, const QString&, const QString&, Icon) override { return true; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString last;
};

struct Fixture {
    QTemporaryDir dir{QStringLiteral(ZORV_BENCH_PROGRAM_DIR "/../bench-backup-XXXXXX")};
    QString folder = MakeBenchProgramFolder(dir.path(), 1000);
    QString database = folder + QStringLiteral("/DBZorv.mdb");
    QString copy = folder + QStringLiteral("/Back/copy.mdbB");
    BenchPrompts prompts;
    Shell shell{Installation(folder), prompts, [] {}, [] {}, [](const QString&, const QStringList&) { return false; },
                [](const QString&) { return false; }};

    Fixture() {
        // Rows of random bytes fill the database up to 1 GiB.
        store::Database db;
        if (!db.open(database) || !db.exec(QStringLiteral("PRAGMA synchronous=OFF")) ||
            !db.exec(QStringLiteral("CREATE TABLE Filler (b BLOB)"))) {
            std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(db.lastError()));
            std::exit(1);
        }
        db.exec(QStringLiteral("BEGIN"));
        for (int row = 0; row < 1000; ++row) db.exec(QStringLiteral("INSERT INTO Filler VALUES (randomblob(1048576))"));
        db.exec(QStringLiteral("COMMIT"));
        while (QFile(database).size() < kDatabaseBytes)
            db.exec(QStringLiteral("INSERT INTO Filler VALUES (randomblob(1048576))"));
        db.close();
        std::fprintf(stderr, "database of %lld bytes in %s\n", QFile(database).size(), qPrintable(folder));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Between runs: no copy left, and no dirty pages of an earlier run still being written out.
void settle(benchmark::State& state) {
    state.PauseTiming();
    QFile::remove(fixture().copy);
    QProcess::execute(QStringLiteral("sync"), {});
    state.ResumeTiming();
}

void finish(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(fixture().database).size());
    if (QFile(fixture().copy).size() != QFile(fixture().database).size()) state.SkipWithError("incomplete copy");
}

void BM_BackupWindow(benchmark::State& state) {
    Fixture& f = fixture();
    Frmbackup window(f.shell);
    window.show();
    auto* path = window.findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* backup = window.findChild<QPushButton*>(QStringLiteral("VisualButtonEx2"));
    for (auto _ : state) {
        settle(state);
        path->setText(f.copy);
        backup->click();
    }
    if (f.prompts.last != QStringLiteral("نسخه پشتيبان تهيه گرديد")) state.SkipWithError(qPrintable(f.prompts.last));
    finish(state);
}

// The copy on its own with the window's event pass before every chunk, in chunks of the given
// size; loop_ms is the time until the last chunk began, the rest is mostly the flush to disk.
void BM_CopyFileChunked(benchmark::State& state) {
    Fixture& f = fixture();
    QElapsedTimer clock;
    qint64 lastChunkNs = 0;
    double loopMs = 0;
    CopyOptions options;
    options.chunkSize = state.range(0);
    options.beforeChunk = [&](qint64, qint64) {
        lastChunkNs = clock.nsecsElapsed();
        QCoreApplication::processEvents();
    };
    for (auto _ : state) {
        settle(state);
        clock.start();
        if (!CopyFileChunked(f.database, f.copy, options)) state.SkipWithError("copy failed");
        loopMs += lastChunkNs / 1e6;
    }
    state.counters["loop_ms"] = loopMs / double(state.iterations());
    finish(state);
}

void BM_Cp(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        settle(state);
        QProcess::execute(QStringLiteral("cp"), {f.database, f.copy});
    }
    finish(state);
}

void BM_CpThenSync(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        settle(state);
        QProcess::execute(QStringLiteral("cp"), {f.database, f.copy});
        QProcess::execute(QStringLiteral("sync"), {f.copy});
    }
    finish(state);
}

}  // namespace

BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CpThenSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BackupWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyFileChunked)->Arg(kCopyChunkSize)->Arg(4048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
