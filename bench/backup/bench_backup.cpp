// Backing up a subject database against cp of the same file, alone and followed by a sync of the
// copy (the backup flushes its copy to disk): the window's copy on its own, and the whole backup
// through the window, which also checks the copy (PRAGMA integrity_check and the schema) before
// it goes in place. The four run in turns, one after the other in every round and in a rotating
// order, so a change in the disk's or the machine's load hits all alike; the figures are each
// one's median over the rounds. The aim: the window's copy runs at least at 0.9 of the speed of
// cp + sync. The check's cost grows with the subjects and their indexes, not with the bytes.
//
//   bench_backup [--size_mib=1024] [--subjects=1000] [--rounds=5] [Google Benchmark flags]
//
// The database (the subjects with their answers, then random bytes in rows of 1 MiB until it
// holds size_mib) is made in a temporary folder beside the build, on the same disk, and removed
// at the end; it needs about three times its size free. BM_CopyFileChunked times the copy on its
// own, the kernel's way against the plain way.
#include "BenchShell.h"
#include "backup/BackupSeal.h"
#include "backup/CopyFileChunked.h"
#include "backup/DatabaseCheck.h"
#include "backup/BackupWindow.h"
#include "store/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

qint64 g_databaseBytes = qint64(1024) << 20;
int g_subjects = 1000;
int g_rounds = 5;

class BenchPrompts final : public Prompts {
public:
    void message(QWidget*, const QString& text, const QString&, Icon) override { last = text; }
    bool askYesNo(QWidget*, const QString&, const QString&, Icon) override { return true; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> inputSecret(QWidget*, const QString&, const QString&) override { return {}; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString last;
};

struct Fixture {
    QTemporaryDir dir{QStringLiteral(ZORV_BENCH_PROGRAM_DIR "/../bench-backup-XXXXXX")};
    QString folder = MakeBenchProgramFolder(dir.path(), g_subjects);
    QString database = folder + QStringLiteral("/DBZorv.mdb");
    QString copy = folder + QStringLiteral("/Back/copy.mdbB");
    BenchPrompts prompts;
    Shell shell = MakeBenchShell(folder, prompts);

    Fixture() {
        store::Database db;
        // The bulk goes into a table of the program's own: a backup refuses tables of anyone else's.
        if (!db.open(database) || !db.exec(QStringLiteral("PRAGMA synchronous=OFF"))) {
            std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(db.lastError()));
            std::exit(1);
        }
        db.exec(QStringLiteral("BEGIN"));
        while (QFile(database).size() < g_databaseBytes) {
            for (int row = 0; row < 64; ++row) db.exec(QStringLiteral("INSERT INTO Theme (tafsir) VALUES (randomblob(1048576))"));
            db.exec(QStringLiteral("COMMIT; BEGIN"));
        }
        db.exec(QStringLiteral("COMMIT"));
        db.close();
        QProcess::execute(QStringLiteral("sync"), {});
        std::fprintf(stderr, "database of %lld bytes in %s\n", QFile(database).size(), qPrintable(folder));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Before every run: no copy left, and no dirty pages of an earlier run still being written out.
void settle() {
    QFile::remove(fixture().copy);
    QProcess::execute(QStringLiteral("sync"), {});
}

bool copyComplete() { return QFile(fixture().copy).size() == QFile(fixture().database).size(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_InterleavedBackup(benchmark::State& state) {
    Fixture& f = fixture();
    BackupWindow window(f.shell);
    window.show();
    auto* path = window.findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* backup = window.findChild<QPushButton*>(QStringLiteral("VisualButtonEx2"));

    // The copy on its own (flushed and renamed, with the window's event passes) and the whole
    // backup through the window, which also checks the copy before it goes in place.
    CopyOptions copyOnly;
    copyOnly.beforeChunk = [](qint64, qint64) { QCoreApplication::processEvents(); };
    copyOnly.whileFlushing = [] { QCoreApplication::processEvents(); };
    enum Way { Cp, CpSync, Copy, Window, Ways };
    const auto run = [&](int way) {
        switch (way) {
        case Cp:
            QProcess::execute(QStringLiteral("cp"), {f.database, f.copy});
            break;
        case CpSync:
            QProcess::execute(QStringLiteral("cp"), {f.database, f.copy});
            QProcess::execute(QStringLiteral("sync"), {f.copy});
            break;
        case Copy:
            if (!CopyFileChunked(f.database, f.copy, copyOnly)) state.SkipWithError("copy failed");
            break;
        case Window:
            f.prompts.last.clear();
            path->setText(f.copy);
            backup->click();
            break;
        }
    };
    std::vector<double> ms[Ways];
    int round = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < Ways; ++turn) {
            const int way = (round + turn) % Ways;
            state.PauseTiming();
            settle();
            state.ResumeTiming();
            QElapsedTimer clock;
            clock.start();
            run(way);
            ms[way].push_back(clock.nsecsElapsed() / 1e6);
            state.PauseTiming();
            if (!copyComplete()) state.SkipWithError("incomplete copy");
            if (way == Window && f.prompts.last != QStringLiteral("نسخه پشتيبان تهيه گرديد"))
                state.SkipWithError(qPrintable(f.prompts.last));
            state.ResumeTiming();
        }
        ++round;
    }
    const double cp = median(ms[Cp]);
    const double cpSync = median(ms[CpSync]);
    const double copyMs = median(ms[Copy]);
    const double backupMs = median(ms[Window]);
    // Speeds relative to cp + sync: 1 is as fast, above 1 faster.
    const double copySpeed = copyMs > 0 ? cpSync / copyMs : 0;
    const double backupSpeed = backupMs > 0 ? cpSync / backupMs : 0;
    state.counters["cp_ms"] = cp;
    state.counters["cp_sync_ms"] = cpSync;
    state.counters["copy_ms"] = copyMs;
    state.counters["backup_ms"] = backupMs;
    state.counters["copy_vs_cp_sync"] = copySpeed;
    state.counters["backup_vs_cp_sync"] = backupSpeed;
    state.counters["aim"] = 0.9;
    state.SetBytesProcessed(int64_t(state.iterations()) * Ways * QFile(f.database).size());
    std::printf("aim: the window's copy at least 0.9 of the speed of cp + sync; measured %.3f, the whole "
                "backup with its check %.3f\n(medians of %zu rounds of %lld bytes: cp %.0f ms, cp + sync %.0f ms, "
                "copy %.0f ms, backup %.0f ms)\n",
                copySpeed, backupSpeed, ms[Window].size(), QFile(f.database).size(), cp, cpSync, copyMs, backupMs);
    std::fflush(stdout);
}

// The copy on its own with an event pass before every piece; kernel 1 is copy_file_range, 0 the
// plain read and write.
void BM_CopyFileChunked(benchmark::State& state) {
    Fixture& f = fixture();
    CopyOptions options;
    options.kernelCopy = state.range(0) != 0;
    options.beforeChunk = [](qint64, qint64) { QCoreApplication::processEvents(); };
    for (auto _ : state) {
        state.PauseTiming();
        settle();
        state.ResumeTiming();
        if (!CopyFileChunked(f.database, f.copy, options)) state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(f.database).size());
    if (!copyComplete()) state.SkipWithError("incomplete copy");
}

// The two reads of a finished copy that the backup makes side by side: the seal (SHA-256 of the
// bytes) and the check of the database; the backup waits for the slower.
void BM_SealOfFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!SealOfFile(f.database)) state.SkipWithError("not read");
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(f.database).size());
}
void BM_CheckSubjectDatabase(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!CheckSubjectDatabase(f.database).sound()) state.SkipWithError("not sound");
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(f.database).size());
}

// Takes --name=value out of the arguments; returns the value or fallback.
long long takeFlag(int& argc, char** argv, const char* name, long long fallback) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
            const long long value = std::atoll(argv[i] + length + 1);
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return value > 0 ? value : fallback;
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    g_databaseBytes = takeFlag(argc, argv, "--size_mib", 1024) << 20;
    g_subjects = int(takeFlag(argc, argv, "--subjects", 1000));
    g_rounds = int(takeFlag(argc, argv, "--rounds", 5));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_InterleavedBackup", BM_InterleavedBackup)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(g_rounds);
    benchmark::RegisterBenchmark("BM_CopyFileChunked", BM_CopyFileChunked)
        ->ArgName("kernel")
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    for (const char* name : {"BM_SealOfFile", "BM_CheckSubjectDatabase"})
        benchmark::RegisterBenchmark(name, name[3] == 'S' ? BM_SealOfFile : BM_CheckSubjectDatabase)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
