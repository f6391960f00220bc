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

}  // namespace
}  // namespace h2station
