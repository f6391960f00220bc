/*
 * Writes a running simulation's progress to a stream, either as a block of totals or as a single
 * line. Both forms read the station's state at each progress point, ask whether the stream is a
 * terminal before sending control sequences, and flush so that the text appears at once.
 */
#include "observers/console.h"

#include <unistd.h>

#include "base/fixed_text.h"
#include "base/units.h"
#include "station/station.h"
#include "storage/supplies.h"

namespace h2station {
namespace {

constexpr const char* kDisplayRule = "======================================================\n";

}  // namespace

bool ProgressDisplay::progressPoint(const Station& station) {
  std::FILE* out = out_;
  // Clearing the screen is a terminal control sequence, written only to a terminal.
  if (isatty(fileno(out))) std::fputs("\x1b[2J\x1b[H", out);
  const StationState& s = station.state;
  std::fputs(kDisplayRule, out);
  std::fprintf(out, "  Progress: %s %s  (%s hr / 24 hr)\n",
               FixedNumber(s.clock / kSecondsPerDay * 100.0, 1, 3).text, "%",
               FixedNumber(s.clock / kSecondsPerHour, 2).text);
  std::fprintf(out, "  Number of filling events: %d\n", s.fillingEvents);
  // The number returned is a temporary that lives until the end of the statement, so its text has
  // to be printed in that same statement.
  const auto kilograms = [](double mass) { return FixedNumber(mass, 1); };
  std::fprintf(out, "  Amount of H2 dispensed: %s kg\n", kilograms(s.dispensedTotal).text);
  // Every supply's total, in the order of the supply codes.
  for (std::size_t code = 1; code <= supplies().size(); ++code) {
    // Codes start at 1, and a code without a descriptor is skipped.
    const SupplyDescriptor* supply = supplyOf(static_cast<SupplyMode>(code));
    if (supply != nullptr)
      std::fprintf(out, "  %s: %s kg\n", supply->progressLabel, kilograms(supply->total(station)).text);
  }
  std::fputs(kDisplayRule, out);
  std::fflush(out);
  return true;
}

bool ProgressLine::progressPoint(const Station& station) {
  show(station, false);
  return true;
}

void ProgressLine::runEnded(const Station& station) {
  show(station, true);
}

void ProgressLine::show(const Station& station, bool last) const {
  const StationState& s = station.state;
  const bool terminal = isatty(fileno(out_)) != 0;
  // At a 0.5 s step an hour has 7200 steps, so step 14400 is a whole hour. The time step must not
  // exceed an hour, or the divisor becomes 0.
  const bool wholeHour = s.stepCount % static_cast<int>(kSecondsPerHour / s.timeStep) == 0;
  // Off a terminal the final call writes nothing, because finished lines already stand from the
  // whole hours.
  if (!terminal && (last || !wholeHour)) return;
  // \r returns to the line's start and \x1b[K clears what a longer line left behind.
  std::fputs(terminal ? "\r" : "", out_);
  if (s.days > 1) std::fprintf(out_, "day %d of %d, ", s.day + 1, s.days);
  // The clock runs on over the days: at 30.5 h with a day start of 24 h this shows 6.50.
  std::fprintf(out_, "hour %s of 24 | fills %d | dispensed %s kg%s",
               FixedNumber(s.clock / kSecondsPerHour - s.dayStartHour, 2, 5).text,
               s.fillingEvents * station.dispensersInStep, FixedNumber(s.dispensedTotal, 1).text,
               terminal ? "\x1b[K" : "\n");
  if (terminal && last) std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace h2station
