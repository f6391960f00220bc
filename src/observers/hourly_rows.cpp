/*
 * Turns the per-vehicle masses that forEachHourlyRow walks into CSV lines, either straight from
 * the station or by way of a recorder. Both routes share writeHourlyHeader, writeRow and
 * massDecimals, so their lines come out alike. The recorder empties itself when a run starts, and
 * its write needs only what it has copied, not the station.
 */
#include "observers/hourly_rows.h"

#include "base/fixed_text.h"

namespace h2station {
namespace {

// The trailer-group form writes the masses with three decimals.
int massDecimals(bool trailerGroups) {
  return trailerGroups ? 3 : 5;
}

void writeRow(std::FILE* out, int hour, int vehicle, double mass, int decimals) {
  std::fprintf(out, "%d,%d,%s\n", hour, vehicle, FixedNumber(mass, decimals).text);
}

}  // namespace

void writeHourlyHeader(std::FILE* out, ColumnHeader header) {
  for (const HourlyColumn& column : kHourlyColumns) {
    const std::string_view text = header == ColumnHeader::names ? column.name : column.title;
    // The address comparison spots the first column, which gets no comma before it. The length
    // goes in through %.*s because a string_view need not end in a null character.
    std::fprintf(out, "%s%.*s", &column == kHourlyColumns ? "" : ",", static_cast<int>(text.size()),
                 text.data());
  }
  std::fputc('\n', out);
}

void writeHourlyRows(std::FILE* out, const Station& station) {
  const int decimals = massDecimals(station.form.trailerGroups);
  forEachHourlyRow(station,
                   [&](int hour, int vehicle, double mass) { writeRow(out, hour, vehicle, mass, decimals); });
}

void writeHourlyFile(std::FILE* out, const Station& station, ColumnHeader header) {
  writeHourlyHeader(out, header);
  writeHourlyRows(out, station);
}

void HourlyRecorder::runStarted(const Station& station) {
  rows_.clear();
  trailerGroups_ = station.form.trailerGroups;
}

void HourlyRecorder::dayEnded(const Station& station) {
  // With arrivals, forEachHourlyRow walks the vehicles of the whole run, so recording at each
  // day's end would add the same vehicles again.
  if (station.arrivals.active) return;
  forEachHourlyRow(station, [&](int hour, int vehicle, double mass) {
    rows_.push_back({hour, vehicle, mass});
  });
}

void HourlyRecorder::runEnded(const Station& station) {
  if (!station.arrivals.active) return;
  forEachHourlyRow(station, [&](int hour, int vehicle, double mass) {
    rows_.push_back({hour, vehicle, mass});
  });
}

void HourlyRecorder::write(std::FILE* out, ColumnHeader header) const {
  writeHourlyHeader(out, header);
  const int decimals = massDecimals(trailerGroups_);
  for (const HourlyRow& row : rows_) writeRow(out, row.hour, row.vehicle, row.mass, decimals);
}

}  // namespace h2station
