#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The most a benchmark's ratio to its baseline may be, or for one without a baseline the most
// its time may be in microseconds: by its name without the run's settings ("/real_time" and the
// like), or by its family for every case of it.
using Targets = std::map<std::string, double>;

// Prints the usual console output, then each benchmark's time as a ratio to its baseline
// measured in the same run, beside its target when it has one; a repeated benchmark is taken by
// its median, and by its maximum too where it computes one ("max"). Benchmarks are named
// "Family/case"; the baseline of a family is "memcpy/case" unless `baselines` names another
// family for it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::map<std::string, std::string> baselines = {}, Targets targets = {});

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    std::map<std::string, std::string> m_baselines;
    Targets m_targets;
    std::vector<std::pair<std::string, double>> m_times; // name, real seconds per iteration
};

// Runs the registered benchmarks with a RatioReporter; for use as main().
int runWithRatios(int argc, char **argv, std::map<std::string, std::string> baselines = {},
                  Targets targets = {});

// Five runs of one iteration each, timed by the benchmark itself (SetIterationTime) in
// milliseconds, reported by their median and maximum: a key pressed as its user presses it.
void fivePresses(benchmark::internal::Benchmark *bench);
