// The lines of a demand profile that give no demand: counted and named, apart from blank lines and a
// heading, so that a profile in another format does not pass for a day without demand.
#include "io/demand_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace h2station {
namespace {

TEST(DemandProfileLines, CountsTheLinesThatAreNotHourAndKilogramsButNotBlanksOrAHeading) {
  const std::string longLine = "5;" + std::string(600, '1') + "\n";  // read in two pieces
  const struct {
    const char* name;
    std::string text;
    long used;
    std::vector<long> skipped;
  } cases[] = {
      {"a heading and blank lines", "hour,kg\n\n0,1\n \t\r\n1,2\n", 2, {}},
      {"a heading after a blank line", "\n\nhour,demand kg\n3,1\n", 1, {}},
      {"semicolons", "hour;kg\n0;5\n1;7\n", 0, {2, 3}},
      {"a second heading", "hour,kg\n0,1\nhour,kg\n", 1, {3}},
      {"hours outside the day", "0,1\n24,1\n-1,3\n23.5,2\n", 2, {2, 3}},
      {"a number alone", "7\n", 0, {1}},
      {"a long line once", "0,1\n" + longLine + "2,1\n", 2, {2}},
      {"text where the hour belongs", "hour,kg\nseven,3\n", 0, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    const std::optional<DemandProfile> profile = parseDemandProfile(c.text, "demand.csv", problem);
    ASSERT_TRUE(profile.has_value()) << problem;
    EXPECT_EQ(profile->usedLines, c.used);
    ASSERT_EQ(profile->skippedLines, static_cast<long>(c.skipped.size()));
    for (std::size_t i = 0; i < c.skipped.size(); ++i) EXPECT_EQ(profile->firstSkipped[i], c.skipped[i]);
  }
}

TEST(DemandProfileLines, NamesTheFirstTenSkippedLinesAndCountsTheRest) {
  const struct {
    int skipped;
    std::string text;
  } cases[] = {
      {1, "line 2 is not hour,kg with an hour from 0 to 23"},
      {2, "lines 2 and 3 are not hour,kg with an hour from 0 to 23"},
      {3, "lines 2, 3 and 4 are not hour,kg with an hour from 0 to 23"},
      {10, "lines 2, 3, 4, 5, 6, 7, 8, 9, 10 and 11 are not hour,kg with an hour from 0 to 23"},
      {13, "lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 3 more are not hour,kg with an hour from 0 to 23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skipped);
    std::string text = "0,1\n";
    for (int i = 0; i < c.skipped; ++i) text += "x\n";
    std::string problem;
    const std::optional<DemandProfile> profile = parseDemandProfile(text, "demand.csv", problem);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(skippedLinesText(*profile), c.text);
  }
  std::string problem;
  EXPECT_EQ(skippedLinesText(parseDemandProfile("0,1\n", "demand.csv", problem).value()), "");
}

// A profile headed day,hour,kg gives each day its hours; the days it does not name have no demand,
// and a later line of a day's hour replaces an earlier one. Only that heading makes a profile by day:
// the positional form's reader takes every profile as hour,kg.
TEST(DemandProfileByDay, GivesEachDayItsHoursAndOnlyItsHeadingMakesIt) {
  const struct {
    const char* name;
    std::string text;
    bool byDay;
    std::vector<std::vector<std::pair<int, double>>> days;  // (hour, kg) of each day given
    std::vector<long> skipped;
  } cases[] = {
      {"two days", "day,hour,kg\n1,5,10\n2,7,12.5\n", true, {{{5, 10}}, {{7, 12.5}}}, {}},
      {"a day between without lines",
       "\n Day , Hour , KG \n1,0,1\n3,23,2\n",
       true,
       {{{0, 1}}, {}, {{23, 2}}},
       {}},
      {"a later line replaces an earlier", "day,hour,kg\n1,5,10\n1,5,4\n", true, {{{5, 4}}}, {}},
      {"days and hours outside the run",
       "day,hour,kg\n0,5,1\n367,5,1\n1,24,1\n1,5,2\n1,6\n",
       true,
       {{{5, 2}}},
       {2, 3, 4, 6}},
      {"another heading: hours", "hour,kg\n1,5,10\n", false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hasDayColumn(c.text), c.byDay);
    std::string problem;
    const std::optional<DemandProfile> profile = c.byDay
                                                     ? parseDayDemandProfile(c.text, "demand.csv", problem)
                                                     : parseDemandProfile(c.text, "demand.csv", problem);
    ASSERT_TRUE(profile.has_value()) << problem;
    ASSERT_EQ(profile->days.size(), c.days.size());
    for (std::size_t d = 0; d < c.days.size(); ++d) {
      HourlyDemand expected{};
      for (const auto& [hour, kg] : c.days[d]) expected[hour] = kg;
      EXPECT_EQ(profile->days[d], expected) << "day " << d + 1;
    }
    if (!c.days.empty()) {
      EXPECT_EQ(profile->demand, profile->days.front());
    }
    ASSERT_EQ(profile->skippedLines, static_cast<long>(c.skipped.size()));
    for (std::size_t i = 0; i < c.skipped.size(); ++i) EXPECT_EQ(profile->firstSkipped[i], c.skipped[i]);
  }
  // The positional reader: the same heading and lines are hour,kg, the third number left aside.
  std::string problem;
  const std::optional<DemandProfile> positional =
      parseDemandProfile("day,hour,kg\n1,5,10\n", "d.csv", problem);
  ASSERT_TRUE(positional.has_value());
  EXPECT_EQ(positional->demand[1], 5.0);
  EXPECT_TRUE(positional->days.empty());
  const std::optional<DemandProfile> negative =
      parseDayDemandProfile("day,hour,kg\n2,3,-1\n", "d.csv", problem);
  EXPECT_FALSE(negative.has_value());
  EXPECT_EQ(problem,
            "d.csv line 2: the demand of day 2, hour 3 is -1 kg; it must be a finite number of at least 0.");
}

}  // namespace
}  // namespace h2station
