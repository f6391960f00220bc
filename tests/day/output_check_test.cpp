// The day's check of its time series: a failed write or a file past its bound ends the day early,
// without an hourly file.
#include <gtest/gtest.h>

#include <cstdio>

#include "day/day_loop.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

TEST(OutputCheck, AFailedWriteOrATimeSeriesPastItsBoundEndsTheDayAtTheNextCheck) {
  const struct {
    const char* name;
    OutputFailure expected;
  } cases[] = {{"read-only file", OutputFailure::writeError},
               {"past the bound", OutputFailure::tooLarge},
               {"healthy", OutputFailure::none}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestStation test = testing::makeStation(testing::bankOnlyParameters());
    testing::TestFile readOnly(std::fopen("/dev/null", "r"), &std::fclose);
    if (c.expected == OutputFailure::writeError) test->outputs.timeSeries = readOnly.get();
    // Seeking writes nothing: the file only reports a position beyond the bound.
    if (c.expected == OutputFailure::tooLarge) {
      ASSERT_EQ(fseeko(test.timeSeries.get(), kMostTimeSeriesBytes + 1, SEEK_SET), 0);
    }
    const int checkStep = 900;  // with the progress display
    while (test->state.running && test->state.stepCount < checkStep + 1) runStep(*test);
    EXPECT_EQ(test->outputs.failure, c.expected);
    EXPECT_EQ(test->state.running, c.expected == OutputFailure::none);
    if (c.expected != OutputFailure::none) {
      EXPECT_EQ(test->state.stepCount, checkStep);
      runDay(*test);  // the day is over: nothing more is run or written
      EXPECT_EQ(test->state.stepCount, checkStep);
      EXPECT_EQ(testing::writtenText(test.hourly.get()), "");
    }
    test->outputs.timeSeries = test.timeSeries.get();
  }
}

}  // namespace
}  // namespace h2station
