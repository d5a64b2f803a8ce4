#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/resource.h>

/// Times depend on the machine, so every benchmark measures us against a peer in the same run.
namespace plix::bench {

/// One side of a comparison: a Google Benchmark body, which calls `SkipWithError` when its work
/// gives the wrong result.
using Contender = std::function<void(benchmark::State&)>;

enum class Clock {
    Wall,
    Processor, ///< steadier on a busy machine; for contenders made by repeated()
};

/// The processor time of this process and its finished children.
inline double processorSeconds()
{
    double seconds = 0;
    for (const auto who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage = {};
        getrusage(who, &usage);
        for (const timeval& time : {usage.ru_utime, usage.ru_stime})
            seconds += double(time.tv_sec) + double(time.tv_usec) / 1e6;
    }
    return seconds;
}

/// The contender for a job that returns whether its result is right.
inline Contender repeated(const std::function<bool()>& job)
{
    return [job](benchmark::State& state) {
        while (state.KeepRunning()) {
            const double start = processorSeconds();
            if (!job())
                state.SkipWithError("wrong result");
            state.SetIterationTime(processorSeconds() - start);
        }
    };
}

/// Whether each contender runs only once: enough to check its result, too little to time it.
inline bool onlyOnce = false;

/// Takes Google Benchmark's options, and `--once`, out of the arguments.
inline void initialize(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char** const end = std::remove_if(argv + 1, argv + argc, [](const char* argument) {
        return std::strcmp(argument, "--once") == 0;
    });
    onlyOnce = end != argv + argc;
    argc = int(end - argv);
}

/// How often each side of a comparison is timed, in turns with the other. A turn of a job that
/// waits for the disk may take a quarter longer or shorter than the next for no cause of its own.
inline constexpr int kTurns = 15;

/// The median of the times.
inline double medianOf(std::vector<double> times)
{
    std::ranges::nth_element(times, times.begin() + times.size() / 2);
    return times.empty() ? 0 : times[times.size() / 2];
}

/// The median time of one iteration in milliseconds, over one turn of at least a tenth of a
/// second. An error ends the program.
inline double millisecondsOf(const Contender& contender, Clock clock = Clock::Wall)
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
                if (run.run_type == Run::RT_Iteration)
                    times.push_back(run.GetAdjustedRealTime());
            }
        }
        std::vector<double> times;
    } reporter;

    auto* registered = benchmark::RegisterBenchmark("contender", contender);
    (clock == Clock::Wall ? registered->UseRealTime() : registered->UseManualTime())
        ->Unit(benchmark::kMillisecond);
    if (onlyOnce)
        registered->Iterations(1);
    else
        registered->MinTime(0.1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    return medianOf(reporter.times);
}

/// Prints our time, the peer's and their ratio, which is below 1 when we are the faster. The two
/// are timed in turns, so that a machine that gets busier or quieter meanwhile weighs on both.
inline void compare(const char* job, const Contender& ours, const char* peerName,
                    const Contender& peer, Clock clock = Clock::Wall)
{
    std::vector<double> ourTimes;
    std::vector<double> peerTimes;
    for (int turn = 0; turn < (onlyOnce ? 1 : kTurns); ++turn) {
        ourTimes.push_back(millisecondsOf(ours, clock));
        peerTimes.push_back(millisecondsOf(peer, clock));
    }
    const double ourTime = medianOf(ourTimes);
    const double peerTime = medianOf(peerTimes);
    std::printf("%s: ours %.3f ms, %s %.3f ms, ratio %.2f\n", job, ourTime, peerName, peerTime,
                ourTime / peerTime);
}

} // namespace plix::bench
