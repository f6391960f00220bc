// The checks of a whole station: the combinations that cannot run are errors, the odd but legal ones
// notes, each reported at the parameter it is about.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parameters/parameter_checks.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// Returns errors and notes together, in the order the checks produce them; callers filter by
// severity.
std::vector<ParameterFinding> findingsOf(const std::string& example,
                                         const testing::ParameterChanges& changes) {
  return checkParameterValues(testing::exampleValues(example, changes));
}

// Matches on position and severity only, so a finding of the other severity at the same parameter
// does not count.
bool hasFinding(const std::vector<ParameterFinding>& findings, int position, Severity severity) {
  return std::any_of(findings.begin(), findings.end(), [&](const ParameterFinding& f) {
    return f.position == position && f.severity == severity;
  });
}

// Guards the shipped examples against new checks: one that flags a deliberate layout, such as the
// booster station without HP banks, fails here even if it only adds a note.
TEST(ParameterChecks, EveryExampleHasNeitherErrorsNorNotes) {
  for (const char* example :
       {"bank-only", "gh2-delivery", "lh2-pump", "trailer-swap", "pipeline", "onsite-production",
        "booster-compressor", "booster-lh2-pump", "trailer-groups", "booster-trailer-groups"}) {
    const std::vector<ParameterFinding> findings = findingsOf(example, {});
    EXPECT_TRUE(findings.empty()) << example << ": " << (findings.empty() ? "" : findings[0].message);
  }
}

TEST(ParameterChecks, CombinationsThatCannotRunAreErrorsAndOddOnesNotes) {
  // These are positions in the parameter table, compared with the position each finding carries.
  // Inserting or moving a table row shifts them, and they must then be updated by hand.
  constexpr int kSwapClass = 1, kSwapBankCount = 20, kHpCount = 29, kMpCount = 33, kMpPressure = 36,
                kLpCount = 37, kLpPressure = 40, kLh2TankCount = 41;
  // Many cases come in pairs, one where the rule fires and one where a small change must silence
  // it. Zero banks per trailer is an error for trailer groups, but not once the LP class has no
  // banks either, because the class is then the parameter to blame. Zero LH2 tanks is an error at
  // a pump flow of 30 kg/h, or at 12 kg/h from the second flow alone, but not when both flows are
  // 0.
  const struct {
    const char* name;
    const char* example;
    testing::ParameterChanges changes;
    // The parameter the finding is reported at, which need not be the one changed: setting
    // banks.lp.count to 0 in the trailer-swap example is reported at the swap class.
    int position;
    Severity severity;
    // False demands that no finding of this severity exists at the position; the message phrase is
    // then never compared.
    bool found;
    const char* says;  // part of the message
  } cases[] = {
      {"trailer swap from a class without banks",
       "trailer-swap",
       {{"banks.lp.count", 0}},
       kSwapClass,
       Severity::error,
       true,
       "LP class, which has no banks"},
      {"trailer swap from another class with banks",
       "trailer-swap",
       {{"swap.bank_class", 2}},
       kSwapClass,
       Severity::error,
       false,
       ""},
      {"trailer groups without a bank per trailer",
       "trailer-groups",
       {{"swap.bank_count", 0}},
       kSwapBankCount,
       Severity::error,
       true,
       "at least one bank per trailer"},
      {"trailer groups of a class without banks: the class is the problem",
       "trailer-groups",
       {{"swap.bank_count", 0}, {"banks.lp.count", 0}},
       kSwapBankCount,
       Severity::error,
       false,
       ""},
      {"in-place swaps need no bank per trailer",
       "trailer-swap",
       {{"swap.bank_count", 0}},
       kSwapBankCount,
       Severity::error,
       false,
       ""},
      {"swap settings of a station without trailer swap",
       "bank-only",
       {{"swap.bank_class", 2}, {"banks.mp.count", 0}, {"swap.form", 0}, {"swap.bank_count", 0}},
       kSwapClass,
       Severity::error,
       false,
       ""},
      {"an LH2 pump without LH2 tanks",
       "lh2-pump",
       {{"lh2.tank_count", 0}},
       kLh2TankCount,
       Severity::error,
       true,
       "30 kg/h"},
      {"the second LH2 flow without LH2 tanks",
       "lh2-pump",
       {{"lh2.tank_count", 0}, {"lh2.pump_flow_kg_per_h", 0}, {"lh2.second_pump_flow_kg_per_h", 12}},
       kLh2TankCount,
       Severity::error,
       true,
       "12 kg/h"},
      {"no LH2 tank and no pump flow",
       "lh2-pump",
       {{"lh2.tank_count", 0}, {"lh2.pump_flow_kg_per_h", 0}, {"lh2.second_pump_flow_kg_per_h", 0}},
       kLh2TankCount,
       Severity::error,
       false,
       ""},
      {"LH2 settings of a station without LH2",
       "bank-only",
       {{"lh2.tank_count", 0}},
       kLh2TankCount,
       Severity::error,
       false,
       ""},
      {"MP banks above the HP banks",
       "bank-only",
       {{"banks.mp.pressure_mpa", 95}},
       kMpPressure,
       Severity::note,
       true,
       "above the 90 MPa of the HP banks"},
      {"LP banks above the HP banks, no MP bank",
       "bank-only",
       {{"banks.mp.count", 0}, {"banks.lp.pressure_mpa", 95}},
       kLpPressure,
       Severity::note,
       true,
       "above the 90 MPa of the HP banks"},
      {"no MP bank", "bank-only", {{"banks.mp.count", 0}}, kMpCount, Severity::note, true, "no MP banks"},
      {"no HP bank", "bank-only", {{"banks.hp.count", 0}}, kHpCount, Severity::note, true, "no HP banks"},
      {"no HP bank in a booster station, as designed",
       "booster-compressor",
       {},
       kHpCount,
       Severity::note,
       false,
       ""},
      {"no LP bank in a booster station",
       "booster-compressor",
       {{"banks.lp.count", 0}},
       kLpCount,
       Severity::note,
       true,
       "no LP banks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ParameterFinding> findings = findingsOf(c.example, c.changes);
    // Only the named position and severity are judged. A case may cause findings elsewhere without
    // failing, which matters for changes that break more than one rule at once.
    EXPECT_EQ(hasFinding(findings, c.position, c.severity), c.found);
    // Presence is already settled above, so this loop only checks wording. Every match must
    // contain the phrase, so a second, differently worded finding at the same position and
    // severity would fail the case.
    for (const ParameterFinding& f : findings) {
      if (f.position == c.position && f.severity == c.severity) {
        EXPECT_NE(f.message.find(c.says), std::string::npos) << f.message;
      }
    }
  }
}

}  // namespace
}  // namespace h2station
