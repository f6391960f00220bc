#include "observers/time_series.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/fixed_text.h"
#include "base/units.h"
#include "station/station.h"
#include "storage/supplies.h"
#include "storage/trailer_swap.h"

namespace h2station {
namespace {

constexpr const char* kClassPrefix[] = {"HP", "MP", "LP"};
// The titles after the banks', as the header writes them (some with a leading space).
constexpr const char* kFixedTitles[] = {"Mass flow",
                                        "Mass Dispensed",
                                        " Mass Dispensed at SOClimit",
                                        " Hose press",
                                        "Hose temp",
                                        "Vehicle #",
                                        "Active vehicle press",
                                        "Active vehicle temp",
                                        "Active vehicle mass",
                                        "Active vehicle SOC",
                                        "Ambient temp"};
constexpr int kFixedDecimals[] = {2, 5, 5, 2, 2, kIntegerColumn, 2, 2, 2, 2, 1};
constexpr std::size_t kFirstFillColumn = 3;     // " Hose press": the columns of the one modelled fill
constexpr std::size_t kFirstSupplyColumn = 10;  // the supplies' totals (the supply table's), then the ambient
// With arrivals, the queue's length and, for each dispenser, these columns take the place of the fill's.
constexpr const char* kDispenserTitles[] = {"hose press", "flow", "vehicle press", "vehicle temp",
                                            "vehicle SOC"};
// Pressure-following, the ramp's target follows the hose pressure (after `kRampTargetAfter`).
constexpr const char* kRampTargetTitle = "Ramp target";
constexpr const char* kDispenserRampTargetTitle = "ramp target";
constexpr std::size_t kRampTargetAfter = kFirstFillColumn;
constexpr int kTrailerGroupMassDecimals = 2;  // the trailer-group form writes the dispensed masses so
constexpr int kRoomPerColumn = kLongestFixedText + 1;  // the longest number and its comma

void addColumn(TimeSeriesLayout& layout, std::string title, int decimals) {
  layout.header += layout.titles.empty() ? "" : ",";
  layout.header += title;
  layout.titles.push_back(std::move(title));
  layout.decimals.push_back(decimals);
}

bool showsRampTarget(const Station& station) {
  return station.parameters.dispenserControl == kPressureFollowing;
}

// MPa, 0 between fills as the hose shows.
double shownRampTarget(const DispenserState& d) {
  return d.fillState != FillState::idle ? d.rampTarget / kPascalPerMegapascal : 0.0;
}

// Room for the rows of a whole day: one a step at the most.
std::size_t mostRowsOfDay(const Station& station) {
  return static_cast<std::size_t>(kSecondsPerDay / station.state.timeStep) + 2;
}

}  // namespace

TimeSeriesLayout timeSeriesLayout(const Station& station) {
  TimeSeriesLayout layout;
  addColumn(layout, "Time", 2);
  addColumn(layout, "LH2 storage mass", 2);
  for (const BankClass& c : station.classes) {
    const std::string prefix = kClassPrefix[c.code - 1];
    for (int i = 1; i <= c.count; ++i) {
      const std::string bank = prefix + std::to_string(i);
      addColumn(layout, bank + " press", 3);
      addColumn(layout, bank + " Temp", 3);
      addColumn(layout, bank + " mass", 3);
    }
  }
  const bool arrivals = station.arrivals.active;
  const bool rampTarget = showsRampTarget(station);
  const auto dispenserColumn = [&layout](std::size_t d, const char* title) {
    std::string named = "D";
    named.append(std::to_string(d)).append(" ").append(title);
    addColumn(layout, std::move(named), 2);
  };
  for (std::size_t k = 0; k < std::size(kFixedTitles); ++k) {
    if (arrivals && k == kFirstFillColumn) {
      addColumn(layout, "Queue length", kIntegerColumn);
      for (std::size_t d = 1; d <= station.dispensers.size(); ++d) {
        for (const char* title : kDispenserTitles) {
          dispenserColumn(d, title);
          if (rampTarget && title == kDispenserTitles[0]) dispenserColumn(d, kDispenserRampTargetTitle);
        }
      }
    }
    if (k == kFirstSupplyColumn)
      for (const SupplyDescriptor* supply : supplies())
        addColumn(layout, supply->seriesTitle, supply->seriesDecimals);
    if (arrivals && k >= kFirstFillColumn && k < kFirstSupplyColumn) continue;
    const bool dispensedMass = k == 1 || k == 2;
    addColumn(layout, kFixedTitles[k],
              dispensedMass && station.form.trailerGroups ? kTrailerGroupMassDecimals : kFixedDecimals[k]);
    if (rampTarget && k == kRampTargetAfter) addColumn(layout, kRampTargetTitle, kFixedDecimals[k]);
  }
  layout.header += '\n';
  return layout;
}

void fillTimeSeriesRow(const Station& station, std::span<double> values) {
  const StationState& s = station.state;
  const bool rampTarget = showsRampTarget(station);
  double* out = values.data();
  *out++ = s.clock;
  *out++ = station.lh2Storage.tankCount == 0 ? 0.0 : station.lh2Storage.mass;
  for (const BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      const StorageBank& bank = c.banks[i];
      const bool away = isBankAway(station, c.code, i);
      *out++ = away ? 0.0 : bank.pressure / kPascalPerMegapascal;
      *out++ = away ? 0.0 : bank.temperature - kCelsiusOffset;
      *out++ = away ? 0.0 : bank.mass;
    }
  }
  if (station.arrivals.active) {
    double flow = 0.0;  // of all dispensers
    for (const DispenserState& d : station.dispensers) flow += d.dispensingMassFlow;
    *out++ = flow * kGramsPerKilogram;
    *out++ = s.dispensedTotal;
    *out++ = s.dispensedAtSocLimit;
    *out++ = queueLength(station.arrivals);
    for (std::size_t i = 0; i < station.dispensers.size(); ++i) {
      const DispenserState& d = station.dispensers[i];
      const VehicleTank& v = station.vehicles[i];
      *out++ = d.hosePressure / kPascalPerMegapascal;
      if (rampTarget) *out++ = shownRampTarget(d);
      *out++ = d.dispensingMassFlow * kGramsPerKilogram;
      *out++ = v.pressure / kPascalPerMegapascal;
      *out++ = v.temperature - kCelsiusOffset;
      *out++ = v.stateOfCharge;
    }
  } else {
    const DispenserState& d = station.dispensers[0];
    const VehicleTank& v = station.vehicles[0];
    *out++ = d.dispensingMassFlow * kGramsPerKilogram;
    *out++ = s.dispensedTotal;
    *out++ = s.dispensedAtSocLimit;
    *out++ = d.hosePressure / kPascalPerMegapascal;
    if (rampTarget) *out++ = shownRampTarget(d);
    *out++ = d.hoseTemperature - kCelsiusOffset;
    *out++ = s.vehicleNumberShown;
    *out++ = v.pressure / kPascalPerMegapascal;
    *out++ = v.temperature - kCelsiusOffset;
    *out++ = v.mass;
    *out++ = v.stateOfCharge;
  }
  for (const SupplyDescriptor* supply : supplies()) *out++ = supply->total(station);
  *out++ = station.state.ambientTemperature - kCelsiusOffset;
}

std::size_t rowRoom(const TimeSeriesLayout& layout) {
  return layout.titles.size() * kRoomPerColumn;
}

char* formatTimeSeriesRow(const TimeSeriesLayout& layout, std::span<const double> values, char* out) {
  // Each value as "%.<decimals>f" (a whole number as "%d") and a comma; the last comma becomes the end
  // of the line.
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int decimals = layout.decimals[k];
    if (decimals == kIntegerColumn)
      out = std::to_chars(out, out + kRoomPerColumn, static_cast<int>(values[k])).ptr;
    else
      out = writeFixed(out, values[k], decimals);
    *out++ = ',';
  }
  out[-1] = '\n';
  return out;
}

void TimeSeriesWriter::runStarted(const Station& station) {
  layout_ = timeSeriesLayout(station);
  values_.assign(layout_.titles.size(), 0.0);
  row_.resize(rowRoom(layout_));
  failure_ = TimeSeriesFailure::none;
  std::fputs(layout_.header.c_str(), file_);
}

void TimeSeriesWriter::rowDue(const Station& station) {
  fillTimeSeriesRow(station, values_);
  char* const row = row_.data();
  const char* end = formatTimeSeriesRow(layout_, values_, row);
  std::fwrite(row, 1, static_cast<std::size_t>(end - row), file_);
}

bool TimeSeriesWriter::progressPoint(const Station&) {
  // Looked at only here, so that the steps between stay free of it.
  if (std::ferror(file_))
    failure_ = TimeSeriesFailure::writeError;
  else if (ftello(file_) > kMostTimeSeriesBytes)
    failure_ = TimeSeriesFailure::tooLarge;
  return failure_ == TimeSeriesFailure::none;
}

void TimeSeriesRecorder::runStarted(const Station& station) {
  layout_ = timeSeriesLayout(station);
  columns_ = layout_.titles.size();
  rows_ = 0;
  values_.clear();
}

void TimeSeriesRecorder::dayStarted(const Station& station) {
  const std::size_t needed = values_.size() + mostRowsOfDay(station) * columns_;
  if (needed > values_.capacity())
    values_.reserve(std::max(needed, values_.capacity() + values_.capacity() / 2));
}

void TimeSeriesRecorder::rowDue(const Station& station) {
  if (values_.size() + columns_ > values_.capacity()) return;  // never: a row a step at the most
  values_.resize(values_.size() + columns_);
  fillTimeSeriesRow(station, std::span<double>(values_).last(columns_));
  ++rows_;
}

void TimeSeriesRecorder::write(std::FILE* out) const {
  std::fputs(layout_.header.c_str(), out);
  std::string row(rowRoom(layout_), '\0');
  for (std::size_t r = 0; r < rows_; ++r) {
    const char* end = formatTimeSeriesRow(
        layout_, std::span<const double>(values_).subspan(r * columns_, columns_), row.data());
    std::fwrite(row.data(), 1, static_cast<std::size_t>(end - row.data()), out);
  }
}

}  // namespace h2station
