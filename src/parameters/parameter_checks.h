// The checks of a whole station before its day runs: every relevant value in its range, and the
// combinations that cannot run. Both the positional parameter file and the station file are checked
// here, from the same table, so both forms refuse the same stations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "parameters/parameter_table.h"

namespace h2station {

enum class Severity {
  error,  // the day cannot run, or would be meaningless
  note,   // odd but legal: the day runs
};

struct ParameterFinding {
  int position;  // the parameter the finding is about
  Severity severity;
  std::string message;  // what is wrong, without the parameter's name or place
};

// True when the parameter matters for this station (its supply, its banks, its compressors).
bool isRelevant(const ParameterInfo& info, const ParameterValues& values);

// Every finding about a complete station: the values outside their range, in table order; then the
// combinations that cannot run (a trailer-swap class without banks, trailer groups without a bank per
// trailer, an LH2 pump flow without an LH2 tank, a volume scale that takes a bank beyond the volumes a
// bank may have, a daily demand together with a demand scale) and, as notes, the odd but legal ones (a
// class without banks, a lower class at a higher pressure than the class above it).
std::vector<ParameterFinding> checkParameterValues(const ParameterValues& values);

// The stored counts that size a day's memory and work (the banks of each class, the dispensers and,
// for a trailer-swap station, the swaps) against the bounds of the table, checked again as a day is
// set up so that no caller can size a day beyond them. The one-line message of the first count beyond
// its bound.
std::optional<std::string> checkSizingCounts(const StationParameters& parameters);

}  // namespace h2station
