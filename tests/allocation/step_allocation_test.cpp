// The one-second step allocates nothing: every record, buffer and work space of a day is sized at
// set-up. This program replaces the global operator new to count what the steps of each example day
// allocate, the results observer and the time-series rows included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "app/run_driver.h"
#include "day/day_loop.h"
#include "io/station_file.h"
#include "observers/day_results.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "parameters/parameter_table.h"
#include "support/test_station.h"

namespace {

std::atomic<long> allocations{0};
std::atomic<bool> counting{false};

}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// The form a temporary buffer (std::stable_sort's) takes: replaced too, so that every new pairs with
// the replaced delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace h2station {
namespace {

class StepAllocations : public ::testing::TestWithParam<std::string> {};

TEST_P(StepAllocations, NoneInAnyStepOfTheDay) {
  const ResolvedStation resolved = resolveStationFile(testing::exampleStationFile(GetParam()), {});
  ASSERT_FALSE(resolved.refused());
  StationParameters parameters;
  applyParameterValues(resolved.values, parameters);
  const std::optional<DayForm> form = dayFormOf(chooseDayForm(parameters));
  ASSERT_TRUE(form.has_value());
  testing::TestStation test = testing::makeStation(parameters, *form, resolved.demand, resolved.arrivals);
  // The observers of `h2station run`: the time-series rows (the test station's) and the results, with
  // their energy and, as Python keeps it, each step's compressor power.
  DayResults results;
  ResultsObserver collector(results, {.energy = true, .stepPower = true});
  DayObserver* const observers[] = {test.rows.get(), &collector};
  collector.runStarted(*test);
  int steps = 0;
  allocations = 0;
  counting = true;
  while (test->state.running) {
    runStep(*test, observers);
    ++steps;
  }
  counting = false;
  EXPECT_EQ(steps, 86401);
  EXPECT_EQ(allocations.load(), 0) << "allocations in the " << steps << " steps";
  // The counter counts: the day's end, which builds the summary, allocates.
  counting = true;
  collector.runEnded(*test);
  counting = false;
  EXPECT_GT(allocations.load(), 0);
}

// A run of days with the weather of each hour and a factor each day (with arrivals too): its steps
// allocate nothing; only the starts and ends of its days, between the steps, may (the next day's
// schedule, the rows' room).
TEST(StepAllocationsOverDays, NoneInAnyStepOfARunOfDays) {
  for (const char* example : {"gh2-delivery", "trailer-groups", "arrivals"}) {
    SCOPED_TRACE(example);
    std::string ambient = "day.ambient_c=[";
    for (int h = 0; h < 24; ++h) ambient += (h > 0 ? "," : "") + std::to_string(10 + h);
    const ResolvedStation resolved = resolveStationFile(
        testing::exampleStationFile(example), {"day.days=2", ambient + "]", "demand.daily_scale=[1, 1.5]"});
    ASSERT_FALSE(resolved.refused());
    auto station = std::make_unique<Station>();
    fillStation(resolved, *station);
    const std::optional<DayForm> form = dayFormOf(chooseDayForm(station->parameters));
    ASSERT_TRUE(form.has_value());
    ASSERT_FALSE(setUpDay(*station, *form).has_value());
    DayResults results;
    ResultsObserver collector(results);
    TimeSeriesRecorder rows;
    HourlyRecorder hourly;
    DayObserver* const observers[] = {&collector, &rows, &hourly};
    for (DayObserver* observer : observers) observer->runStarted(*station);
    int steps = 0;
    allocations = 0;
    while (true) {
      for (DayObserver* observer : observers) observer->dayStarted(*station);
      counting = true;
      while (station->state.running && !station->state.dayOver) {
        runStep(*station, observers);
        ++steps;
      }
      counting = false;
      for (DayObserver* observer : observers) observer->dayEnded(*station);
      if (!station->state.running) break;
      startNextDay(*station);
    }
    EXPECT_EQ(steps, 2 * 86400 + 1);
    EXPECT_EQ(allocations.load(), 0) << "allocations in the " << steps << " steps";
    EXPECT_EQ(results.days.size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, StepAllocations,
                         ::testing::Values("bank-only", "gh2-delivery", "lh2-pump", "trailer-swap",
                                           "trailer-groups", "pipeline", "onsite-production",
                                           "booster-compressor", "booster-lh2-pump", "booster-trailer-groups",
                                           "arrivals"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace h2station
