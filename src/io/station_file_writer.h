// Writing a station file: the 67 values of a station as TOML, in sections, each key with a comment
// that says what it means and in which unit. Also the text of single values, shared with the listing
// of `h2station check`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/parameter_table.h"

namespace h2station {

// The sections of the station file in the order in which a station is written and listed: the supply
// and its sections, the banks by class, the compressors, the dispensers and the fill, the vehicle, the
// demand and the day. The top level is the empty name.
struct StationSection {
  std::string_view name;   // e.g. "banks.hp"
  std::string_view title;  // what the section describes
};
const std::vector<StationSection>& stationSections();

// The section of a key ("banks.hp" of "banks.hp.count", "" of "supply") and its name within it.
std::string_view sectionOfKey(std::string_view key);
std::string_view nameInSection(std::string_view key);

// The parameter positions in the order of the sections, in table order within each.
std::vector<int> positionsInSectionOrder();

// The shortest text of a number that TOML reads back as the same double (nan and inf included; an
// integral value is written as an integer when it is exactly one).
std::string numberText(double value);

// The TOML text of a parameter's value (file units, codes as numbers): a word in quotes, true/false,
// a whole number or a number. Nothing when the station file cannot express the value, with `problem`
// saying why (e.g. a flag of 2, a code that names nothing).
std::optional<std::string> valueText(const ParameterInfo& info, double value, std::string* problem = nullptr);

// A unit as shown beside a value: empty for codes, flags and counts.
std::string_view shownUnit(const ParameterInfo& info);

struct StationFileText {
  std::string text;                   // the whole file, when every value could be written
  std::vector<std::string> problems;  // "parameter N (key): why", one for each value that could not
};

// The station file of a complete positional station (67 values). The keys of the station file alone
// are not written (their defaults give the same day) but named in comments. `demandFile` (may be empty)
// is written as demand.file; `origin` names what the station was converted from, for the opening
// comment.
StationFileText stationFileText(const ParameterValues& values, const std::string& demandFile,
                                const std::string& origin);

}  // namespace h2station
