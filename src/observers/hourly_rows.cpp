#include "observers/hourly_rows.h"

namespace h2station {
namespace {

// The trailer-group form writes the masses with three decimals.
const char* rowFormat(bool trailerGroups) {
  return trailerGroups ? "%d,%d,%.3f\n" : "%d,%d,%.5f\n";
}

}  // namespace

void writeHourlyHeader(std::FILE* out) {
  std::fputs("Time,Number of vehicles,Dispensed mass\n", out);
}

void writeHourlyRows(std::FILE* out, const Station& station) {
  const char* format = rowFormat(station.form.trailerGroups);
  forEachHourlyRow(
      station, [&](int hour, int vehicle, double mass) { std::fprintf(out, format, hour, vehicle, mass); });
}

void writeHourlyFile(std::FILE* out, const Station& station) {
  writeHourlyHeader(out);
  writeHourlyRows(out, station);
}

void HourlyRecorder::runStarted(const Station& station) {
  rows_.clear();
  trailerGroups_ = station.form.trailerGroups;
}

void HourlyRecorder::dayEnded(const Station& station) {
  forEachHourlyRow(station, [&](int hour, int vehicle, double mass) {
    rows_.push_back({hour, vehicle, mass});
  });
}

void HourlyRecorder::write(std::FILE* out) const {
  writeHourlyHeader(out);
  const char* format = rowFormat(trailerGroups_);
  for (const HourlyRow& row : rows_) std::fprintf(out, format, row.hour, row.vehicle, row.mass);
}

}  // namespace h2station
