// The demand profile file: the station's demand for each hour of the day, or (a station file's profile
// headed day,hour,kg) for each hour of each day of a run.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_file.h"
#include "station/demand_schedule.h"

namespace h2station {

inline constexpr InputLimit kDemandProfileInput{"a demand profile", 16 * kMebibyte};

// Skipped lines whose numbers a note names; the rest are counted.
inline constexpr int kNamedSkippedLines = 10;

// The heading of a profile with a day column; its lines are day,hour,kg with days from 1.
inline constexpr const char* kDayProfileHeading = "day,hour,kg";

// A profile as read, with the lines that gave nothing.
struct DemandProfile {
  HourlyDemand demand{};           // a profile of one day; of one by day, its first day
  std::vector<HourlyDemand> days;  // a profile by day: days 1 to the last it gives (a day without lines: 0)
  bool byDay = false;              // its lines are day,hour,kg
  long usedLines = 0;              // lines hour,kg with an hour of the day (day,hour,kg with a day of a run)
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

// True when the text's first line that is not blank is the heading day,hour,kg (spaces, quotes and case
// aside).
bool hasDayColumn(std::string_view text);

// Reads the text of a profile with a day column (see hasDayColumn) as parseDemandProfile reads one of
// hours: each line "day,hour,kg" with a day from 1 to kMostDays and an hour of the day sets that hour
// of that day; other lines are skipped and counted.
std::optional<DemandProfile> parseDayDemandProfile(std::string_view text, const std::string& fileName,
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
