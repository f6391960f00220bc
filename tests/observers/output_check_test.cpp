// The time series' check of its file: a failed write or a file past its bound ends the day at the next
// progress point.
#include <gtest/gtest.h>

#include <cstdio>

#include "day/day_loop.h"
#include "observers/time_series.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

TEST(OutputCheck, AFailedWriteOrATimeSeriesPastItsBoundEndsTheDayAtTheNextCheck) {
  const struct {
    const char* name;
    TimeSeriesFailure expected;
  } cases[] = {{"read-only file", TimeSeriesFailure::writeError},
               {"past the bound", TimeSeriesFailure::tooLarge},
               {"healthy", TimeSeriesFailure::none}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestStation test = testing::makeStation(testing::bankOnlyParameters());
    testing::TestFile readOnly(std::fopen("/dev/null", "r"), &std::fclose);
    TimeSeriesWriter rows(c.expected == TimeSeriesFailure::writeError ? readOnly.get()
                                                                      : test.timeSeries.get());
    rows.runStarted(*test);
    // Seeking writes nothing: the file only reports a position beyond the bound.
    if (c.expected == TimeSeriesFailure::tooLarge) {
      ASSERT_EQ(fseeko(test.timeSeries.get(), kMostTimeSeriesBytes + 1, SEEK_SET), 0);
    }
    DayObserver* const observers[] = {&rows};
    const int checkStep = 900;  // the first progress point
    while (test->state.running && test->state.stepCount < checkStep + 1) runStep(*test, observers);
    EXPECT_EQ(rows.failure(), c.expected);
    EXPECT_EQ(test->state.running, c.expected == TimeSeriesFailure::none);
    if (c.expected != TimeSeriesFailure::none) {
      EXPECT_EQ(test->state.stepCount, checkStep);
    }
  }
}

}  // namespace
}  // namespace h2station
