/*
 * Writes the station's results as text: a time-series table, an hourly table of fills and a
 * progress display. The header and row writers walk the same classes and banks in the same order,
 * so their columns line up only while both loops, the titles and the closing formats agree. Values
 * are read from the station in SI units and converted as they are printed.
 */
#include "simulation/outputs.h"

#include <cstdio>
#include <unistd.h>

#include "simulation/station.h"
#include "variants/trailer_groups.h"

namespace h2station {
namespace {

constexpr const char* kFixedTitles =
    "Mass flow,Mass Dispensed, Mass Dispensed at SOClimit, Hose press,Hose temp,Vehicle #,Active vehicle "
    "press,Active vehicle temp,Active vehicle mass,Active vehicle SOC,Produced amount,GH2 delivery amount,LH2 "
    "delivery amount,Swapped amount,Amount supplied in pipeline,Ambient temp\n";
// Sixteen fields, one for each of the fixed titles; the trailer-group format below differs only in
// giving the two dispensed masses two decimals instead of five.
constexpr const char* kClosingFormat =
    "%.2f,%.5f,%.5f,%.2f,%.2f,%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.3f,%.1f\n";
constexpr const char* kTrailerGroupClosingFormat =
    "%.2f,%.2f,%.2f,%.2f,%.2f,%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.3f,%.1f\n";
constexpr const char* kHourlyRowFormat = "%d,%d,%.5f\n";
constexpr const char* kTrailerGroupHourlyRowFormat = "%d,%d,%.3f\n";
// Indexed by class code minus one, so the order must follow the codes 1, 2, 3.
constexpr const char* kClassPrefix[] = {"HP", "MP", "LP"};
constexpr double kCelsiusOffset = 273.15;
constexpr const char* kDisplayRule = "======================================================\n";

// A bank away with its trailer shows zeros while the swap is in progress.
bool isShownAway(const Station& station, const BankClass& c, int bank) {
  // With trailer groups this test alone decides, and the swap record below is not consulted.
  if (station.form.trailerGroups) return isOutgoingTrailerBank(station, c.code, bank);
  const TrailerSwap& swap = station.trailerSwap;
  // The size check must come before the lookup: a bank beyond the end of the list counts as
  // present.
  return swapInProgress(swap) && c.code == swap.swapClass && bank < static_cast<int>(swap.disconnected.size()) &&
         swap.disconnected[bank] == 1;
}

}  // namespace

void writeTimeSeriesHeader(Station& station) {
  std::FILE* out = station.outputs.timeSeries;
  std::fputs("Time,LH2 storage mass,", out);
  for (const BankClass& c : station.classes) {
    const char* prefix = kClassPrefix[c.code - 1];
    // Starts at 1 because entry 0 of a class is its no-bank entry. A class of code 2 with two
    // banks gets the MP1 columns, then the MP2 columns.
    for (int i = 1; i <= c.count; ++i)
      std::fprintf(out, "%s%d press,%s%d Temp,%s%d mass,", prefix, i, prefix, i, prefix, i);
  }
  std::fputs(kFixedTitles, out);
}

void writeTimeSeriesRow(Station& station) {
  std::FILE* out = station.outputs.timeSeries;
  const StationState& s = station.state;
  const StationParameters& p = station.parameters;
  const double liquidMass = station.liquidStorage.tankCount == 0 ? 0.0 : station.liquidStorage.mass;
  std::fprintf(out, "%.2f,%.2f,", s.clock, liquidMass);
  for (const BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      const StorageBank& bank = c.banks[i];
      // Three zeros keep the later columns in place, and they are printed without conversion,
      // since a zero in kelvin would show as -273.150.
      if (isShownAway(station, c, i))
        std::fprintf(out, "%.3f,%.3f,%.3f,", 0.0, 0.0, 0.0);
      else
        std::fprintf(out, "%.3f,%.3f,%.3f,", bank.pressure / 1000000.0, bank.temperature - kCelsiusOffset,
                     bank.mass);
    }
  }
  const DispenserState& d = station.dispenser;
  const VehicleTank& v = station.vehicle;
  // The arguments serve both formats, so their order and types must fit each; the vehicle number
  // is the one integer. Flow goes out in g/s and pressures in MPa.
  std::fprintf(out, station.form.trailerGroups ? kTrailerGroupClosingFormat : kClosingFormat,
               d.dispensingMassFlow * 1000.0, s.dispensedTotal, s.dispensedAtSocLimit, d.hosePressure / 1000000.0,
               d.hoseTemperature - kCelsiusOffset, s.vehicleNumberShown, v.pressure / 1000000.0,
               v.temperature - kCelsiusOffset, v.mass, v.stateOfCharge, station.production.producedTotal,
               station.gasDelivery.deliveredTotal, station.liquidDelivery.deliveredTotal,
               station.trailerSwap.swappedTotal, station.pipeline.suppliedTotal,
               p.ambientTemperature - kCelsiusOffset);
}

void writeHourlyFile(Station& station) {
  std::FILE* out = station.outputs.hourly;
  const char* rowFormat = station.form.trailerGroups ? kTrailerGroupHourlyRowFormat : kHourlyRowFormat;
  std::fputs("Time,Number of vehicles,Dispensed mass\n", out);
  const int dispensers = station.parameters.dispenserCount;
  for (int h = 0; h < kHoursPerDay; ++h) {
    for (int j = 1; j <= station.demand.vehiclesPerHour[h]; ++j) {
      // Each position in the hour stands for one vehicle at every dispenser, all with the same
      // mass. With 2 dispensers, position 3 gives vehicles 5 and 6.
      for (int d = 1; d <= dispensers; ++d)
        std::fprintf(out, rowFormat, h, (j - 1) * dispensers + d, station.state.dispensedMass[h][j]);
    }
  }
}

void showProgress(Station& station) {
  std::FILE* out = station.outputs.console;
  // Without a console stream the display is skipped, before anything uses the stream.
  if (out == nullptr) return;
  // Clearing the screen is a terminal control sequence, written only to a terminal.
  if (isatty(fileno(out))) std::fputs("\x1b[2J\x1b[H", out);
  const StationState& s = station.state;
  std::fputs(kDisplayRule, out);
  // Measured against one day of 86400 s: a clock of 21600 s shows 25.0 % and 6.00 hr.
  std::fprintf(out, "  Progress: %3.1f %s  (%.2f hr / 24 hr)\n", s.clock / 86400.0 * 100.0, "%", s.clock / 3600.0);
  std::fprintf(out, "  Number of filling events: %d\n", s.fillingEvents);
  std::fprintf(out, "  Amount of H2 dispensed: %.1f kg\n", s.dispensedTotal);
  std::fprintf(out, "  Amount of GH2 delivered: %.1f kg\n", station.gasDelivery.deliveredTotal);
  std::fprintf(out, "  Amount of LH2 delivered: %.1f kg\n", station.liquidDelivery.deliveredTotal);
  std::fprintf(out, "  Amount of H2 swapped: %.1f kg\n", station.trailerSwap.swappedTotal);
  std::fprintf(out, "  Amount of H2 supplied in pipeline: %.1f kg\n", station.pipeline.suppliedTotal);
  std::fprintf(out, "  Amount of H2 produced: %.1f kg\n", station.production.producedTotal);
  std::fputs(kDisplayRule, out);
  // Pushes the block out at once instead of leaving it in the stream's buffer until later output
  // fills it.
  std::fflush(out);
}

}  // namespace h2station
