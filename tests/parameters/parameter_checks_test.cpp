// The checks of a whole station against the parameter table: the ranges of relevant values, and the
// bounds of the counts that size a day.
#include "parameters/parameter_checks.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "io/parameter_file.h"
#include "parameters/parameter_table.h"
#include "parameters/station_parameters.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// The example station's values with some replaced.
ParameterValues exampleValues(const std::string& example, const testing::ParameterChanges& changes) {
  // Values take the real route through a written station file and its loader, so the cases also
  // depend on the file format carrying numbers such as 1e10, inf and nan. The directory stays in
  // scope until the file has been read.
  const testing::ScratchDirectory directory;
  ParameterValues values;
  const std::optional<std::string> problem =
      loadParameterValues(directory.write("station.txt", testing::exampleText(example, changes)), values);
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value. After a failed load the test carries on with whatever values were filled in.
  EXPECT_EQ(problem, std::nullopt);
  return values;
}

// Puts the table key in front of each message and drops the notes, so a case that expects an empty
// list may still have notes.
std::vector<std::string> errorsOf(const ParameterValues& values) {
  std::vector<std::string> errors;
  for (const ParameterFinding& f : checkParameterValues(values))
    if (f.severity == Severity::error)
      errors.push_back(std::string(kParameterTable[f.position].key) + " " + f.message);
  return errors;
}

// Each case compares the whole list of errors, so an extra error fails it as surely as a missing
// one.
TEST(CheckParameterValues, RefusesValuesThatMakeTheDayMeaninglessAndKeepsOddDefinedOnes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The cases pin both sides of a bound, 250 banks passing and 251 not, and whether the bound
  // itself is allowed: "at least" includes it, "above 0" does not. Relevance comes first: a volume
  // of 0 is an error only while the class has banks, and a huge swap count only at a trailer-swap
  // station. The precooling limits of -73.15 and 226.85 °C are 200 K and 500 K.
  const struct {
    const char* example;
    testing::ParameterChanges changes;
    std::vector<std::string> errors;
  } cases[] = {
      {"bank-only", {}, {}},
      {"trailer-swap", {}, {}},
      {"bank-only",
       {{"banks.hp.count", 2147483647}},
       {"banks.hp.count is 2147483647; it must be at least 0 and at most 250"}},
      {"bank-only",
       {{"banks.mp.count", 1e10}},
       {"banks.mp.count is 1e+10; it must be at least 0 and at most 250"}},
      {"bank-only",
       {{"banks.lp.count", 251}},
       {"banks.lp.count is 251; it must be at least 0 and at most 250"}},
      {"bank-only", {{"banks.lp.count", 250}}, {}},
      {"bank-only",
       {{"dispensers.count", 101}},
       {"dispensers.count is 101; it must be at least 1 and at most 100"}},
      {"trailer-swap",
       {{"swap.max_swaps", 1e9}},
       {"swap.max_swaps is 1000000000; it must be at least 0 and at most 1000"}},
      {"bank-only", {{"swap.max_swaps", 1e9}}, {}},  // not a trailer-swap station: never used
      {"bank-only",
       {{"banks.hp.volume_m3", 0}},
       {"banks.hp.volume_m3 is 0 m³; it must be at least 0.01 and at most 10000"}},
      {"bank-only", {{"banks.hp.volume_m3", 0}, {"banks.hp.count", 0}}, {}},  // a class without banks
      {"bank-only",
       {{"banks.mp.pressure_mpa", -1}},
       {"banks.mp.pressure_mpa is -1 MPa; it must be above 0 and at most 100"}},
      {"bank-only", {{"banks.mp.pressure_mpa", inf}}, {"banks.mp.pressure_mpa is not a finite number"}},
      {"bank-only", {{"day.ambient_c", nan}}, {"day.ambient_c is not a finite number"}},
      {"bank-only",
       {{"day.ambient_c", -273.15}},
       {"day.ambient_c is -273.15 °C; it must be at least -60 and at most 60"}},
      {"bank-only",
       {{"fill.precool_c", -300}},
       {"fill.precool_c is -300 °C; it must be at least -73.15 and at most 226.85"}},
      {"bank-only", {{"fill.ramp_rate_mpa_per_min", 0}}, {}},  // dispenses nothing, but a defined day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.example + ::testing::PrintToString(c.changes));
    EXPECT_EQ(errorsOf(exampleValues(c.example, c.changes)), c.errors);
  }
}

// An infinite count is refused, and the notes do not take it for a class without banks.
TEST(CheckParameterValues, AnInfiniteBankCountIsRefusedAndNotNotedAsNoBanks) {
  // Infinity has no integer value, so a check that converted the count before testing that it is
  // finite could mistake it for no banks and add a misleading note.
  const ParameterValues values =
      exampleValues("bank-only", {{"banks.hp.count", std::numeric_limits<double>::infinity()}});
  EXPECT_EQ(errorsOf(values), std::vector<std::string>{"banks.hp.count is not a finite number"});
  for (const ParameterFinding& f : checkParameterValues(values))
    EXPECT_FALSE(f.severity == Severity::note && kParameterTable[f.position].key == "banks.hp.count")
        << f.message;
}

// Works on stored station parameters instead of file values, without running checkParameterValues
// first. A count too large for an int has been capped by then: 1e10 is reported as 2147483647,
// where the table check above reports 1e+10. The swap count is judged only once supply is 3; the
// same number passes in the unchanged example.
TEST(CheckSizingCounts, RefusesAStoredCountBeyondItsBoundWhateverTheCaller) {
  const struct {
    testing::ParameterChanges changes;
    // Holds at most one message, so each case breaks a single bound; nullopt means that the counts
    // are accepted.
    std::optional<std::string> problem;
  } cases[] = {
      {{}, std::nullopt},
      {{{"banks.lp.count", 250}}, std::nullopt},
      {{{"banks.lp.count", 2147483647}},
       "banks.lp.count (parameter 37) is 2147483647; it must be at most 250."},
      {{{"banks.hp.count", 1e10}}, "banks.hp.count (parameter 29) is 2147483647; it must be at most 250."},
      {{{"dispensers.count", 101}}, "dispensers.count (parameter 63) is 101; it must be at most 100."},
      {{{"swap.max_swaps", 2147483647}}, std::nullopt},  // the example is not a trailer-swap station
      {{{"supply", 3}, {"swap.max_swaps", 2147483647}},
       "swap.max_swaps (parameter 19) is 2147483647; it must be at most 1000."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.changes));
    EXPECT_EQ(checkSizingCounts(testing::bankOnlyParametersWith(c.changes)), c.problem);
  }
}

}  // namespace
}  // namespace h2station
