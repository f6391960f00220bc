// The demand profile file: the station's demand for each hour of the day.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/input_file.h"
#include "station/demand_schedule.h"

namespace h2station {

inline constexpr InputLimit kDemandProfileInput{"a demand profile", 16 * kMebibyte};

// Skipped lines whose numbers a note names; the rest are counted.
inline constexpr int kNamedSkippedLines = 10;

// A profile as read, with the lines that gave nothing.
struct DemandProfile {
  HourlyDemand demand{};
  long usedLines = 0;  // lines hour,kg with an hour of the day
  // Lines that are neither such a line, nor blank, nor a heading (a first line that does not start
  // with a number): text that is not hour,kg, or an hour outside 0..23.
  long skippedLines = 0;
  std::array<long, kNamedSkippedLines> firstSkipped{};  // their numbers, from 1
};

// Reads the text of a demand profile `fileName`: each line "hour,kg" that parses sets that hour's
// station demand (a later line of an hour replaces an earlier one); other lines and hours outside
// 0..23 are skipped and counted. Returns nothing, with the one-line message in `problem`, when a
// demand is not a finite number of at least 0 kg (or the text has too many lines).
std::optional<DemandProfile> parseDemandProfile(std::string_view text, const std::string& fileName,
                                                std::string& problem);

// Reads the profile file `fileName` (see parseDemandProfile); nothing, with the one-line message in
// `problem`, when it cannot be read (see readInputFile) or is refused.
std::optional<DemandProfile> readDemandProfileFile(const std::string& fileName, std::string& problem);

// The demand of the profile file `fileName` alone (as readDemandProfileFile, the message in `problem`
// if given).
std::optional<HourlyDemand> readDemandProfile(const std::string& fileName, std::string* problem = nullptr);

// "lines 3, 8 and 9 are not hour,kg ..." of a profile with skipped lines, after its file name; empty
// when none was skipped.
std::string skippedLinesText(const DemandProfile& profile);

}  // namespace h2station
