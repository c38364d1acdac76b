#pragma once

#include "BenchShell.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

// The subject counts every benchmark runs at: a clinic, a busy clinic, a group of clinics on one
// server, and a million. The names read BM_Name/subjects:1000000/...; pick one count with
// --benchmark_filter='subjects:1000000/' to run it in a process of its own.
inline void SubjectCounts(benchmark::internal::Benchmark* bench) {
    bench->ArgName("subjects");
    for (const int count : {1000, 10000, 100000, 1000000}) bench->Arg(count);
}

// A program folder of count subjects (codes 1 … count; with lastCodeOne the dense case of the code
// proposal), made on first use and kept for the life of the benchmark program.
inline BenchProgram& BenchProgramOf(int count, bool lastCodeOne = false) {
    static std::map<std::pair<int, bool>, std::unique_ptr<BenchProgram>> programs;
    auto& program = programs[{count, lastCodeOne}];
    if (!program) program = std::make_unique<BenchProgram>(count, lastCodeOne);
    return *program;
}
