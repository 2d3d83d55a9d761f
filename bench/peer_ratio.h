// A console reporter that ends with the ratio of each of our benchmarks to its named peer, both
// measured in the same run: the peer's time over ours, so 2.00x means ours takes half the time. A
// benchmark's time is its median when it repeats, else its one figure; each pair compares CPU time
// or, for renders on several threads, real time.
//
//   int main(int argc, char** argv) {
//       return bench::RunWithRatios(argc, argv, {{"BM_Ours/0", "BM_Peer/1", "what is compared", false}});
//   }
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

struct PeerPair {
    std::string ours;  // function, arguments and thread count where set, e.g. "BM_EncodePng/0",
                       // "BM_Frames/output:2/workers:4" or "BM_Fill/rows/threads:2"
    std::string peer;
    std::string what;
    bool realTime = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<PeerPair> pairs)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), fPairs(std::move(pairs))
    {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.aggregate_name == "median";
            if (!run.aggregate_name.empty() && !median)
                continue;
            // The thread count joins the name, so that runs of one benchmark on 1, 2 and 4 threads
            // keep apart.
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? "" : "/" + run.run_name.args) +
                                     (run.run_name.threads.empty() ? "" : "/" + run.run_name.threads);
            auto found = fTimes.find(name);
            if (found != fTimes.end() && found->second.median && !median)
                continue;
            const double unit = SecondsPerUnit(run.time_unit);
            fTimes[name] = {run.GetAdjustedCPUTime() * unit, run.GetAdjustedRealTime() * unit, median};
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const PeerPair& pair : fPairs) {
            auto ours = fTimes.find(pair.ours);
            auto peer = fTimes.find(pair.peer);
            if (ours == fTimes.end() || peer == fTimes.end()) {
                std::printf("ratio %s: not measured in this run\n", pair.what.c_str());
                continue;
            }
            const double a = pair.realTime ? ours->second.real : ours->second.cpu;
            const double b = pair.realTime ? peer->second.real : peer->second.cpu;
            std::printf("ratio %s: %s %.4g s, peer %s %.4g s (%s time): %.2fx\n", pair.what.c_str(),
                        pair.ours.c_str(), a, pair.peer.c_str(), b, pair.realTime ? "real" : "CPU",
                        a > 0 ? b / a : 0.0);
        }
        std::fflush(stdout);
    }

private:
    struct Time {
        double cpu;
        double real;
        bool median;
    };

    static double SecondsPerUnit(benchmark::TimeUnit unit)
    {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-9;
            case benchmark::kMicrosecond:
                return 1e-6;
            case benchmark::kMillisecond:
                return 1e-3;
            default:
                return 1.0;
        }
    }

    std::vector<PeerPair> fPairs;
    std::map<std::string, Time> fTimes;
};

// Google Benchmark's own main with the ratio lines at the end.
inline int RunWithRatios(int argc, char** argv, std::vector<PeerPair> pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
