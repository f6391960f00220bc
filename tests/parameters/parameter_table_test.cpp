// The parameter table itself: one entry a key, the positional parameters first and the keys of the
// station file alone after them, and defaults that the checks accept and that the station's record
// starts from, so that the positional form, which never sets those keys, runs as before.
#include "parameters/parameter_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>

#include "parameters/parameter_checks.h"
#include "parameters/station_parameters.h"

namespace h2station {
namespace {

std::uint64_t bitsOf(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

TEST(ParameterTable, NamesEveryKeyOnceWithThePositionalParametersFirst) {
  std::set<std::string_view> keys;
  for (const ParameterInfo& info : kParameterTable) {
    EXPECT_TRUE(keys.insert(info.key).second) << info.key << " is in the table twice";
    EXPECT_EQ(hasFilePosition(info), info.position < kParameterCount) << info.key;
    EXPECT_EQ(findParameter(info.key), &info) << info.key;
  }
  EXPECT_EQ(kParameterCount, 67);
  EXPECT_GT(kParameterTableSize, kParameterCount);
}

TEST(ParameterTable, DefaultsLieInTheirRangesAndOnlyOptionalKeysHaveNone) {
  for (const ParameterInfo& info : kParameterTable) {
    SCOPED_TRACE(info.key);
    if (info.byDefault) {
      EXPECT_TRUE(inRange(info, *info.byDefault)) << *info.byDefault;
    }
    // A key of the station file alone is never required: the positional form cannot give it.
    if (!hasFilePosition(info)) {
      EXPECT_TRUE(info.byDefault.has_value() || info.relevance == Relevance::whenGiven);
    }
    if (info.relevance == Relevance::whenGiven) {
      EXPECT_FALSE(info.byDefault.has_value());
    }
  }
}

// The record of a station that no key has touched holds the defaults of the keys of the station file
// alone, as applying each default stores it; and a table of no values holds them in file units.
TEST(ParameterTable, TheStationRecordStartsAtTheDefaultsOfTheKeysOfTheStationFileAlone) {
  const StationParameters untouched;
  const ParameterValues none;
  EXPECT_EQ(none.count, 0);
  for (const ParameterInfo& info : kParameterTable) {
    // The positional form starts full; the station file's default start is periodic.
    if (hasFilePosition(info) || info.key == kDayStartKey) continue;
    SCOPED_TRACE(info.key);
    const double fileValue = info.byDefault.value_or(kNotGiven);
    StationParameters applied;
    applyParameter(applied, info.position, fileValue);
    EXPECT_EQ(bitsOf(storedValue(untouched, info)), bitsOf(storedValue(applied, info)));
    EXPECT_EQ(bitsOf(none.values[info.position]), bitsOf(fileValue));
  }
}

// An optional key not given is neither checked nor required; given, it is checked like any other.
TEST(ParameterTable, AnOptionalKeyIsCheckedOnlyWhenGiven) {
  const ParameterInfo& daily = parameterOfKey("demand.daily_kg");
  ParameterValues values;
  EXPECT_TRUE(isNotGiven(daily, values.values[daily.position]));
  EXPECT_FALSE(isRelevant(daily, values));
  for (const ParameterFinding& finding : checkParameterValues(values))
    EXPECT_NE(finding.position, daily.position) << finding.message;

  values.values[daily.position] = -1.0;
  EXPECT_TRUE(isRelevant(daily, values));
  bool refused = false;
  for (const ParameterFinding& finding : checkParameterValues(values))
    refused = refused || (finding.position == daily.position && finding.severity == Severity::error);
  EXPECT_TRUE(refused);

  StationParameters stored;
  applyParameter(stored, daily.position, 600.0);
  EXPECT_EQ(stored.dailyDemand, 600.0);
  applyParameter(stored, daily.position, kNotGiven);
  EXPECT_FALSE(stored.dailyDemand.has_value());
}

}  // namespace
}  // namespace h2station
