// A tap on the tablet page, from the request leaving the browser's side of a loopback TLS
// connection to the reply saying the answer is committed, timed beside one bare durable commit on
// the same file in the same iteration (counter ratio); and the same with ten sessions tapping at
// once, each on a connection of its own.

#include "BenchShell.h"
#include "store/Database.h"
#include "tablet/TabletService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The server and its sessions on a thread of their own, as in the program's event loop.
class ServerThread {
public:
    ServerThread(const QString& folder, int sessions) {
        // The generated subjects have answered every item; the tablets' subjects start afresh.
        store::Database db;
        QStringList items;
        for (int item = 1; item <= 30; ++item) items << QStringLiteral("\"%1\" = NULL").arg(item);
        if (!db.open(folder + QStringLiteral("/DBZorv.mdb")) ||
            !db.exec(QStringLiteral("UPDATE Answer SET %1 WHERE CAST(Code AS INTEGER) BETWEEN 1 AND %2")
                         .arg(items.join(QStringLiteral(", ")))
                         .arg(sessions))) {
            m_error = db.lastError();
            return;
        }
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_service = new tablet::TabletService(Installation(folder));
                m_service->useEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
                for (int i = 1; i <= sessions; ++i) {
                    QString error;
                    tablet::TabletSession* session = m_service->open(QString::number(i), &error);
                    if (!session) {
                        m_error = error;
                        return;
                    }
                    m_codes << session->code();
                }
                m_port = m_service->server().port();
                m_root = QSslCertificate::fromPath(m_service->rootCertificateFile());
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        if (!m_thread.isRunning()) return;
        QMetaObject::invokeMethod(&m_context, [&] { delete m_service; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    const QList<QSslCertificate>& root() const { return m_root; }
    const QList<QByteArray>& codes() const { return m_codes; }

private:
    QThread m_thread;
    QObject m_context;
    tablet::TabletService* m_service = nullptr;
    QString m_error;
    quint16 m_port = 0;
    QList<QSslCertificate> m_root;
    QList<QByteArray> m_codes;
};

// One tablet: a kept-alive TLS connection that trusts the program's root, in the thread that uses it.
class Tablet {
public:
    bool connect(quint16 port, const QList<QSslCertificate>& root, const QByteArray& code) {
        m_port = port;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(root);
        m_socket.setSslConfiguration(configuration);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForEncrypted(10000)) return false;
        const QByteArray reply = post("/api/code", "{\"code\":\"" + code + "\"}");
        m_token = QJsonDocument::fromJson(reply).object().value(QStringLiteral("token")).toString().toLatin1();
        return !m_token.isEmpty();
    }
    // One answer; true once the server said it is stored.
    bool tap(int item, int answer) {
        const QByteArray reply = post("/api/answer", "{\"token\":\"" + m_token + "\",\"item\":" + QByteArray::number(item) +
                                                         ",\"answer\":" + QByteArray::number(answer) + "}");
        return reply.startsWith("{\"answers\"");
    }

private:
    QByteArray post(const QByteArray& path, const QByteArray& body) {
        m_socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\n\r\n" + body);
        QByteArray received;
        for (;;) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype at = received.indexOf("Content-Length: ");
                const qsizetype length = at >= 0 ? received.mid(at + 16, received.indexOf('\r', at) - at - 16).toLongLong() : 0;
                if (received.size() - end - 4 >= length) {
                    if (!received.startsWith("HTTP/1.1 200")) return {};
                    return received.mid(end + 4, length);
                }
            }
            if (!m_socket.waitForReadyRead(10000)) return {};
            received += m_socket.readAll();
        }
    }

    QSslSocket m_socket;
    quint16 m_port = 0;
    QByteArray m_token;
};

struct BareCommit {
    explicit BareCommit(const QString& file) {
        db.open(file);
        insert = db.prepare(QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, ?)"));
    }
    double run(int n) {
        const auto start = Clock::now();
        insert.reset();
        insert.bind(1, QString::number(5000000 + n));
        insert.bind(2, QStringLiteral("نام"));
        if (!insert.run()) return -1;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    store::Database db;
    store::Statement insert;
};

void BM_TapAgainstDurableCommit(benchmark::State& state) {
    BenchProgram program(1000);
    ServerThread server(program.folder, 1);
    if (!server.error().isEmpty()) return state.SkipWithError(qPrintable(server.error()));
    Tablet tablet;
    if (!tablet.connect(server.port(), server.root(), server.codes().first()))
        return state.SkipWithError("the tablet could not enter the code");
    BareCommit bare(program.folder + QStringLiteral("/DBZorv.mdb"));
    double taps = 0, commits = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        const auto start = Clock::now();
        // Item 30 would finish the session; the first 29 are answered over and over.
        if (!tablet.tap(1 + n % 29, n % 4)) return state.SkipWithError("tap refused");
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        const double commit = bare.run(n);
        if (commit < 0) return state.SkipWithError("bare commit failed");
        taps += took;
        commits += commit;
        state.SetIterationTime(took);
    }
    state.counters["commit_ms"] = n ? commits * 1000 / n : 0;
    state.counters["ratio"] = commits > 0 ? taps / commits : 0;
}
BENCHMARK(BM_TapAgainstDurableCommit)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Ten sessions, each tablet on a connection and a thread of its own. In each iteration every
// tablet taps once, the t-th `spacing` after the round begins; the time is the mean of the ten
// taps, set against one bare commit after them (slowest_ms: the slowest of the ten).
void tenSessions(benchmark::State& state, std::chrono::microseconds spacing) {
    constexpr int kTablets = 10;
    BenchProgram program(1000);
    ServerThread server(program.folder, kTablets);
    if (!server.error().isEmpty()) return state.SkipWithError(qPrintable(server.error()));
    std::mutex mutex;
    std::condition_variable changed;
    int round = 0, done = 0, ready = 0;
    bool stop = false, failed = false;
    Clock::time_point begun;
    std::vector<double> took(kTablets, 0);
    std::vector<std::thread> tablets;
    for (int t = 0; t < kTablets; ++t)
        tablets.emplace_back([&, t] {
            Tablet tablet;
            const bool connected = tablet.connect(server.port(), server.root(), server.codes().at(t));
            int seen = 0;
            std::unique_lock<std::mutex> lock(mutex);
            ++ready;
            failed = failed || !connected;
            changed.notify_all();
            for (;;) {
                changed.wait(lock, [&] { return stop || round != seen; });
                if (stop) return;
                seen = round;
                const Clock::time_point at = begun + spacing * t;
                lock.unlock();
                std::this_thread::sleep_until(at);
                const auto start = Clock::now();
                const bool stored = connected && tablet.tap(1 + seen % 29, seen % 4);
                const double time = std::chrono::duration<double>(Clock::now() - start).count();
                lock.lock();
                took[t] = time;
                failed = failed || !stored;
                ++done;
                changed.notify_all();
            }
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ready == kTablets; });
    }
    BareCommit bare(program.folder + QStringLiteral("/DBZorv.mdb"));
    double taps = 0, slowest = 0, commits = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        std::unique_lock<std::mutex> lock(mutex);
        done = 0;
        ++round;
        begun = Clock::now();
        changed.notify_all();
        changed.wait(lock, [&] { return done == kTablets; });
        if (failed) break;
        double sum = 0, most = 0;
        for (double time : took) {
            sum += time;
            most = std::max(most, time);
        }
        lock.unlock();
        taps += sum / kTablets;
        slowest += most;
        commits += bare.run(n);
        state.SetIterationTime(sum / kTablets);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& thread : tablets) thread.join();
    if (failed) return state.SkipWithError("a tap was refused");
    state.counters["commit_ms"] = n ? commits * 1000 / n : 0;
    state.counters["slowest_ms"] = n ? slowest * 1000 / n : 0;
    state.counters["ratio"] = commits > 0 ? taps / commits : 0;
}

// All ten in the same instant: the worst case, every answer waiting for the commits before it.
void BM_TenSessionsAtOnce(benchmark::State& state) { tenSessions(state, std::chrono::microseconds(0)); }
BENCHMARK(BM_TenSessionsAtOnce)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Ten answering at their own pace, 2 ms apart (a round of ten answers in 20 ms, far quicker
// than people answer).
void BM_TenSessionsStaggered(benchmark::State& state) { tenSessions(state, std::chrono::microseconds(2000)); }
BENCHMARK(BM_TenSessionsStaggered)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
