// Downloads one 200 MB file from a local nginx with FileDownloader and with curl, in the same run,
// and prints how fast ours is next to curl (the aim: at least half curl's speed).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "updater/FileDownloader.h"

namespace {

constexpr qint64 fileSize = 200LL * 1000 * 1000;

// Serves one generated file from a temporary folder that also holds the server's configuration,
// logs and downloads. The url is set only once a connection has succeeded.
struct LocalServer {
    QTemporaryDir dir;
    QProcess nginx;
    quint16 port = 0;
    QString url;

    bool start() {
        if (!dir.isValid() || !QDir(dir.path()).mkpath("www")) return false;
        QFile file(dir.filePath("www/setup-Zorv.exe"));
        if (!file.open(QIODevice::WriteOnly)) return false;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 9));
        // 190 full blocks make 199,229,440 bytes, so the last write is cut to 770,560.
        for (qint64 written = 0; written < fileSize; written += block.size())
            file.write(block.constData(), qMin<qint64>(block.size(), fileSize - written));
        file.close();
        {
            // Listening on port 0 lets the system pick a free port. The block ends the probe's
            // life, which releases the port for nginx to bind.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
            port = probe.serverPort();
        }
        QFile config(dir.filePath("nginx.conf"));
        if (!config.open(QIODevice::WriteOnly)) return false;
        // Without daemon and master mode nginx stays in the very process that QProcess started, so
        // terminate() reaches it. The pid, log and temp paths all lie in the temporary folder, so
        // no system directory has to be writable.
        config.write(
            QStringLiteral("daemon off; master_process off; worker_processes 1;\n"
                           "pid %1/nginx.pid; error_log %1/error.log;\n"
                           "events { worker_connections 64; }\n"
                           "http { access_log off; sendfile on;\n"
                           "  client_body_temp_path %1/t1; proxy_temp_path %1/t2; fastcgi_temp_path %1/t3;\n"
                           "  uwsgi_temp_path %1/t4; scgi_temp_path %1/t5;\n"
                           "  server { listen 127.0.0.1:%2; root %1/www; } }\n")
                .arg(dir.path())
                .arg(port)
                .toUtf8());
        config.close();
        // The error log is also named on the command line because nginx opens a log before it has
        // read its configuration.
        nginx.start("/usr/sbin/nginx",
                    {"-p", dir.path(), "-c", config.fileName(), "-e", dir.filePath("error.log")});
        if (!nginx.waitForStarted()) return false;
        // A started process may not be listening yet, so connections are tried up to 100 times.
        // With a wait of at most 100 ms and a 50 ms sleep each, it gives up after about 15
        // seconds.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100)) {
                url = QStringLiteral("http://127.0.0.1:%1/setup-Zorv.exe").arg(port);
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    // Waits for nginx to end before the members are destroyed, since destroying dir deletes the
    // folder nginx is using.
    ~LocalServer() {
        nginx.terminate();
        nginx.waitForFinished(5000);
    }
};

// Set by main before the benchmarks run, and owned there; benchmark functions receive only their
// state.
LocalServer* server = nullptr;
// Total seconds and downloads of each program over all its runs.
std::map<std::string, std::pair<double, double>> timings;

// Adds to the totals under a name, so the two curl registrations of 5 iterations each end up as
// one sum over 10 downloads. Call it after the loop, when the iteration count is final.
void Record(benchmark::State& state, const std::string& name, double seconds) {
    state.SetBytesProcessed(state.iterations() * fileSize);
    timings[name].first += seconds;
    timings[name].second += static_cast<double>(state.iterations());
}

void BM_FileDownloader(benchmark::State& state) {
    const QString destination = server->dir.filePath("ours/setup-Zorv.exe");
    FileDownloader downloader;
    double seconds = 0;
    for (auto _ : state) {
        // Timed by hand as well, because main needs the seconds for its ratio. The clock stops
        // before the size check and the removal.
        const auto start = std::chrono::steady_clock::now();
        const bool done = downloader.DownloadFile(server->url, destination);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done || QFileInfo(destination).size() != fileSize) state.SkipWithError("download failed");
        state.PauseTiming();
        QFile::remove(destination);
        state.ResumeTiming();
    }
    Record(state, "ours", seconds);
}

void BM_Curl(benchmark::State& state) {
    const QString curl = QStandardPaths::findExecutable("curl");
    // Returning before Record leaves no curl entry, so main prints no ratio.
    if (curl.isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    // curl does not create the folder of its output file by itself.
    QDir(server->dir.path()).mkpath("curl");
    const QString destination = server->dir.filePath("curl/setup-Zorv.exe");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each iteration starts a new process, so curl's start-up counts in its time.
        QProcess process;
        // With -f an HTTP error gives a non-zero exit code instead of a saved error page. The
        // range starts at byte 0 and is open-ended, so it covers the whole file.
        process.start(curl, {"-s", "-f", "-H", "Range: bytes=0-", "-o", destination, server->url});
        const bool done = process.waitForFinished(600000) && process.exitCode() == 0;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done || QFileInfo(destination).size() != fileSize) state.SkipWithError("curl failed");
        state.PauseTiming();
        QFile::remove(destination);
        state.ResumeTiming();
    }
    Record(state, "curl", seconds);
}

// curl runs both before and after FileDownloader, so a drift in the machine's speed or a cold file
// cache does not fall on one side alone. Real time is used because curl's work happens in another
// process, whose CPU time is not counted here.
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FileDownloader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Declared after the application object, so it is destroyed first and nginx is stopped while
    // that object still exists.
    auto local = std::make_unique<LocalServer>();
    if (!local->start()) {
        std::fprintf(stderr, "could not start nginx on 127.0.0.1\n");
        return 1;
    }
    server = local.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter can leave one side without runs; count() tests for that without inserting
    // an empty entry, which would lead to dividing by zero.
    if (timings.count("ours") && timings.count("curl")) {
        // Bytes over seconds, in millions: 10 downloads in 4 seconds give 200 MB * 10 / 4 = 500
        // MB/s.
        const double ours = fileSize * timings["ours"].second / timings["ours"].first / 1e6;
        const double curl = fileSize * timings["curl"].second / timings["curl"].first / 1e6;
        std::printf(
            "200 MB download: FileDownloader %.0f MB/s, curl %.0f MB/s, ratio %.2f (aim: at least 0.50)\n",
            ours, curl, ours / curl);
    }
    return 0;
}
