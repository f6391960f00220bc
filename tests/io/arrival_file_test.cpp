// The arrival file: its columns, its times in seconds or h:mm:ss, the values a line leaves to the
// station, and one problem a line for every value it cannot take.
#include "io/arrival_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "parameters/parameter_table.h"

namespace h2station {
namespace {

// The arrivals of a file for a run of one day.
std::vector<ArrivalLine> parsed(const std::string& text, std::vector<ArrivalFileProblem>& problems) {
  // The 1 is the run's length in days, so these tests accept times from 0 up to, but not
  // including, 86400 s.
  return parseArrivalList(text, 1, problems);
}

// A field is taken whole or not at all: one it cannot read, the empty one included, gives nullopt
// and not 0, which is a valid time. A clock time needs three parts, with minutes and seconds of
// two digits below 60; the hour may have one digit.
TEST(ArrivalTime, ReadsSecondsAndClockTimes) {
  struct Case {
    const char* field;
    std::optional<double> seconds;
  };
  // 07:30:15 is 7 × 3600 + 30 × 60 + 15 = 27015 s. A plain number may have a sign, a fraction or
  // an exponent, but a comma as the decimal mark is refused.
  const Case cases[] = {
      {"0", 0.0},
      {"3600", 3600.0},
      {"12.5", 12.5},
      {"1e3", 1000.0},
      {"+7", 7.0},
      {"07:30:15", 27015.0},
      {"7:30:15", 27015.0},
      {"23:59:59", 86399.0},
      {"00:00:00", 0.0},
      {"7:30", std::nullopt},
      {"7:60:00", std::nullopt},
      {"7:05:61", std::nullopt},
      {"7:5:00", std::nullopt},
      {"1:00:00:00", std::nullopt},
      {"a:00:00", std::nullopt},
      {"noon", std::nullopt},
      {"", std::nullopt},
      {"12,5", std::nullopt},
  };
  // Comparing optionals checks both whether there is a value and what it is, so one loop serves
  // the accepted and the refused fields.
  for (const Case& c : cases) EXPECT_EQ(arrivalTimeOf(c.field), c.seconds) << c.field;
}

// The text mixes what a spreadsheet or an editor may leave in a file: a byte-order mark, both
// kinds of line end, blank lines, comments, spaces around fields and a quoted field. None of it
// may be reported or change a value.
TEST(ArrivalFile, ReadsEveryColumnAndLeavesEmptyFieldsToTheStation) {
  std::vector<ArrivalFileProblem> problems;
  const std::vector<ArrivalLine> vehicles = parsed(
      "\xEF\xBB\xBF# the morning\r\n"
      "arrival_s, tank_class, capacity_kg, arrival_soc_percent, arrival_pressure_mpa, target_soc_percent\r\n"
      "\r\n"
      "07:00:00, H35, 4, 10, , 90\r\n"
      "100,\"H50\",,,12.5,\n"
      "  # a comment between vehicles\n"
      "50,,,,,\n",
      problems);
  // The message reads problems.front() only when the assertion fails, and then the list is not
  // empty.
  ASSERT_TRUE(problems.empty()) << problems.front().message;
  ASSERT_EQ(vehicles.size(), 3u);
  // In the file's order; the day sorts them.
  EXPECT_EQ(vehicles[0].time, 25200.0);
  // H35 reads as 3 and H50 as 2; 0, as for the last vehicle, is a class left to the station.
  EXPECT_EQ(vehicles[0].tankClass, 3);
  EXPECT_EQ(vehicles[0].capacity, 4.0);
  EXPECT_EQ(vehicles[0].arrivalSoc, 10.0);
  // An empty number field reads as NaN. NaN equals nothing, itself included, so it takes isnan and
  // not EXPECT_EQ.
  EXPECT_TRUE(std::isnan(vehicles[0].arrivalPressure));
  EXPECT_EQ(vehicles[0].targetSoc, 90.0);
  EXPECT_EQ(vehicles[0].line, 4);
  EXPECT_EQ(vehicles[1].tankClass, 2);
  // The column is in MPa and the field in Pa: 12.5 becomes 12.5e6.
  EXPECT_EQ(vehicles[1].arrivalPressure, 12.5e6);
  EXPECT_TRUE(std::isnan(vehicles[1].capacity));
  EXPECT_TRUE(std::isnan(vehicles[1].targetSoc));
  EXPECT_EQ(vehicles[2].time, 50.0);
  EXPECT_EQ(vehicles[2].tankClass, 0);
  EXPECT_EQ(vehicles[2].line, 7);
}

// A column the header does not name reads like an empty field, so the state of charge is NaN here
// too.
TEST(ArrivalFile, AHeaderOfArrivalTimesAloneIsEnough) {
  std::vector<ArrivalFileProblem> problems;
  const std::vector<ArrivalLine> vehicles = parsed("arrival_s\n10\n5\n", problems);
  ASSERT_TRUE(problems.empty());
  ASSERT_EQ(vehicles.size(), 2u);
  EXPECT_EQ(vehicles[1].time, 5.0);
  EXPECT_TRUE(std::isnan(vehicles[1].arrivalSoc));
}

TEST(ArrivalFile, EveryBadValueIsOneProblemAtItsLineAndColumn) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    const char* column;
    const char* says;
  };
  // 24:00:00 is well formed but comes to 86400 s, and inf is read as a number, so both are refused
  // by the range and not as unreadable times.
  const std::vector<Case> cases = {
      {"a time past the day", "arrival_s\n86400\n", 2, "arrival_s", "outside the day"},
      {"a time before the day", "arrival_s\n-1\n", 2, "arrival_s", "outside the day"},
      {"a time that is no number", "arrival_s\nsoon\n", 2, "arrival_s",
       "neither seconds from the run's start nor hh:mm:ss"},
      {"a clock time past the day", "arrival_s\n24:00:00\n", 2, "arrival_s", "outside the day"},
      {"an empty time", "arrival_s,tank_class\n,H70\n", 2, "arrival_s", "needs its arrival time"},
      {"a time that is not finite", "arrival_s\ninf\n", 2, "arrival_s", "outside the day"},
      {"an unknown tank class", "arrival_s,tank_class\n5,H80\n", 2, "tank_class", "no tank class"},
      {"a capacity of nothing", "arrival_s,capacity_kg\n5,0\n", 2, "capacity_kg", "it must be above 0"},
      {"a capacity that is no number", "arrival_s,capacity_kg\n5,five\n", 2, "capacity_kg",
       "not a number in kg"},
      {"a state of charge above full", "arrival_s,arrival_soc_percent\n5,120\n", 2, "arrival_soc_percent",
       "at most 100"},
      {"a pressure of nothing", "arrival_s,arrival_pressure_mpa\n5,0\n", 2, "arrival_pressure_mpa",
       "above 0"},
      {"a target of nothing", "arrival_s,target_soc_percent\n5,0\n", 2, "target_soc_percent", "above 0"},
      {"both a state of charge and a pressure",
       "arrival_s,arrival_soc_percent,arrival_pressure_mpa\n5,10,2\n", 2, "", "give one of them"},
      {"too few fields", "arrival_s,capacity_kg\n\n5\n", 3, "", "holds 1 fields; the header names 2"},
      {"too many fields", "arrival_s\n5,6\n", 2, "", "holds 2 fields"},
      {"an unknown column", "arrival_s,capacity\n5,5\n", 1, "capacity", "did you mean capacity_kg?"},
      {"a column named twice", "arrival_s,arrival_s\n5,5\n", 1, "arrival_s", "named twice"},
      {"no arrival time column", "capacity_kg\n5\n", 1, "", "names no arrival_s column"},
      {"no header at all", "\n# nothing\n", 0, "", "holds no header"},
  };
  for (const Case& c : cases) {
    std::vector<ArrivalFileProblem> problems;
    parsed(c.text, problems);
    // Exactly one problem: a bad value must not set off a second message, and the checks below
    // need problems[0] to exist.
    ASSERT_EQ(problems.size(), 1u) << c.name;
    EXPECT_EQ(problems[0].line, c.line) << c.name;
    EXPECT_EQ(problems[0].column, c.column) << c.name;
    EXPECT_NE(problems[0].message.find(c.says), std::string::npos) << c.name << ": " << problems[0].message;
  }
}

TEST(ArrivalFile, ReportsEveryBadLineAndKeepsNoVehicleOfThem) {
  std::vector<ArrivalFileProblem> problems;
  const std::vector<ArrivalLine> vehicles =
      parsed("arrival_s,tank_class\n5,H80\n6,H70\n90000,H70\n", problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_EQ(problems[1].line, 4);
  ASSERT_EQ(vehicles.size(), 1u);
  EXPECT_EQ(vehicles[0].time, 6.0);
}

// Three days end at 3 × 86400 = 259200 s, the first time refused. The hour of a clock time counts
// from the run's start and may pass 23: 30:00:00 is 108000 s.
TEST(ArrivalFile, ARunOfSeveralDaysTakesTheTimesOfItsLaterDays) {
  std::vector<ArrivalFileProblem> problems;
  const std::vector<ArrivalLine> vehicles =
      parseArrivalList("arrival_s\n86400\n30:00:00\n259199\n259200\n", 3, problems);
  ASSERT_EQ(vehicles.size(), 3u);
  EXPECT_EQ(vehicles[0].time, 86400.0);
  EXPECT_EQ(vehicles[1].time, 108000.0);
  EXPECT_EQ(vehicles[2].time, 259199.0);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 5);
  EXPECT_NE(problems[0].message.find("outside the run's 3 days: it must be at least 0 and below 259200"),
            std::string::npos)
      << problems[0].message;
}

TEST(ArrivalFile, RefusesMoreVehiclesThanARunMayHave) {
  std::string text = "arrival_s\n";
  for (int i = 0; i <= kMostArrivals; ++i) text += "1\n";
  std::vector<ArrivalFileProblem> problems;
  // Unlike a bad value, which costs only its own line, too many arrivals leave no vehicle at all.
  EXPECT_TRUE(parsed(text, problems).empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, kMostArrivals + 2);
  EXPECT_NE(problems[0].message.find("more than 100000 arrivals"), std::string::npos) << problems[0].message;
  // As many as a run may have are read.
  text.resize(text.size() - 2);
  // Emptied so that the last check sees only the problems of the second reading.
  problems.clear();
  EXPECT_EQ(parsed(text, problems).size(), static_cast<std::size_t>(kMostArrivals));
  EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace h2station
