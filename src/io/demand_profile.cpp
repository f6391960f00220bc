/*
 * Reads the kilograms demanded in each hour, either for one day or for the numbered days of a run.
 * Both public parse functions share parseProfile, which takes the text piece by piece and stores
 * each value under its hour. Lines of another form are skipped and counted, whereas a negative or
 * non-finite demand fails the whole profile. The file readers put the reading of the file in front
 * of the hourly form, and skippedLinesText words the count for a message.
 */
#include "io/demand_profile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "base/csv_record.h"
#include "base/number_text.h"
#include "base/text_input.h"
#include "parameters/parameter_table.h"

namespace h2station {
namespace {

bool isBlank(const char* piece) {
  return piece[std::strspn(piece, " \t\r\n")] == '\0';
}

// The lines hour,kg (or, by day, day,hour,kg) of a profile.
std::optional<DemandProfile> parseProfile(std::string_view text, const std::string& fileName, bool byDay,
                                          std::string& problem) {
  DemandProfile profile;
  profile.byDay = byDay;
  // The text doubles as the stop flag of the callback below: anything left in it by the caller
  // would make every piece be ignored.
  problem.clear();
  long line = 0;
  bool lineStarts = true;
  bool headingAllowed = true;  // until the first line that is not blank
  long lastSkipped = 0;        // a line of several pieces is skipped once
  const ReadEnd end = forEachLinePiece(text, [&](const char* piece) {
    // A long line can arrive in several pieces, and only a piece ending in a line break finishes
    // it. Counting at the first piece keeps `line` equal to the line number in the file.
    const bool firstPiece = lineStarts;
    if (lineStarts) ++line;
    lineStarts = std::string_view(piece).ends_with('\n');
    if (!problem.empty() || isBlank(piece)) return;
    // The day (of a profile by day), the hour and the kilograms, a comma right after each but the last.
    double fields[3] = {1.0, 0.0, 0.0};  // a profile of hours gives day 1
    std::span<double> wanted(fields);
    // The view now covers fields[1] and fields[2], so the hour and the kilograms land in the same
    // places in both forms.
    if (!byDay) wanted = wanted.last(2);
    // A quoted line (a spreadsheet's export) is read as its fields unquoted.
    std::string unquoted;
    std::string_view scanned = piece;
    if (firstPiece && std::strchr(piece, '"') != nullptr) {
      std::string quoteProblem;
      std::string_view whole = piece;
      while (!whole.empty() && (whole.back() == '\n' || whole.back() == '\r')) whole.remove_suffix(1);
      // If the quotes cannot be resolved, `scanned` stays on the raw piece, which is then judged
      // like any other line.
      if (std::optional<std::string> record = unquotedCsvLine(whole, quoteProblem)) {
        unquoted = std::move(*record);
        scanned = unquoted;
      }
    }
    const int read = scanNumberList(scanned, wanted);
    // By day, three numbers read give 2 here, the day alone gives 0 and none gives -1.
    const int numbers = byDay ? read - 1 : read;  // of the hour and the kilograms
    const double day = fields[0], hour = fields[1], kilograms = fields[2];
    // A first line with content but no readable hour passes as a heading and is not counted as
    // skipped.
    const bool heading = headingAllowed && firstPiece && numbers < 1;
    headingAllowed = false;
    // Fractions are dropped, so hour 23.9 counts as 23 while 24 is out of range. The range test
    // comes before the casts to int, and its negated form keeps NaN from reaching them.
    const double d = std::trunc(day);
    const double h = std::trunc(hour);
    // Not a line of an hour of the day (of a day of a run).
    if (numbers != 2 || !(h >= 0.0 && h < kHoursPerDay) || !(d >= 1.0 && d <= kMostDays)) {
      if (heading || lastSkipped == line) return;
      // Only the first kNamedSkippedLines line numbers are kept, which bounds the array index; the
      // count itself goes on.
      if (profile.skippedLines < kNamedSkippedLines) profile.firstSkipped[profile.skippedLines] = line;
      ++profile.skippedLines;
      lastSkipped = line;
      return;
    }
    const std::string dayText = byDay ? "day " + std::to_string(static_cast<int>(d)) + ", " : "";
    if (!(kilograms >= 0.0 && std::isfinite(kilograms))) {
      problem = shownPath(fileName) + " line " + std::to_string(line) + ": the demand of " + dayText +
                "hour " + std::to_string(static_cast<int>(h)) + " is " + numberInMessage(kilograms) +
                " kg; it must be a finite number of at least 0.";
      return;
    }
    if (byDay) {
      const auto index = static_cast<std::size_t>(d) - 1;
      // Day 3 has index 2 and grows the list to three entries; days that no line names stay as
      // HourlyDemand{}. If an hour is given twice, the later line replaces the earlier one.
      if (profile.days.size() <= index) profile.days.resize(index + 1, HourlyDemand{});
      profile.days[index][static_cast<int>(h)] = kilograms;
    } else {
      profile.demand[static_cast<int>(h)] = kilograms;
    }
    ++profile.usedLines;
  });
  // A bad demand found before the reading broke off keeps its own, more precise message.
  if (end != ReadEnd::complete && problem.empty()) problem = unreadableFileMessage(fileName, end);
  if (!problem.empty()) return std::nullopt;
  // A profile by day also offers its first day as `demand`, for callers that use a single day.
  if (!profile.days.empty()) profile.demand = profile.days.front();
  return profile;
}

}  // namespace

std::optional<DemandProfile> parseDemandProfile(std::string_view text, const std::string& fileName,
                                                std::string& problem) {
  return parseProfile(text, fileName, false, problem);
}

std::optional<DemandProfile> parseDayDemandProfile(std::string_view text, const std::string& fileName,
                                                   std::string& problem) {
  return parseProfile(text, fileName, true, problem);
}

// Compares the first piece that has content, lowercased and without blanks and quotes, so `"Day",
// Hour, kg` is compared as `day,hour,kg`.
bool hasDayColumn(std::string_view text) {
  std::string first;
  forEachLinePiece(text, [&](const char* piece) {
    if (!first.empty()) return;
    // The cast to unsigned char is required: tolower is undefined for negative values, which char
    // can take for bytes outside ASCII.
    for (const char* c = piece; *c != '\0'; ++c)
      if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n' && *c != '"')
        first += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (first.empty()) return;
  });
  return first == kDayProfileHeading;
}

std::optional<DemandProfile> readDemandProfileFile(const std::string& fileName, std::string& problem) {
  InputProblem unreadable;
  const std::optional<std::string> text = readInputFile(fileName, kDemandProfileInput, unreadable);
  if (text) return parseDemandProfile(*text, fileName, problem);
  problem = inputProblemLine(fileName, unreadable);
  return std::nullopt;
}

// Hands on the hourly values alone, so the caller does not learn of skipped lines; `problem` may
// be null.
std::optional<HourlyDemand> readDemandProfile(const std::string& fileName, std::string* problem) {
  std::string message;
  const std::optional<DemandProfile> profile = readDemandProfileFile(fileName, message);
  if (profile) return profile->demand;
  if (problem != nullptr) *problem = message;
  return std::nullopt;
}

std::string skippedLinesText(const DemandProfile& profile) {
  if (profile.skippedLines == 0) return {};
  const long named = std::min<long>(profile.skippedLines, kNamedSkippedLines);
  std::string text = profile.skippedLines == 1 ? "line " : "lines ";
  for (long i = 0; i < named; ++i) {
    if (i > 0) text += i + 1 == named && named == profile.skippedLines ? " and " : ", ";
    text += std::to_string(profile.firstSkipped[i]);
  }
  if (profile.skippedLines > named) text += " and " + std::to_string(profile.skippedLines - named) + " more";
  const std::string what = profile.byDay ? " not day,hour,kg with a day from 1 to " +
                                               std::to_string(kMostDays) + " and an hour from 0 to 23"
                                         : " not hour,kg with an hour from 0 to 23";
  return text + (profile.skippedLines == 1 ? " is" : " are") + what;
}

}  // namespace h2station
