// The code proposal and the registration on a server of the benchmark's own, at 10,000, 100,000
// and 1,000,000 subjects with dense codes (1 … count, the last added carrying code 1, so every
// number from 2 to count is taken and the proposal is count + 1), each timed beside what a bare
// libpq program does on a connection of its own to the same server:
// - BM_BareRoundTrip: one prepared "SELECT 1", the floor of any statement;
// - BM_BareInsertCommit: one prepared INSERT in a transaction of its own and its COMMIT;
// - BM_ProposeCode_Seat: the proposal on a record set's connection, as the registration frame
//   makes it (the server's runs are made by a first proposal, outside the timing), each beside one
//   bare "SELECT 1" in the same iteration; the counter ratio is the proposal's time over it;
// - BM_Registration: the registration's transaction on the seat's connection (op:0) and the same
//   statements sent by bare libpq, prepared once (op:1), one after the other in each iteration so
//   both meet the server in the same state; the counter ratio is the program's time over libpq's.
#include "ServerCopy.h"
#include "SubjectDatabase.h"
#include "store/RecordSet.h"
#include "subjects/ProposeCode.h"
#include "subjects/RegisterSubject.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("subjects");
    for (const int count : {10000, 100000, 1000000}) bench->Arg(count);
}

struct DenseServer {
    QTemporaryDir dir;
    QString address;
};

// The dense subject database of a count, moved to the server once per benchmark program.
const QString& denseServer(int count) {
    static std::map<int, std::unique_ptr<DenseServer>> servers;
    auto& server = servers[count];
    if (!server) {
        server = std::make_unique<DenseServer>();
        const QString file = MakeBenchProgramFolder(server->dir.path(), count, true) + QStringLiteral("/DBZorv.mdb");
        server->address = ServerCopyOf(file, server->dir.path());
    }
    return server->address;
}

// A bare libpq connection to the same server, as a hand-written client would hold it.
struct Bare {
    PGconn* conn = nullptr;
    explicit Bare(const QString& address) : conn(PQconnectdb(address.toUtf8().constData())) {}
    ~Bare() { PQfinish(conn); }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;
    bool ok() const { return PQstatus(conn) == CONNECTION_OK; }
    bool prepare(const char* name, const char* sql) {
        PGresult* r = PQprepare(conn, name, sql, 0, nullptr);
        const bool done = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return done;
    }
    bool run(const char* name, std::initializer_list<const char*> values) {
        const std::vector<const char*> v(values);
        PGresult* r = PQexecPrepared(conn, name, int(v.size()), v.data(), nullptr, nullptr, 0);
        const ExecStatusType s = PQresultStatus(r);
        PQclear(r);
        return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK;
    }
    bool exec(const char* sql) {
        PGresult* r = PQexec(conn, sql);
        const ExecStatusType s = PQresultStatus(r);
        PQclear(r);
        return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK;
    }
};

void BM_BareRoundTrip(benchmark::State& state) {
    const QString& address = denseServer(int(state.range(0)));
    Bare bare(address);
    if (address.isEmpty() || !bare.ok() || !bare.prepare("one", "SELECT 1")) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state)
        if (!bare.run("one", {})) state.SkipWithError("select failed");
}
BENCHMARK(BM_BareRoundTrip)->Apply(Sizes)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BareInsertCommit(benchmark::State& state) {
    const QString& address = denseServer(int(state.range(0)));
    Bare bare(address);
    if (address.isEmpty() || !bare.ok() || !bare.exec("CREATE TABLE IF NOT EXISTS bench_commit (n bigint)") ||
        !bare.prepare("add", "INSERT INTO bench_commit (n) VALUES ($1)")) {
        state.SkipWithError("no server");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const QByteArray id = QByteArray::number(1000000 + n++);
        if (!bare.exec("BEGIN") || !bare.run("add", {id.constData()}) || !bare.exec("COMMIT"))
            state.SkipWithError("insert failed");
    }
    bare.exec("DROP TABLE bench_commit");
}
BENCHMARK(BM_BareInsertCommit)->Apply(Sizes)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProposeCode_Seat(benchmark::State& state) {
    const QString& address = denseServer(int(state.range(0)));
    RecordSet codes;
    Bare bare(address);
    if (address.isEmpty() || !codes.open(address, QStringLiteral("SELECT * FROM IDE ")) || !bare.ok() ||
        !bare.prepare("one", "SELECT 1")) {
        state.SkipWithError("no server");
        return;
    }
    bool failed = false;
    QString proposal = ProposeCode(codes.database(), &failed);  // makes the runs once
    using Clock = std::chrono::steady_clock;
    double proposing = 0, roundTrip = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        const auto start = Clock::now();
        proposal = ProposeCode(codes.database(), &failed);
        const auto between = Clock::now();
        if (!bare.run("one", {})) state.SkipWithError("select failed");
        const auto end = Clock::now();
        proposing += std::chrono::duration<double>(between - start).count();
        roundTrip += std::chrono::duration<double>(end - between).count();
        state.SetIterationTime(std::chrono::duration<double>(between - start).count());
        benchmark::DoNotOptimize(proposal);
    }
    if (failed || proposal != QString::number(state.range(0) + 1)) state.SkipWithError("wrong proposal");
    state.counters["round_trip_us"] = n ? roundTrip * 1e6 / n : 0;
    state.counters["ratio"] = roundTrip > 0 ? proposing / roundTrip : 0;
}
BENCHMARK(BM_ProposeCode_Seat)->Apply(Sizes)->Unit(benchmark::kMicrosecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

const QStringList kFields = {QStringLiteral("Code"),   QStringLiteral("FName"), QStringLiteral("LName"),
                             QStringLiteral("Sen"),    QStringLiteral("Jens"),  QStringLiteral("Taahol"),
                             QStringLiteral("Group"),  QStringLiteral("Tahsil"), QStringLiteral("Date"),
                             QStringLiteral("Time")};

void BM_Registration(benchmark::State& state) {
    const QString& address = denseServer(int(state.range(0)));
    RecordSet subjects;
    Bare bare(address);
    if (address.isEmpty() || !subjects.open(address, QStringLiteral("SELECT * FROM IDE ")) || !bare.ok() ||
        !bare.prepare("code", "SELECT 1 FROM ide WHERE code = $1 LIMIT 1") ||
        !bare.prepare("answer", "SELECT 1 FROM answer WHERE code = $1 LIMIT 1") ||
        !bare.prepare("add_answer", "INSERT INTO answer (code) VALUES ($1) RETURNING rowid") ||
        !bare.prepare("add_subject",
                      "INSERT INTO ide (\"code\",\"fname\",\"lname\",\"sen\",\"jens\",\"taahol\",\"group\",\"tahsil\","
                      "\"date\",\"time\") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10) RETURNING rowid")) {
        state.SkipWithError("no server");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double program = 0, floor = 0;
    int n = 0;
    static int next = 5000000;
    for (auto _ : state) {
        ++n;
        const QString code = QString::number(next++);
        const QVariantList values = {code,
                                     QStringLiteral("علي"),
                                     QStringLiteral("رضايي"),
                                     QStringLiteral("34"),
                                     QStringLiteral("مرد"),
                                     QStringLiteral("متأهل"),
                                     QStringLiteral("C"),
                                     QStringLiteral("ليسانس"),
                                     QStringLiteral("1403/05/09"),
                                     QStringLiteral("10:20:30")};
        const auto start = Clock::now();
        if (RegisterSubject(subjects.database(), code, kFields, values) != Registration::Stored)
            state.SkipWithError("registration failed");
        const auto between = Clock::now();
        const QByteArray bareCode = QByteArray::number(next++);
        const QByteArray name = QStringLiteral("علي").toUtf8(), last = QStringLiteral("رضايي").toUtf8(),
                         sex = QStringLiteral("مرد").toUtf8(), married = QStringLiteral("متأهل").toUtf8(),
                         education = QStringLiteral("ليسانس").toUtf8();
        const bool ok = bare.exec("BEGIN; SELECT pg_advisory_xact_lock(7342013)") && bare.run("code", {bareCode}) &&
                        bare.run("answer", {bareCode}) && bare.run("add_answer", {bareCode}) &&
                        bare.run("add_subject", {bareCode, name, last, "34", sex, married, "C", education,
                                                 "1403/05/09", "10:20:30"}) &&
                        bare.exec("COMMIT");
        const auto end = Clock::now();
        if (!ok) state.SkipWithError("bare registration failed");
        program += std::chrono::duration<double>(between - start).count();
        floor += std::chrono::duration<double>(end - between).count();
        state.SetIterationTime(std::chrono::duration<double>(between - start).count());
    }
    state.counters["libpq_ms"] = n ? floor * 1000 / n : 0;
    state.counters["ratio"] = floor > 0 ? program / floor : 0;
    state.counters["per_s"] = program > 0 ? n / program : 0;
}
BENCHMARK(BM_Registration)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
