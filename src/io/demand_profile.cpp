#include "io/demand_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/number_text.h"
#include "base/text_input.h"

namespace h2station {
namespace {

bool isBlank(const char* piece) {
  return piece[std::strspn(piece, " \t\r\n")] == '\0';
}

}  // namespace

std::optional<DemandProfile> parseDemandProfile(std::string_view text, const std::string& fileName,
                                                std::string& problem) {
  DemandProfile profile;
  problem.clear();
  long line = 0;
  bool lineStarts = true;
  bool headingAllowed = true;  // until the first line that is not blank
  long lastSkipped = 0;        // a line of several pieces is skipped once
  const ReadEnd end = forEachLinePiece(text, [&](const char* piece) {
    const bool firstPiece = lineStarts;
    if (lineStarts) ++line;
    lineStarts = std::string_view(piece).ends_with('\n');
    if (!problem.empty() || isBlank(piece)) return;
    // An hour, a comma right after it, and the kilograms.
    const std::string_view text(piece);
    double hour = 0.0, kilograms = 0.0;
    int numbers = 0;
    if (const std::optional<NumberRead> hourRead = scanNumber(text)) {
      hour = hourRead->value;
      numbers = 1;
      if (text.substr(hourRead->length, 1) == ",")
        if (const std::optional<NumberRead> kilogramsRead = scanNumber(text.substr(hourRead->length + 1))) {
          kilograms = kilogramsRead->value;
          numbers = 2;
        }
    }
    const bool heading = headingAllowed && firstPiece && numbers < 1;
    headingAllowed = false;
    const double h = std::trunc(hour);
    if (numbers != 2 || !(h >= 0.0 && h < kHoursPerDay)) {  // not an hour of the day
      if (heading || lastSkipped == line) return;
      if (profile.skippedLines < kNamedSkippedLines) profile.firstSkipped[profile.skippedLines] = line;
      ++profile.skippedLines;
      lastSkipped = line;
      return;
    }
    if (!(kilograms >= 0.0 && std::isfinite(kilograms))) {
      problem = shownPath(fileName) + " line " + std::to_string(line) + ": the demand of hour " +
                std::to_string(static_cast<int>(h)) + " is " + numberInMessage(kilograms) +
                " kg; it must be a finite number of at least 0.";
      return;
    }
    profile.demand[static_cast<int>(h)] = kilograms;
    ++profile.usedLines;
  });
  if (end != ReadEnd::complete && problem.empty()) problem = unreadableFileMessage(fileName, end);
  if (!problem.empty()) return std::nullopt;
  return profile;
}

std::optional<DemandProfile> readDemandProfileFile(const std::string& fileName, std::string& problem) {
  InputProblem unreadable;
  const std::optional<std::string> text = readInputFile(fileName, kDemandProfileInput, unreadable);
  if (text) return parseDemandProfile(*text, fileName, problem);
  problem = inputProblemLine(fileName, unreadable);
  return std::nullopt;
}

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
  return text + (profile.skippedLines == 1 ? " is" : " are") + " not hour,kg with an hour from 0 to 23";
}

}  // namespace h2station
