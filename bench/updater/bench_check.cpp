// What the installer check adds after a download: the SHA-256 of a 100 MB installer against its
// manifest, and the checked private copy that is started (copy, permissions, SHA-256 again).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "updater/InstallerSignature.h"
#include "updater/UpdateManifest.h"

namespace {

constexpr qint64 installerSize = 100LL * 1000 * 1000;

// Writes the file once and builds a manifest from its real hash and size. The path is derived from
// dir, so dir must stay declared before it.
struct Installer {
    QTemporaryDir dir;
    QString path;
    UpdateManifest manifest;

    Installer() : path(dir.filePath("setup-Zorv.exe")) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        QByteArray block(1 << 20, Qt::Uninitialized);
        // The low byte of i * 131 repeats every 256 positions; i >> 9 varies it from one 512-byte
        // stretch to the next, so position 0 holds 0 and position 512 holds 1.
        for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 9));
        // The last write is cut to fit: 95 full blocks make 99,614,720 bytes, leaving 385,280.
        for (qint64 written = 0; written < installerSize; written += block.size())
            file.write(block.constData(), qMin<qint64>(block.size(), installerSize - written));
        // Closing flushes the buffered bytes; hashing earlier could miss the end of the file.
        file.close();
        manifest.product = QStringLiteral("Zorv");
        manifest.versionMajor = 2;
        manifest.versionMinor = 4;
        InstallerSignature::HashFile(path, &manifest.sha256, &manifest.size);
    }
};

// Both benchmarks call this before their timing loop, so making the file is never timed.
Installer& TheInstaller() {
    static Installer installer;
    return installer;
}

void BM_CheckDownloadedInstaller(benchmark::State& state) {
    Installer& installer = TheInstaller();
    for (auto _ : state) {
        if (!installer.manifest.Describes(installer.path)) state.SkipWithError("check failed");
    }
    state.SetBytesProcessed(state.iterations() * installerSize);
}
BENCHMARK(BM_CheckDownloadedInstaller)->Unit(benchmark::kMillisecond);

void BM_CheckedPrivateCopy(benchmark::State& state) {
    Installer& installer = TheInstaller();
    QTemporaryDir base;
    for (auto _ : state) {
        const QString copy = installer.manifest.CheckedCopy(installer.path, base.path());
        if (copy.isEmpty()) state.SkipWithError("copy failed");
        state.PauseTiming();
        QDir(QFileInfo(copy).path()).removeRecursively();
        state.ResumeTiming();
    }
    // Counts the installer's size once per iteration, however often the file is read for it.
    state.SetBytesProcessed(state.iterations() * installerSize);
}
BENCHMARK(BM_CheckedPrivateCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
