// The hourly file: the mass each scheduled vehicle received, one row per vehicle and dispenser, from
// each day's record of dispensed masses once the day is over. Its hours count from the run's start, so
// a run's second day starts at hour 24.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "day/day_observer.h"
#include "observers/time_series.h"
#include "station/station.h"

namespace h2station {

// Calls `row(hour, vehicle, mass)` for every row of the current day, in the file's order: by hour
// (counted from the run's start), then vehicle; the dispensers' vehicles of one position of the schedule
// are numbered one after another. With arrivals, one row per vehicle of the whole run instead, once it
// is over (a vehicle may be filled after the midnight that ends its day): its arrival hour and its
// place among that hour's.
template <typename Row>
void forEachHourlyRow(const Station& station, Row&& row) {
  if (station.arrivals.active) {
    for (const ArrivingVehicle& vehicle : station.arrivals.vehicles)
      row(vehicle.day * kHoursPerDay + vehicle.hour, vehicle.position, vehicle.dispensed);
    return;
  }
  const int dispensers = station.parameters.dispenserCount;
  const int firstHour = station.state.dayStartHour;
  for (int h = 0; h < kHoursPerDay; ++h)
    for (int j = 1; j <= station.demand.vehiclesPerHour[h]; ++j)
      for (int d = 1; d <= dispensers; ++d)
        row(firstHour + h, (j - 1) * dispensers + d, station.state.dispensedMass[h][j]);
}

// The hourly file's columns: the positional form's titles, the names of station-file runs and Python.
struct HourlyColumn {
  std::string_view title;
  std::string_view name;
  std::string_view unit;  // empty for a count
  std::string_view meaning;
};
inline constexpr HourlyColumn kHourlyColumns[] = {
    {"Time", "hour", "h", "the hour of the vehicle's arrival, counted from the run's start"},
    {"Number of vehicles", "vehicle", "",
     "the vehicle's place among the hour's (each dispenser's counted in turn)"},
    {"Dispensed mass", "dispensed_mass_kg", "kg", "the mass the vehicle received"},
};

// The file's header line, and the rows of the current day of a station whose day has ended (with
// arrivals, of its run once that has ended).
void writeHourlyHeader(std::FILE* out, ColumnHeader header = ColumnHeader::titles);
void writeHourlyRows(std::FILE* out, const Station& station);

// The hourly file of a one-day run that has ended: the header and the day's rows.
void writeHourlyFile(std::FILE* out, const Station& station, ColumnHeader header = ColumnHeader::titles);

// Writes the hourly file as the run goes: the header at its start, each day's rows at the day's end
// (with arrivals, all rows at the run's end).
class HourlyFileWriter final : public DayObserver {
 public:
  explicit HourlyFileWriter(std::FILE* file, ColumnHeader header = ColumnHeader::titles)
      : file_(file), header_(header) {}
  void runStarted(const Station&) override { writeHourlyHeader(file_, header_); }
  void dayEnded(const Station& station) override {
    if (!station.arrivals.active) writeHourlyRows(file_, station);
  }
  void runEnded(const Station& station) override {
    if (station.arrivals.active) writeHourlyRows(file_, station);
  }

 private:
  std::FILE* file_;
  ColumnHeader header_;
};

struct HourlyRow {
  int hour = 0;       // from the run's start
  int vehicle = 0;    // from 1 within the hour
  double mass = 0.0;  // kg
};

// Keeps the hourly rows of every day, for Python and for a file written later.
class HourlyRecorder final : public DayObserver {
 public:
  void runStarted(const Station& station) override;
  void dayEnded(const Station& station) override;
  void runEnded(const Station& station) override;
  const std::vector<HourlyRow>& rows() const { return rows_; }
  // The recorded rows as the hourly file writes them, header included.
  void write(std::FILE* out, ColumnHeader header = ColumnHeader::titles) const;

 private:
  std::vector<HourlyRow> rows_;
  bool trailerGroups_ = false;  // the trailer-group form writes its masses with three decimals
};

}  // namespace h2station
