#include "io/demand_profile.h"

#include <cmath>
#include <cstdio>

#include "base/number_text.h"
#include "base/text_input.h"

namespace h2station {
std::optional<HourlyDemand> readDemandProfile(const std::string& fileName, std::string* problem) {
  std::string message;
  const FileHandle file = openInputFile(fileName, message);
  HourlyDemand demand{};
  if (file) {
    long line = 0;
    bool lineStarts = true;
    const ReadEnd end = forEachLinePiece(file.get(), [&](const char* piece) {
      if (lineStarts) ++line;
      lineStarts = std::string_view(piece).ends_with('\n');
      if (!message.empty()) return;
      // An hour, a comma right after it, and the kilograms.
      const std::string_view text(piece);
      const std::optional<NumberRead> hourRead = scanNumber(text);
      if (!hourRead || text.substr(hourRead->length, 1) != ",") return;
      const std::optional<NumberRead> kilogramsRead = scanNumber(text.substr(hourRead->length + 1));
      if (!kilogramsRead) return;
      const double hour = hourRead->value, kilograms = kilogramsRead->value;
      const double h = std::trunc(hour);
      if (!(h >= 0.0 && h < kHoursPerDay)) return;  // not an hour of the day
      if (!(kilograms >= 0.0 && std::isfinite(kilograms))) {
        message = shownPath(fileName) + " line " + std::to_string(line) + ": the demand of hour " +
                  std::to_string(static_cast<int>(h)) + " is " + numberInMessage(kilograms) +
                  " kg; it must be a finite number of at least 0.";
        return;
      }
      demand[static_cast<int>(h)] = kilograms;
    });
    if (end != ReadEnd::complete && message.empty()) message = unreadableFileMessage(fileName, end);
  }
  if (message.empty()) return demand;
  if (problem != nullptr) *problem = message;
  return std::nullopt;
}

}  // namespace h2station
