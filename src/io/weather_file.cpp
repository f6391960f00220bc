/*
 * Reads hourly ambient temperatures from CSV text into a vector whose index is the hour. The text
 * arrives piece by piece in a callback that shares the line count, the heading flag and the first
 * problem found. Each accepted line must carry exactly the next hour, so the vector's size serves
 * as the expected hour. A problem from a line or from the reading itself discards the whole
 * result.
 */
#include "io/weather_file.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "base/csv_record.h"
#include "base/number_text.h"
#include "base/text_input.h"
#include "parameters/parameter_table.h"
#include "station/demand_schedule.h"

namespace h2station {
namespace {

// True for an empty piece too: the span of blanks then ends at once on the terminating zero.
bool isBlank(const char* piece) {
  return piece[std::strspn(piece, " \t\r\n")] == '\0';
}

// The hours a run of the most days has, and one more for its last steps: no weather file needs more.
constexpr double kMostHours = kMostDays * kHoursPerDay + 1.0;

}  // namespace

std::optional<std::vector<double>> parseWeatherFile(std::string_view text, const std::string& fileName,
                                                    std::string& problem) {
  std::vector<double> ambient;
  problem.clear();
  long line = 0;
  // A piece without a final line feed leaves this false, so the next piece counts as the same line
  // and is not parsed.
  bool lineStarts = true;
  bool headingAllowed = true;
  const auto refuse = [&](const std::string& what) {
    problem = shownPath(fileName) + " line " + std::to_string(line) + ": " + what;
  };
  const ReadEnd end = forEachLinePiece(text, [&](const char* piece) {
    const bool firstPiece = lineStarts;
    if (lineStarts) ++line;
    lineStarts = std::string_view(piece).ends_with('\n');
    // After a problem the remaining pieces pass through here unread, which keeps the first
    // message. Blank lines are counted for the line number but do not use up the heading.
    if (!problem.empty() || !firstPiece || isBlank(piece)) return;
    double fields[2] = {0.0, 0.0};
    // A quoted line (a spreadsheet's export) is read as its fields unquoted.
    std::string unquoted;
    // `unquoted` is declared outside the block below because this view may point into it until the
    // scan is done.
    std::string_view scanned = piece;
    if (std::strchr(piece, '"') != nullptr) {
      std::string quoteProblem;
      std::string_view whole = piece;
      while (!whole.empty() && (whole.back() == '\n' || whole.back() == '\r')) whole.remove_suffix(1);
      std::optional<std::string> record = unquotedCsvLine(whole, quoteProblem);
      if (!record) return refuse(quoteProblem);
      unquoted = std::move(*record);
      scanned = unquoted;
    }
    const int numbers = scanNumberList(scanned, fields);
    const double hour = fields[0], celsius = fields[1];
    // Only the first line that is not blank may be a heading, and only if no number is read from
    // it.
    const bool heading = headingAllowed && numbers < 1;
    headingAllowed = false;
    if (heading) return;
    if (numbers != 2) return refuse("is not hour,ambient_c (a line such as 7,21.5 gives 21.5 °C in hour 7)");
    // With hours 0 to 2 stored this is 3: hour 2 is then repeated, 4 reports hour 3 as missing,
    // and 6 reports 3 to 5.
    const auto expected = static_cast<double>(ambient.size());
    // Negated comparisons, so that NaN is refused here and does not slip past the order tests
    // below.
    if (!(hour == std::trunc(hour)) || !(hour >= 0.0))
      return refuse("the hour " + numberInMessage(hour) +
                    " is not a whole number of hours from the run's start");
    if (hour < expected) return refuse("hour " + numberInMessage(hour) + " is repeated");
    if (hour > expected)
      return refuse("hour " + numberInMessage(expected) +
                    (hour > expected + 1.0 ? " to " + numberInMessage(hour - 1.0) + " are" : " is") +
                    " missing: the hours count from 0 at the run's start, one line each, in order");
    // The hour equals `expected` by now, so this also caps how far the vector can grow.
    if (hour >= kMostHours) return refuse("hour " + numberInMessage(hour) + " is beyond the longest run");
    if (!(celsius >= kLowestAmbient && celsius <= kHighestAmbient))
      return refuse("the ambient temperature of hour " + numberInMessage(hour) + " is " +
                    numberInMessage(celsius) + " °C; it must be a finite number from " +
                    numberInMessage(kLowestAmbient) + " to " + numberInMessage(kHighestAmbient) + " °C");
    ambient.push_back(celsius);
  });
  // A failed read is reported only when no line was refused before it.
  if (end != ReadEnd::complete && problem.empty()) problem = unreadableFileMessage(fileName, end);
  if (problem.empty() && ambient.empty())
    problem =
        shownPath(fileName) + " gives no hour: its lines are hour,ambient_c, from hour 0 at the run's start";
  if (!problem.empty()) return std::nullopt;
  return ambient;
}

}  // namespace h2station
