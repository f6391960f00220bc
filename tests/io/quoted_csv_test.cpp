// RFC 4180 quoting in every CSV reader: a file whose fields are quoted (as spreadsheets export them),
// with quoted headers and doubled quotes, reads as the same file unquoted; a quote left open is one
// clear problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/csv_record.h"
#include "io/arrival_file.h"
#include "io/demand_profile.h"
#include "io/weather_file.h"

namespace h2station {
namespace {

TEST(CsvRecord, SplitsQuotedFieldsWithCommasAndDoubledQuotes) {
  const struct {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {" a , b ", {"a", "b"}},
      {"\"a\",\"b\"", {"a", "b"}},
      {"\"6,5\",2", {"6,5", "2"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"\",,\"\"", {"", "", ""}},
      {" \"a\" ,b", {"a", "b"}},
      {"a,", {"a", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string problem;
    const auto fields = csvFields(c.line, problem);
    ASSERT_TRUE(fields.has_value()) << problem;
    EXPECT_EQ(*fields, c.fields);
  }
  for (const char* broken : {"\"open", "a,\"b", "\"a\"b,c"}) {
    SCOPED_TRACE(broken);
    std::string problem;
    EXPECT_FALSE(csvFields(broken, problem).has_value());
    EXPECT_FALSE(problem.empty());
  }
}

TEST(QuotedCsv, EveryReaderReadsAQuotedFileAsTheSameFileUnquoted) {
  // Arrivals: a quoted header and quoted fields.
  std::vector<ArrivalFileProblem> problems;
  const std::vector<ArrivalLine> quoted = parseArrivalList(
      "\"arrival_s\",\"tank_class\",\"arrival_pressure_mpa\"\n\"600\",\"H35\",\"2\"\n", 1, problems);
  ASSERT_TRUE(problems.empty()) << problems[0].message;
  ASSERT_EQ(quoted.size(), 1u);
  const std::vector<ArrivalLine> plain =
      parseArrivalList("arrival_s,tank_class,arrival_pressure_mpa\n600,H35,2\n", 1, problems);
  EXPECT_EQ(quoted[0].time, plain[0].time);
  EXPECT_EQ(quoted[0].tankClass, plain[0].tankClass);
  EXPECT_EQ(quoted[0].arrivalPressure, plain[0].arrivalPressure);

  // A demand profile and a weather file.
  std::string problem;
  const auto profile = parseDemandProfile("\"hour\",\"kg\"\n\"7\",\"21.5\"\n", "demand.csv", problem);
  ASSERT_TRUE(profile.has_value()) << problem;
  EXPECT_EQ(profile->demand[7], 21.5);
  EXPECT_EQ(profile->skippedLines, 0);
  EXPECT_TRUE(hasDayColumn("\"day\",\"hour\",\"kg\"\n\"1\",\"7\",\"2\"\n"));
  const auto weather = parseWeatherFile("\"hour\",\"ambient_c\"\n\"0\",\"-5.5\"\n", "weather.csv", problem);
  ASSERT_TRUE(weather.has_value()) << problem;
  EXPECT_EQ(*weather, std::vector<double>{-5.5});

  // A quote left open names its line and column.
  EXPECT_FALSE(parseWeatherFile("hour,ambient_c\n\"0,-5.5\n", "weather.csv", problem).has_value());
  EXPECT_EQ(problem, "weather.csv line 2: the quote opened at column 1 is not closed on the line");
  parseArrivalList("arrival_s\n\"600\n", 1, problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 2);
}

}  // namespace
}  // namespace h2station
