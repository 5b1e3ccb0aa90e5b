/*
 * Prints the usual console output while collecting each reported benchmark's real time in seconds,
 * then ends with a table of ratios. ReportRuns keeps one time per benchmark: the median when
 * repetitions were aggregated, otherwise the single iteration's time, plus a "<family>_max" entry
 * wherever a max statistic was computed. Finalize derives each name's baseline from its family and
 * divides by that baseline's time, or falls back to a microsecond budget. runWithRatios plugs the
 * reporter into a benchmark main, and fivePresses sets up the five-repetition timing that gives
 * rise to the median and max entries.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>

RatioReporter::RatioReporter(std::map<std::string, std::string> baselines, Targets targets)
    : m_baselines(std::move(baselines)), m_targets(std::move(targets))
{
}

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    // The base reporter prints first, so the usual console lines appear before anything collected
    // here.
    ConsoleReporter::ReportRuns(runs);
    // A benchmark repeated is taken by its median, which a stray slow repetition does not move.
    const bool repeated = std::any_of(runs.begin(), runs.end(), [](const Run &run) {
        return run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    });
    for (const Run &run : runs) {
        if (run.error_occurred)
            continue;
        // The adjusted time is in the run's own unit, and dividing by that unit's multiplier gives
        // seconds: 12.5 in milliseconds becomes 0.0125.
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (repeated ? run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                     : run.run_type == Run::RT_Iteration) {
            m_times.emplace_back(run.run_name.str(), seconds);
        } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "max") {
            // A benchmark that computes its maximum has it judged as the family "<family>_max".
            benchmark::BenchmarkName name = run.run_name;
            // "_max" goes before the first '/', or at the end when there is none, so "Press/a"
            // becomes "Press_max/a" and gets its own family for baselines and targets.
            name.function_name.insert(
                std::min(name.function_name.find('/'), name.function_name.size()), "_max");
            m_times.emplace_back(name.str(), seconds);
        }
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    // This is a lookup of times by full name; if a name repeats, the map keeps the first time
    // inserted.
    std::map<std::string, double> byName(m_times.begin(), m_times.end());
    auto targetOf = [this](const std::string &name, const std::string &family) {
        // Without the run's settings ("/repeats:5", "/real_time") that follow the case.
        std::string plain = name;
        // find gives npos for an absent setting, and substr(0, npos) keeps the whole string. For
        // example, "Open/png/3840x2160/repeats:5/real_time" becomes "Open/png/3840x2160".
        for (const char *setting : {"/repeats:", "/real_time", "/iterations:"})
            plain = plain.substr(0, plain.find(setting));
        // A target for the exact case wins over one for the whole family.
        auto target = m_targets.find(plain);
        if (target == m_targets.end())
            target = m_targets.find(family);
        // A target of 0 means none, and the verdict then prints nothing.
        return target == m_targets.end() ? 0.0 : target->second;
    };
    auto verdict = [](double value, double target, const char *unit) {
        if (target <= 0)
            return std::string();
        char text[64];
        std::snprintf(text, sizeof text, "<= %.2f%s %s", target, unit,
                      value <= target ? "met" : "NOT MET");
        return std::string(text);
    };
    std::printf("\n%-44s %10s  %-44s %s\n", "benchmark", "ratio", "baseline", "target");
    for (const auto &[name, time] : m_times) {
        // The baseline keeps everything after the family. For example,
        // "CaptureDesktop/1920x1080/real_time" is compared with "memcpy/1920x1080/real_time".
        const auto slash = name.find('/');
        const std::string family = name.substr(0, slash);
        const std::string rest = slash == std::string::npos ? std::string() : name.substr(slash);
        const auto mapped = m_baselines.find(family);
        const std::string baseline =
            (mapped == m_baselines.end() ? "memcpy" : mapped->second) + rest;
        const auto found = byName.find(baseline);
        const double target = targetOf(name, family);
        // A baseline that is the benchmark itself, such as memcpy's own runs, is not printed as a
        // ratio. A name with no baseline and no target is left out of the table.
        if (found != byName.end() && baseline != name) {
            const double ratio = time / found->second;
            std::printf("%-44s %9.2fx  %-44s %s\n", name.c_str(), ratio, baseline.c_str(),
                        verdict(ratio, target, "x").c_str());
        } else if (target > 0) {
            // No baseline: the time itself against its budget (times are kept in seconds).
            std::printf("%-44s %8.0fus  %-44s %s\n", name.c_str(), time * 1e6, "(time)",
                        verdict(time * 1e6, target, "us").c_str());
        }
    }
    std::fflush(stdout);
}

int runWithRatios(int argc, char **argv, std::map<std::string, std::string> baselines,
                  Targets targets)
{
    // Initialize removes the flags it knows, and any argument left over ends the program with 1
    // before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(baselines), std::move(targets));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

void fivePresses(benchmark::internal::Benchmark *bench)
{
    // With one iteration per repetition over five repetitions, there are five samples. Reporting
    // aggregates only means ReportRuns sees just the median, which it keeps, and the max, which it
    // files under "<family>_max".
    bench->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly()
        ->ComputeStatistics("max", [](const std::vector<double> &times) {
            return *std::max_element(times.begin(), times.end());
        });
}
