#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

/// Times depend on the machine, so every benchmark measures us against a peer in the same run.
namespace plix::bench {

/// One side of a comparison: a Google Benchmark body, which calls `SkipWithError` when its work
/// gives the wrong result.
using Contender = std::function<void(benchmark::State&)>;

/// The median wall-clock time of one iteration in milliseconds. An error ends the program.
inline double millisecondsOf(const Contender& contender)
{
    struct MedianReporter : benchmark::BenchmarkReporter {
        bool ReportContext(const Context&) override { return true; }
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs) {
                if (run.error_occurred) {
                    std::fprintf(stderr, "benchmark failed: %s\n", run.error_message.c_str());
                    std::exit(EXIT_FAILURE);
                }
                if (run.aggregate_name == "median")
                    median = run.GetAdjustedRealTime();
            }
        }
        double median = 0;
    } reporter;

    benchmark::RegisterBenchmark("contender", contender)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.1)
        ->Repetitions(7);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    return reporter.median;
}

/// Prints our time, the peer's and their ratio, which is below 1 when we are the faster.
inline void compare(const char* job, const Contender& ours, const char* peerName,
                    const Contender& peer)
{
    const double ourTime = millisecondsOf(ours);
    const double peerTime = millisecondsOf(peer);
    std::printf("%s: ours %.3f ms, %s %.3f ms, ratio %.2f\n", job, ourTime, peerName, peerTime,
                ourTime / peerTime);
}

} // namespace plix::bench
