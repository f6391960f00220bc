// A run of several days against single days: a week costs what seven one-day runs cost, and its peak
// memory without the time series is that of one day. Both ratios are printed from one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run_assembly.h"
#include "day/day_form.h"
#include "io/station_file.h"
#include "observers/day_results.h"
#include "observers/hourly_rows.h"
#include "station/station.h"

extern char** environ;

namespace h2station {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kStationFile = std::string(H2STATION_SOURCE_DIR) + "/examples/gh2-delivery/station.toml";
constexpr int kWeek = 7;

struct TimedRun {
  double seconds = 0.0;    // on the wall clock
  double tankSteps = 0.0;  // every bank each step, and the vehicle each step it is filled: the work done
};

// One run of `days` days of the tube-trailer example as `h2station run --no-timeseries` runs it: the
// results and the hourly file observe it.
TimedRun runDays(const ResolvedStation& resolved) {
  auto station = std::make_unique<Station>();
  fillStation(resolved, *station);
  std::FILE* hourlyFile = std::tmpfile();
  if (hourlyFile == nullptr) throw std::runtime_error("no temporary file");
  DayResults results;
  HourlyFileWriter hourly(hourlyFile);
  DayObserver* const outputs[] = {&hourly};
  const Clock::time_point start = Clock::now();
  if (auto problem = runAssembled(*station, chooseDayForm(station->parameters),
                                  {.results = &results, .outputs = outputs}))
    throw std::runtime_error(*problem);
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  std::fclose(hourlyFile);
  int banks = 0;
  for (const BankClass& c : station->classes) banks += c.count;
  const StationState& s = station->state;
  return {elapsed.count(), static_cast<double>(s.stepCount) * banks + s.vehicleSteps};
}

// Each iteration runs seven single days, each set up afresh, and one week; the fastest of each is kept
// (the other load of the machine only slows) and `ratio` is the week over the seven days. The week's
// later days, on a storage that has run down, fill and compress more than a first day does:
// `ratio_per_tank_step` compares their cost per unit of that work.
void BM_WeekAgainstSevenDays(benchmark::State& state) {
  const ResolvedStation day = resolveStationFile(kStationFile, {});
  const ResolvedStation week = resolveStationFile(kStationFile, {"day.days=" + std::to_string(kWeek)});
  if (day.refused() || week.refused()) throw std::runtime_error("cannot read " + kStationFile);
  double fastestDays = 1e300, fastestWeek = 1e300, daysWork = 0.0, weekWork = 0.0;
  for (auto _ : state) {
    double days = 0.0;
    daysWork = 0.0;
    for (int d = 0; d < kWeek; ++d) {
      const TimedRun one = runDays(day);
      days += one.seconds;
      daysWork += one.tankSteps;
    }
    const TimedRun wholeWeek = runDays(week);
    weekWork = wholeWeek.tankSteps;
    fastestDays = std::min(fastestDays, days);
    fastestWeek = std::min(fastestWeek, wholeWeek.seconds);
    state.SetIterationTime(days + wholeWeek.seconds);
  }
  state.counters["seven_days_ms"] = fastestDays * 1e3;
  state.counters["week_ms"] = fastestWeek * 1e3;
  state.counters["ratio"] = fastestWeek / fastestDays;
  state.counters["ratio_per_tank_step"] = (fastestWeek / weekWork) / (fastestDays / daysWork);
}
BENCHMARK(BM_WeekAgainstSevenDays)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The peak resident memory, kB, of `h2station run --no-timeseries` of the example over `days` days, as
// the small peak_memory program that starts it reads it: this process's own memory stays out of it.
long peakMemoryOfRun(int days, const std::filesystem::path& out) {
  std::filesystem::create_directories(out);
  const std::filesystem::path report = out / "peak-kb.txt";
  std::vector<std::string> arguments = {
      H2STATION_PEAK_MEMORY,  H2STATION_BINARY,  "run",     kStationFile, "--out",
      (out / "run").string(), "--no-timeseries", "--quiet", "--set",      "day.days=" + std::to_string(days)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + arguments[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the run of " + std::to_string(days) + " days failed");
  long peak = 0;
  std::FILE* file = std::fopen(report.c_str(), "r");
  const bool read = file != nullptr && std::fscanf(file, "%ld", &peak) == 1;
  if (file != nullptr) std::fclose(file);
  if (!read) throw std::runtime_error("no peak memory in " + report.string());
  return peak;
}

// The peak memory of a week without its time series against that of one day, each a process of its own.
void BM_PeakMemoryOfAWeek(benchmark::State& state) {
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("h2station-bench-days-" + std::to_string(getpid()));
  long day = 0, week = 0;
  for (auto _ : state) {
    day = peakMemoryOfRun(1, out);
    week = peakMemoryOfRun(kWeek, out);
  }
  std::filesystem::remove_all(out);
  state.counters["day_peak_kb"] = static_cast<double>(day);
  state.counters["week_peak_kb"] = static_cast<double>(week);
  state.counters["ratio"] = static_cast<double>(week) / static_cast<double>(day);
}
BENCHMARK(BM_PeakMemoryOfAWeek)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace h2station
