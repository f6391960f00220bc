/*
 * Turns the state of the station into text: comma-separated time-series rows, a table of hourly
 * masses, and progress on a console stream. writeTimeSeriesHeader must run first, since it sizes
 * the row buffer that writeTimeSeriesRow fills. A row is built in that buffer by small helpers
 * that each return the next write position, then goes out in one fwrite. A bank that isBankAway
 * reports as gone keeps its columns, so rows stay aligned with the titles. The row buffer is the
 * only part of the station changed here.
 */
#include "day/outputs.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "base/fixed_text.h"
#include "base/units.h"
#include "station/station.h"
#include "storage/trailer_groups.h"
#include "storage/trailer_swap.h"

namespace h2station {
namespace {

constexpr const char* kFixedTitles =
    "Mass flow,Mass Dispensed, Mass Dispensed at SOClimit, Hose press,Hose temp,Vehicle #,Active vehicle "
    "press,Active vehicle temp,Active vehicle mass,Active vehicle SOC,Produced amount,GH2 delivery "
    "amount,LH2 "
    "delivery amount,Swapped amount,Amount supplied in pipeline,Ambient temp\n";
constexpr int kRoomPerColumn = kLongestFixedText + 1;  // the longest number and its comma
// Time and LH2 storage mass stand before the banks, the other 16 after them. A column added to the
// row must be counted here too, because the row buffer is sized from this number.
constexpr int kFixedColumns = 18;                      // the time-series columns besides the banks'
constexpr int kHourlyMassDecimals = 5;
constexpr int kTrailerGroupHourlyMassDecimals = 3;
// Indexed by class code minus one, so the order must follow codes 1, 2 and 3.
constexpr const char* kClassPrefix[] = {"HP", "MP", "LP"};
constexpr const char* kDisplayRule = "======================================================\n";

// Writes `value` as the conversion "%.<decimals>f" writes it, and a comma; returns the end.
char* putFixed(char* out, double value, int decimals) {
  out = writeFixed(out, value, decimals);
  *out = ',';
  return out + 1;
}

// std::to_chars writes no terminating null and returns the end of the digits, which is where the
// comma goes.
char* putInteger(char* out, int value) {
  out = std::to_chars(out, out + kRoomPerColumn, value).ptr;
  *out = ',';
  return out + 1;
}

}  // namespace

// With trailer groups the outgoing group decides. Otherwise a swap must be running, in this class,
// with the bank flagged as disconnected. Banks count from 1 and index the flags directly; a bank
// beyond the list counts as present.
bool isBankAway(const Station& station, int classCode, int bank) {
  if (station.form.trailerGroups) return isOutgoingTrailerBank(station, classCode, bank);
  const TrailerSwap& swap = station.trailerSwap;
  return swapInProgress(swap) && classCode == swap.swapClass &&
         bank < static_cast<int>(swap.disconnected.size()) && swap.disconnected[bank] == 1;
}

void writeTimeSeriesHeader(Station& station) {
  std::FILE* out = station.outputs.timeSeries;
  if (out == nullptr) return;
  int banks = 0;
  for (const BankClass& c : station.classes) banks += c.count;
  // Three columns for each bank plus the fixed ones, each wide enough for the longest number and
  // its comma: 10 banks give 48 columns. Sizing the buffer once here spares every row an
  // allocation.
  station.outputs.row.resize(static_cast<std::size_t>(3 * banks + kFixedColumns) * kRoomPerColumn);
  std::fputs("Time,LH2 storage mass,", out);
  // The row writer walks the classes and banks in this same order; a change to one loop needs the
  // same change in the other.
  for (const BankClass& c : station.classes) {
    const char* prefix = kClassPrefix[c.code - 1];
    for (int i = 1; i <= c.count; ++i)
      std::fprintf(out, "%s%d press,%s%d Temp,%s%d mass,", prefix, i, prefix, i, prefix, i);
  }
  std::fputs(kFixedTitles, out);
}

void writeTimeSeriesRow(Station& station) {
  // The row as "%.2f,%.2f," then "%.3f,%.3f,%.3f," per bank, then the closing conversions
  // "%.2f,%.5f,%.5f,%.2f,%.2f,%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.3f,%.1f\n"; the trailer-group
  // form writes the two dispensed masses with "%.2f".
  if (station.outputs.timeSeries == nullptr) return;
  char* const row = station.outputs.row.data();
  char* out = row;
  const StationState& s = station.state;
  const StationParameters& p = station.parameters;
  out = putFixed(out, s.clock, 2);
  // Without LH2 tanks the column shows zero, whatever the mass field holds.
  out = putFixed(out, station.lh2Storage.tankCount == 0 ? 0.0 : station.lh2Storage.mass, 2);
  for (const BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      const StorageBank& bank = c.banks[i];
      const bool away = isBankAway(station, c.code, i);
      out = putFixed(out, away ? 0.0 : bank.pressure / kPascalPerMegapascal, 3);
      // The zero is chosen before the conversion, so a missing bank shows 0.000 and not the
      // Celsius offset as a negative temperature.
      out = putFixed(out, away ? 0.0 : bank.temperature - kCelsiusOffset, 3);
      out = putFixed(out, away ? 0.0 : bank.mass, 3);
    }
  }
  const DispenserState& d = station.dispenser;
  const VehicleTank& v = station.vehicle;
  const int massDecimals = station.form.trailerGroups ? 2 : 5;
  out = putFixed(out, d.dispensingMassFlow * kGramsPerKilogram, 2);
  out = putFixed(out, s.dispensedTotal, massDecimals);
  out = putFixed(out, s.dispensedAtSocLimit, massDecimals);
  out = putFixed(out, d.hosePressure / kPascalPerMegapascal, 2);
  out = putFixed(out, d.hoseTemperature - kCelsiusOffset, 2);
  out = putInteger(out, s.vehicleNumberShown);
  out = putFixed(out, v.pressure / kPascalPerMegapascal, 2);
  out = putFixed(out, v.temperature - kCelsiusOffset, 2);
  out = putFixed(out, v.mass, 2);
  out = putFixed(out, v.stateOfCharge, 2);
  out = putFixed(out, station.production.producedTotal, 2);
  out = putFixed(out, station.gh2Delivery.deliveredTotal, 2);
  out = putFixed(out, station.lh2Delivery.deliveredTotal, 2);
  out = putFixed(out, station.trailerSwap.swappedTotal, 2);
  out = putFixed(out, station.pipeline.suppliedTotal, 3);
  out = putFixed(out, p.ambientTemperature - kCelsiusOffset, 1);
  // Every helper ends with a comma, so the last one is turned into the line end and the length out
  // - row stays right.
  out[-1] = '\n';
  std::fwrite(row, 1, static_cast<std::size_t>(out - row), station.outputs.timeSeries);
}

void writeHourlyFile(Station& station) {
  std::FILE* out = station.outputs.hourly;
  const int decimals = station.form.trailerGroups ? kTrailerGroupHourlyMassDecimals : kHourlyMassDecimals;
  std::fputs("Time,Number of vehicles,Dispensed mass\n", out);
  const int dispensers = station.parameters.dispenserCount;
  for (int h = 0; h < kHoursPerDay; ++h) {
    // Masses are kept by hour and position, not by dispenser, so the rows of one position repeat
    // the same mass. Numbers run across the dispensers: with 2 of them, position 3 gives vehicles
    // 5 and 6.
    for (int j = 1; j <= station.demand.vehiclesPerHour[h]; ++j) {
      for (int d = 1; d <= dispensers; ++d)
        std::fprintf(out, "%d,%d,%s\n", h, (j - 1) * dispensers + d,
                     FixedNumber(station.state.dispensedMass[h][j], decimals).text);
    }
  }
}

void showProgress(Station& station) {
  std::FILE* out = station.outputs.console;
  if (out == nullptr) return;
  // Clearing the screen is a terminal control sequence, written only to a terminal.
  if (isatty(fileno(out))) std::fputs("\x1b[2J\x1b[H", out);
  const StationState& s = station.state;
  std::fputs(kDisplayRule, out);
  std::fprintf(out, "  Progress: %s %s  (%s hr / 24 hr)\n",
               FixedNumber(s.clock / kSecondsPerDay * 100.0, 1, 3).text, "%",
               FixedNumber(s.clock / kSecondsPerHour, 2).text);
  std::fprintf(out, "  Number of filling events: %d\n", s.fillingEvents);
  // Each FixedNumber is a temporary that lives until its fprintf call has finished, so its text
  // can be read there.
  const auto kilograms = [](double mass) { return FixedNumber(mass, 1); };
  std::fprintf(out, "  Amount of H2 dispensed: %s kg\n", kilograms(s.dispensedTotal).text);
  std::fprintf(out, "  Amount of GH2 delivered: %s kg\n", kilograms(station.gh2Delivery.deliveredTotal).text);
  std::fprintf(out, "  Amount of LH2 delivered: %s kg\n", kilograms(station.lh2Delivery.deliveredTotal).text);
  std::fprintf(out, "  Amount of H2 swapped: %s kg\n", kilograms(station.trailerSwap.swappedTotal).text);
  std::fprintf(out, "  Amount of H2 supplied in pipeline: %s kg\n",
               kilograms(station.pipeline.suppliedTotal).text);
  std::fprintf(out, "  Amount of H2 produced: %s kg\n", kilograms(station.production.producedTotal).text);
  std::fputs(kDisplayRule, out);
  std::fflush(out);
}

// The fills shown are filling events times dispensers, as one event stands for a fill at each
// dispenser.
void showProgressLine(std::FILE* out, const Station& station, bool last) {
  if (out == nullptr) return;
  const StationState& s = station.state;
  const bool terminal = isatty(fileno(out)) != 0;
  // With a one-second step an hour has 3600 steps, so of calls made every 900 steps one in four
  // falls on a whole hour.
  const bool wholeHour = s.stepCount % static_cast<int>(kSecondsPerHour / s.timeStep) == 0;
  // A file or pipe gets whole hours only; the closing call serves just to finish a terminal's
  // line.
  if (!terminal && (last || !wholeHour)) return;
  // \r returns to the line's start and \x1b[K clears what a longer line left behind.
  std::fprintf(out, "%shour %s of 24 | fills %d | dispensed %s kg%s", terminal ? "\r" : "",
               FixedNumber(s.clock / kSecondsPerHour, 2, 5).text,
               s.fillingEvents * station.parameters.dispenserCount, FixedNumber(s.dispensedTotal, 1).text,
               terminal ? "\x1b[K" : "\n");
  if (terminal && last) std::fputc('\n', out);
  // A terminal's line ends without a newline, so a line-buffered stream would hold it back until
  // flushed.
  std::fflush(out);
}

}  // namespace h2station
