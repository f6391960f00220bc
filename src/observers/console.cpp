#include "observers/console.h"

#include <unistd.h>

#include "base/units.h"
#include "station/station.h"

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
  std::fprintf(out, "  Progress: %3.1f %s  (%.2f hr / 24 hr)\n", s.clock / kSecondsPerDay * 100.0, "%",
               s.clock / kSecondsPerHour);
  std::fprintf(out, "  Number of filling events: %d\n", s.fillingEvents);
  std::fprintf(out, "  Amount of H2 dispensed: %.1f kg\n", s.dispensedTotal);
  std::fprintf(out, "  Amount of GH2 delivered: %.1f kg\n", station.gh2Delivery.deliveredTotal);
  std::fprintf(out, "  Amount of LH2 delivered: %.1f kg\n", station.lh2Delivery.deliveredTotal);
  std::fprintf(out, "  Amount of H2 swapped: %.1f kg\n", station.trailerSwap.swappedTotal);
  std::fprintf(out, "  Amount of H2 supplied in pipeline: %.1f kg\n", station.pipeline.suppliedTotal);
  std::fprintf(out, "  Amount of H2 produced: %.1f kg\n", station.production.producedTotal);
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
  const bool wholeHour = s.stepCount % static_cast<int>(kSecondsPerHour / s.timeStep) == 0;
  if (!terminal && (last || !wholeHour)) return;
  // \r returns to the line's start and \x1b[K clears what a longer line left behind.
  std::fputs(terminal ? "\r" : "", out_);
  if (s.days > 1) std::fprintf(out_, "day %d of %d, ", s.day + 1, s.days);
  std::fprintf(
      out_, "hour %5.2f of 24 | fills %d | dispensed %.1f kg%s", s.clock / kSecondsPerHour - s.dayStartHour,
      s.fillingEvents * station.parameters.dispenserCount, s.dispensedTotal, terminal ? "\x1b[K" : "\n");
  if (terminal && last) std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace h2station
