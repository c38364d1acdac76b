// The export of the whole subject list to each format, at 10,000 and 100,000 subjects. Each
// export runs in a child process of its own, so its peak resident memory (PeakRSS_MB, from the
// child's resource usage) is the export's alone; the same figure at both sizes shows that memory
// stays flat in the number of subjects.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "SubjectDatabase.h"
#include "export/ExportSubjects.h"

using namespace dataout;

namespace {

const QString& programWith(int count) {
    static std::map<int, std::pair<std::unique_ptr<QTemporaryDir>, QString>> folders;
    auto& entry = folders[count];
    if (!entry.first) {
        entry.first = std::make_unique<QTemporaryDir>();
        entry.second = MakeBenchProgramFolder(entry.first->path(), count);
    }
    return entry.second;
}

void BM_Export(benchmark::State& state) {
    const auto format = Format(state.range(0));
    const int count = int(state.range(1));
    const QString database = programWith(count) + QStringLiteral("/DBZorv.mdb");
    QTemporaryDir out;
    const QString destination = out.filePath(QStringLiteral("subjects.out"));
    double peakMb = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            const ExportOutcome outcome = ExportSubjects(database, {}, format, destination, {});
            _exit(outcome.kind == ExportOutcome::Kind::Written && outcome.rows == count ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the export failed");
        peakMb = std::max(peakMb, usage.ru_maxrss / 1024.0);
    }
    state.counters["PeakRSS_MB"] = peakMb;
    state.counters["FileMB"] = QFileInfo(destination).size() / 1e6;
}

// Reading the rows alone, the part every format shares.
void BM_ReadRows(benchmark::State& state) {
    const QString database = programWith(int(state.range(0))) + QStringLiteral("/DBZorv.mdb");
    for (auto _ : state) {
        SubjectRows rows;
        rows.open(database, {});
        SubjectRow row;
        qint64 n = 0;
        while (rows.next(row)) ++n;
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

BENCHMARK(BM_ReadRows)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Export)
    ->ArgNames({"format", "subjects"})
    ->ArgsProduct({{int(Format::Csv), int(Format::Xlsx), int(Format::Sav)}, {10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
