// Costs of confidential records: one login (an Argon2id verify at the login cost), an encrypted
// backup and its opening at the backup cost, and the audit trail's append and whole-chain check,
// in the settings file and on a clinic server.
#include "ClinicServer.h"
#include "TestServer.h"
#include "accounts/AccountBook.h"
#include "accounts/AuditTrail.h"
#include "accounts/EncryptedBackup.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The file lives only as long as the caller's QTemporaryDir, so that object must outlive any book
// opened on the returned path.
QString settingsCopy(const QTemporaryDir& dir) {
    // An empty settings file: the account tables are added by the book itself.
    const QString path = dir.filePath(QStringLiteral("Theme.adz"));
    // Opening for writing creates the file at zero length, and the temporary QFile closes it again
    // at the end of the statement, before the path is handed out.
    QFile(path).open(QIODevice::WriteOnly);
    return path;
}

// Opening the book and creating the account happen before the loop, so only logIn() is timed. The
// password matches the one given to turnOn(), which makes this the cost of a login with the right
// password.
void BM_Login(benchmark::State& state) {
    QTemporaryDir dir;
    AccountBook book;
    if (!book.open(settingsCopy(dir)) || !book.turnOn(QStringLiteral("admin"), QStringLiteral("admin-pass")))
        return state.SkipWithError("no accounts");
    for (auto _ : state) {
        const LoginResult result = book.logIn(QStringLiteral("admin"), QStringLiteral("admin-pass"));
        benchmark::DoNotOptimize(result.outcome);
    }
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond);

// The flag picks the direction: false times writing the backup, true times opening it. The
// argument is the source size in MiB, so 256 writes the 1 MiB block 256 times.
void BM_EncryptedBackup(benchmark::State& state, bool open) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("DBZorv.mdb"));
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < state.range(0); ++i) file.write(block);
    file.close();
    const QString backup = dir.filePath(QStringLiteral("b.mdbB"));
    // Made outside the timing so that the opening run has a backup to read. The writing run goes
    // to this same path again on each pass.
    EncryptBackup(source, backup, QStringLiteral("passphrase"));
    for (auto _ : state) {
        const EncryptionResult result =
            open ? DecryptBackup(backup, dir.filePath(QStringLiteral("r")), QStringLiteral("passphrase"))
                 : EncryptBackup(source, backup, QStringLiteral("passphrase"));
        if (!result.done()) return state.SkipWithError("failed");
    }
    // Multiplication binds tighter than the shift, so this is (iterations * MiB) << 20: 10 passes
    // over 256 MiB count as 2560 MiB.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) << 20);
}
BENCHMARK_CAPTURE(BM_EncryptedBackup, write, false)->Arg(1)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncryptedBackup, open, true)->Arg(1)->Arg(256)->Unit(benchmark::kMillisecond);

// The second argument: 0 for the settings file, 1 for a clinic server made by the set-up file,
// reached as the application role (commits durable on both).
void BM_Audit(benchmark::State& state, bool verify) {
    QTemporaryDir dir;
    AccountBook book;
    QString where = settingsCopy(dir);
    if (state.range(1) == 1) {
        TestServer::makeDurable();
        const ClinicDatabase clinic = SetUpClinicDatabase();
        if (!clinic.isValid()) return state.SkipWithError(qPrintable(clinic.error));
        where = TestServer::shared().address(clinic.app, dir.filePath(QStringLiteral("server.pgpass")));
    }
    if (!book.open(where)) return state.SkipWithError("no settings");
    AuditTrail trail(book.database());
    book.database().exec(QStringLiteral("BEGIN"));
    // The rows of years of clinic work, written in one go; append() commits each row on its own.
    store::Statement insert = book.database().prepare(
        QStringLiteral("INSERT INTO AuditTrail (Seq, At, PersianAt, UserName, Action, Detail, Hash) VALUES "
                       "(?, '2026-12-18T10:00:00+03:30', '1405/09/27 10:00:00', 'sara', 'چاپ', '', '')"));
    for (int i = 0; i < state.range(0); ++i) {
        insert.reset();
        insert.bind(1, i + 1);
        insert.run();
    }
    book.database().exec(QStringLiteral("COMMIT"));
    for (auto _ : state) {
        if (verify)
            benchmark::DoNotOptimize(trail.verify().rows);
        else
            trail.append(QStringLiteral("sara"), QStringLiteral("چاپ"), QStringLiteral("کد 12"));
    }
}
BENCHMARK_CAPTURE(BM_Audit, append, false)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Audit, verify, true)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
