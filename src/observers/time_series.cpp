/*
 * Lays out the run's time series and turns the station's state into rows of numbers and CSV text.
 * timeSeriesLayout expands the column table for one station, fillTimeSeriesRow produces the values
 * in that same order, and formatTimeSeriesRow prints them with the layout's decimals. The writer
 * sends rows to its file during the run, one by one or aggregated over intervals, while the
 * recorder stores the raw values and formats them only when asked. Both build their layout in
 * runStarted, which has to come before any row.
 */
#include "observers/time_series.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/fixed_text.h"
#include "base/units.h"
#include "station/station.h"
#include "storage/supplies.h"
#include "storage/trailer_swap.h"

namespace h2station {
namespace {

// Indexed by a bank class's code less one, so the codes run from 1 (HP) to 3 (LP).
constexpr const char* kClassPrefix[] = {"HP", "MP", "LP"};

using enum Aggregate;
// The order here is the order of the file, except that bank and dispenser entries are expanded at
// the LH2 storage and queue columns. fillTimeSeriesRow repeats this order by hand, so a column
// added or moved here must change there too. timeSeriesLayout looks for three names literally:
// lh2_storage_mass_kg, dispensed_kg and dispensed_at_target_kg. The leading blanks in some titles
// reach the header as they stand.
constexpr TimeSeriesColumn kColumns[] = {
    {ColumnGroup::station, "Time", "time_s", "s", last, 2, "time since the run's start, the end of the step"},
    {ColumnGroup::station, "LH2 storage mass", "lh2_storage_mass_kg", "kg", mean, 2,
     "liquid hydrogen in the storage tank (0 without one)"},
    {ColumnGroup::bank, "press", "pressure_mpa", "MPa", mean, 3,
     "the bank's pressure (0 while away with its trailer)"},
    {ColumnGroup::bank, "Temp", "temperature_c", "°C", mean, 3, "the bank's gas temperature"},
    {ColumnGroup::bank, "mass", "mass_kg", "kg", mean, 3, "the hydrogen in the bank"},
    {ColumnGroup::station, "Mass flow", "mass_flow_g_per_s", "g/s", mean, 2, "the flow into the vehicles"},
    {ColumnGroup::station, "Mass Dispensed", "dispensed_kg", "kg", last, 5,
     "dispensed since the run's start"},
    {ColumnGroup::station, " Mass Dispensed at SOClimit", "dispensed_at_target_kg", "kg", last, 5,
     "dispensed since the run's start by fills that reached the target state of charge"},
    {ColumnGroup::fill, " Hose press", "hose_pressure_mpa", "MPa", mean, 2, "the dispenser hose's pressure"},
    {ColumnGroup::fill, "Hose temp", "hose_temperature_c", "°C", mean, 2, "the gas temperature in the hose"},
    {ColumnGroup::fill, "Vehicle #", "vehicle_number", "", last, kIntegerColumn,
     "the vehicle being filled, counted from the run's start (the last one after its fill)"},
    {ColumnGroup::fill, "Active vehicle press", "vehicle_pressure_mpa", "MPa", mean, 2,
     "the vehicle tank's pressure"},
    {ColumnGroup::fill, "Active vehicle temp", "vehicle_temperature_c", "°C", mean, 2,
     "the vehicle tank's gas temperature"},
    {ColumnGroup::fill, "Active vehicle mass", "vehicle_mass_kg", "kg", mean, 2,
     "the hydrogen in the vehicle tank"},
    {ColumnGroup::fill, "Active vehicle SOC", "vehicle_soc_percent", "%", mean, 2,
     "the vehicle tank's state of charge"},
    {ColumnGroup::arrivals, "Queue length", "queue_length", "", last, kIntegerColumn,
     "vehicles waiting for a dispenser (with arrivals)"},
    {ColumnGroup::dispenser, "hose press", "hose_pressure_mpa", "MPa", mean, 2,
     "the dispenser hose's pressure"},
    {ColumnGroup::dispenser, "flow", "flow_g_per_s", "g/s", mean, 2, "the dispenser's flow into its vehicle"},
    {ColumnGroup::dispenser, "vehicle press", "vehicle_pressure_mpa", "MPa", mean, 2,
     "the pressure of the dispenser's vehicle tank"},
    {ColumnGroup::dispenser, "vehicle temp", "vehicle_temperature_c", "°C", mean, 2,
     "the gas temperature of the dispenser's vehicle tank"},
    {ColumnGroup::dispenser, "vehicle SOC", "vehicle_soc_percent", "%", mean, 2,
     "the state of charge of the dispenser's vehicle tank"},
    {ColumnGroup::supply, "", "", "kg", last, 2, ""},  // each supply's total (the supply table's)
    {ColumnGroup::station, "Ambient temp", "ambient_temperature_c", "°C", mean, 1, "the ambient temperature"},
};

constexpr int kTrailerGroupMassDecimals = 2;  // the trailer-group form writes the dispensed masses so
constexpr int kRoomPerColumn = kLongestFixedText + 1;  // the longest number and its comma

void addColumn(TimeSeriesLayout& layout, const TimeSeriesColumn& column, const std::string& titlePrefix,
               const std::string& namePrefix, int decimals) {
  // Taken before the title is added; afterwards the list is no longer empty and the header would
  // begin with a comma.
  const bool first = layout.titles.empty();
  layout.titles.push_back(titlePrefix + std::string(column.title));
  layout.names.push_back(namePrefix + std::string(column.name));
  layout.decimals.push_back(decimals);
  layout.aggregates.push_back(column.aggregate);
  if (!first) {
    layout.header += ',';
    layout.namedHeader += ',';
  }
  layout.header += layout.titles.back();
  layout.namedHeader += layout.names.back();
}

// Room for the rows of a whole day: one a step at the most.
std::size_t mostRowsOfDay(const Station& station) {
  // The cast drops any fraction of a step, which the two extra rows more than cover.
  return static_cast<std::size_t>(kSecondsPerDay / station.state.timeStep) + 2;
}

std::string lowerCase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, which a plain char can hold,
  // hence the unsigned cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The number and the rest of "HP12 press" after "HP": "12" and "press"; nothing when it is not so.
std::optional<std::pair<std::string, std::string_view>> numbered(std::string_view title,
                                                                 std::string_view prefix) {
  if (!title.starts_with(prefix)) return std::nullopt;
  title.remove_prefix(prefix.size());
  const std::size_t digits = title.find_first_not_of("0123456789");
  // Refuses a prefix without a number ("Dispensed" after "D"), a number with nothing behind it,
  // and a number not followed by a blank.
  if (digits == 0 || digits == std::string_view::npos || title[digits] != ' ') return std::nullopt;
  // The number is copied, but the rest is a view into the caller's text and lives only as long as
  // that.
  return std::pair{std::string(title.substr(0, digits)), title.substr(digits + 1)};
}

std::string_view withoutLeadingSpaces(std::string_view text) {
  // For empty or all-blank text the search gives npos, and substr would throw; the size as upper
  // bound yields an empty view instead.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// The column of a supply's total, as its descriptor names it.
TimeSeriesColumn supplyColumn(const SupplyDescriptor& supply) {
  return {ColumnGroup::supply,   supply.seriesTitle, supply.seriesColumn, "kg", last,
          supply.seriesDecimals, supply.name};
}

}  // namespace

// The list is built once, at the first call, and kept in a static vector, so the returned span
// stays valid afterwards. The table's single supply entry is replaced in place by one column per
// registered supply.
std::span<const TimeSeriesColumn> timeSeriesColumns() {
  static const std::vector<TimeSeriesColumn> columns = [] {
    std::vector<TimeSeriesColumn> all;
    for (const TimeSeriesColumn& column : kColumns) {
      if (column.group != ColumnGroup::supply) all.push_back(column);
      if (column.group == ColumnGroup::supply)
        for (const SupplyDescriptor* supply : supplies()) all.push_back(supplyColumn(*supply));
    }
    return all;
  }();
  return columns;
}

// Matches the title against each column, ignoring leading blanks on both sides but not case. For
// "HP1 press", numbered splits off "1" and "press", which finds the bank column and gives "hp" +
// "1" + "_" + "pressure_mpa". The number is not checked against a station, so "HP99 press" gets a
// name too.
std::string timeSeriesName(std::string_view title) {
  const std::string_view trimmed = withoutLeadingSpaces(title);
  for (const TimeSeriesColumn& column : timeSeriesColumns()) {
    if (column.group == ColumnGroup::bank) {
      for (const char* prefix : kClassPrefix)
        if (const auto bank = numbered(trimmed, prefix); bank && bank->second == column.title)
          return lowerCase(prefix) + bank->first + "_" + std::string(column.name);
    } else if (column.group == ColumnGroup::dispenser) {
      if (const auto dispenser = numbered(trimmed, "D"); dispenser && dispenser->second == column.title)
        return "d" + dispenser->first + "_" + std::string(column.name);
    } else if (trimmed == withoutLeadingSpaces(column.title)) {
      return std::string(column.name);
    }
  }
  return {};
}

const std::string& headerOf(const TimeSeriesLayout& layout, ColumnHeader header) {
  return header == ColumnHeader::names ? layout.namedHeader : layout.header;
}

// Walks the table once and appends the columns this station has. Without arrivals, two banks and S
// supplies give 2 + 2*3 + 3 + 7 + S + 1 = 19 + S columns. With arrivals, the seven columns of the
// fill give way to the queue's length and five for each dispenser.
TimeSeriesLayout timeSeriesLayout(const Station& station) {
  TimeSeriesLayout layout;
  const bool arrivals = station.arrivals.active;
  const auto addEach = [&](ColumnGroup group, const std::string& titlePrefix, const std::string& namePrefix) {
    for (const TimeSeriesColumn& column : kColumns)
      if (column.group == group) addColumn(layout, column, titlePrefix, namePrefix, column.decimals);
  };
  for (const TimeSeriesColumn& column : kColumns) {
    switch (column.group) {
      case ColumnGroup::bank:
      case ColumnGroup::dispenser:
        break;  // after the LH2 storage and the queue's length
      case ColumnGroup::fill:
        if (!arrivals) addColumn(layout, column, "", "", column.decimals);
        break;
      case ColumnGroup::arrivals:
        if (!arrivals) break;
        addColumn(layout, column, "", "", column.decimals);
        for (std::size_t d = 1; d <= station.dispensers.size(); ++d) {
          const std::string number = std::to_string(d);
          addEach(ColumnGroup::dispenser, std::string("D").append(number).append(" "),
                  std::string("d").append(number).append("_"));
        }
        break;
      case ColumnGroup::supply:
        for (const SupplyDescriptor* supply : supplies()) {
          const TimeSeriesColumn own = supplyColumn(*supply);
          addColumn(layout, own, "", "", own.decimals);
        }
        break;
      case ColumnGroup::station: {
        // The column's name picks out the two dispensed totals, the only columns whose decimals
        // depend on the station's form.
        const bool dispensedMass = column.name == "dispensed_kg" || column.name == "dispensed_at_target_kg";
        addColumn(layout, column, "", "",
                  dispensedMass && station.form.trailerGroups ? kTrailerGroupMassDecimals : column.decimals);
        // The banks follow this column, class by class, so all three columns of HP1 come before
        // those of HP2.
        if (column.name == "lh2_storage_mass_kg")
          for (const BankClass& c : station.classes)
            for (int i = 1; i <= c.count; ++i) {
              // Banks count from 1: code 2 and i = 3 give "MP3", hence the title "MP3 press" and
              // the name "mp3_pressure_mpa".
              const std::string bank = kClassPrefix[c.code - 1] + std::to_string(i);
              addEach(ColumnGroup::bank, bank + " ", lowerCase(bank) + "_");
            }
        break;
      }
    }
  }
  layout.header += '\n';
  layout.namedHeader += '\n';
  return layout;
}

// Writes through a bare pointer without checking the span's size, so `values` needs one element
// for each column of this station's layout. Each block below must match timeSeriesLayout in order
// and count; one value too few would shift all that follow under the wrong headers.
void fillTimeSeriesRow(const Station& station, std::span<double> values) {
  const StationState& s = station.state;
  double* out = values.data();
  *out++ = s.clock;
  *out++ = station.lh2Storage.tankCount == 0 ? 0.0 : station.lh2Storage.mass;
  for (const BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      const StorageBank& bank = c.banks[i];
      // The zeros replace the converted values, so the temperature of a bank that is away reads 0
      // °C, not absolute zero.
      const bool away = isBankAway(station, c.code, i);
      *out++ = away ? 0.0 : bank.pressure / kPascalPerMegapascal;
      *out++ = away ? 0.0 : bank.temperature - kCelsiusOffset;
      *out++ = away ? 0.0 : bank.mass;
    }
  }
  if (station.arrivals.active) {
    // With arrivals, the "Mass flow" column is the sum over the dispensers; in the branch without
    // them it is the first dispenser's flow alone.
    double flow = 0.0;  // of all dispensers
    for (const DispenserState& d : station.dispensers) flow += d.dispensingMassFlow;
    *out++ = flow * kGramsPerKilogram;
    *out++ = s.dispensedTotal;
    *out++ = s.dispensedAtSocLimit;
    *out++ = queueLength(station.arrivals);
    // Dispenser and vehicle tank are paired by index, so station.vehicles must have an entry for
    // every dispenser.
    for (std::size_t i = 0; i < station.dispensers.size(); ++i) {
      const DispenserState& d = station.dispensers[i];
      const VehicleTank& v = station.vehicles[i];
      *out++ = d.hosePressure / kPascalPerMegapascal;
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
    *out++ = d.hoseTemperature - kCelsiusOffset;
    *out++ = s.vehicleNumberShown;
    *out++ = v.pressure / kPascalPerMegapascal;
    *out++ = v.temperature - kCelsiusOffset;
    *out++ = v.mass;
    *out++ = v.stateOfCharge;
  }
  // The layout walks supplies() in the same order, which keeps each total under its own title.
  for (const SupplyDescriptor* supply : supplies()) *out++ = supply->total(station);
  *out++ = station.state.ambientTemperature - kCelsiusOffset;
}

std::size_t rowRoom(const TimeSeriesLayout& layout) {
  return layout.titles.size() * kRoomPerColumn;
}

// The text gets no terminating null, so callers take its length from the returned pointer.
// `values` must hold at least one element, because the last step overwrites the comma before
// `out`, and no more than the layout has columns.
char* formatTimeSeriesRow(const TimeSeriesLayout& layout, std::span<const double> values, char* out) {
  // Each value as "%.<decimals>f" (a whole number as "%d") and a comma; the last comma becomes the end
  // of the line.
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int decimals = layout.decimals[k];
    // The cast to int cuts off any fraction. The whole-number columns all aggregate as `last`, so
    // an interval's mean never comes through here.
    if (decimals == kIntegerColumn)
      out = std::to_chars(out, out + kRoomPerColumn, static_cast<int>(values[k])).ptr;
    else
      out = writeFixed(out, values[k], decimals);
    *out++ = ',';
  }
  out[-1] = '\n';
  return out;
}

// Resets the counters as well as the layout, so that nothing counted in an earlier run enters this
// one's intervals or limit. The header counts towards bytes_ just as the rows do.
void TimeSeriesWriter::runStarted(const Station& station) {
  layout_ = timeSeriesLayout(station);
  values_.assign(layout_.titles.size(), 0.0);
  sums_.assign(layout_.titles.size(), 0.0);
  steps_ = 0;
  nextRow_ = options_.everySeconds;
  row_.resize(rowRoom(layout_));
  bytes_ = 0;
  endedAt_ = -1.0;
  failure_ = TimeSeriesFailure::none;
  const std::string& header = headerOf(layout_, options_.header);
  std::fputs(header.c_str(), file_);
  bytes_ += static_cast<long long>(header.size());
}

void TimeSeriesWriter::write(std::span<const double> values, double time) {
  // Once the file has ended, even a shorter row that would still fit is dropped, so the file stops
  // at one point and has no gaps.
  if (endedAt_ >= 0.0) return;
  char* const row = row_.data();
  const char* end = formatTimeSeriesRow(layout_, values, row);
  const auto length = static_cast<long long>(end - row);
  // Checked before writing, so the file stays within the limit. With a limit of 1000 and 950 bytes
  // written, a row of 50 still goes in and one of 60 ends the file. When the run is to stop
  // instead, progressPoint does the checking.
  if (!options_.stopRunAtLimit && bytes_ + length > options_.mostBytes) {
    endedAt_ = lastRowTime_;
    return;
  }
  std::fwrite(row, 1, static_cast<std::size_t>(length), file_);
  bytes_ += length;
  lastRowTime_ = time;
}

void TimeSeriesWriter::rowDue(const Station& station) {
  // With everySeconds, the rows come from the steps seen by vehicleObserved; writing here as well
  // would mix both kinds in one file.
  if (options_.everySeconds > 0.0) return;
  fillTimeSeriesRow(station, values_);
  write(values_, station.state.clock);
}

// With everySeconds: each step's values enter the interval's row.
void TimeSeriesWriter::vehicleObserved(const Station& station) {
  // The run's last step ends past its last day, as the rows the day writes do.
  if (options_.everySeconds <= 0.0 || station.state.clock > station.state.days * kSecondsPerDay + 1e-9)
    return;
  // Overwrites the previous step's values, so at the end of the interval the columns marked `last`
  // already hold what they need and only the means require sums.
  fillTimeSeriesRow(station, values_);
  for (std::size_t k = 0; k < values_.size(); ++k)
    if (layout_.aggregates[k] == Aggregate::mean) sums_[k] += values_[k];
  ++steps_;
  // The tolerance lets a clock that rounding left just short of the mark, such as 59.9999999999
  // for 60, still close its interval.
  if (station.state.clock < nextRow_ - 1e-9) return;
  writeInterval(station);
  // Moves on from the mark, not from the clock, so a late row does not shift the later ones. With
  // steps of 3 s and a row every 10 s, the rows fall at 12 s (four steps) and 21 s (three steps).
  nextRow_ += options_.everySeconds;
}

void TimeSeriesWriter::runEnded(const Station& station) {
  // Writes out the steps left since the last full interval; writeInterval does nothing if there
  // are none.
  if (options_.everySeconds > 0.0) writeInterval(station);
}

void TimeSeriesWriter::writeInterval(const Station& station) {
  // Avoids a division by zero, and a repeated row when the run ends exactly on a mark.
  if (steps_ == 0) return;
  // Steps count equally, whatever their length: pressures of 80, 82 and 84 sum to 246 and give 82.
  for (std::size_t k = 0; k < values_.size(); ++k)
    if (layout_.aggregates[k] == Aggregate::mean) values_[k] = sums_[k] / static_cast<double>(steps_);
  write(values_, station.state.clock);
  std::fill(sums_.begin(), sums_.end(), 0.0);
  steps_ = 0;
}

// Returning false ends the run. The size is the file's own position, and rows written since the
// previous progress point may already have carried it past the limit. A failure stays set until
// the next runStarted.
bool TimeSeriesWriter::progressPoint(const Station&) {
  // Looked at only here, so that the steps between stay free of it.
  if (std::ferror(file_))
    failure_ = TimeSeriesFailure::writeError;
  else if (options_.stopRunAtLimit && ftello(file_) > options_.mostBytes)
    failure_ = TimeSeriesFailure::tooLarge;
  return failure_ == TimeSeriesFailure::none;
}

void TimeSeriesRecorder::runStarted(const Station& station) {
  layout_ = timeSeriesLayout(station);
  columns_ = layout_.titles.size();
  rows_ = 0;
  // Clearing keeps the vector's capacity, so a further run can reuse the room.
  values_.clear();
}

void TimeSeriesRecorder::dayStarted(const Station& station) {
  // Rows already stored plus the most this day can add, counted in values, not rows. With a
  // capacity of 1000, a need of 1200 reserves 1500 and a need of 1800 reserves 1800. Growing moves
  // the values, so pointers into them do not outlast a day's start.
  const std::size_t needed = values_.size() + mostRowsOfDay(station) * columns_;
  if (needed > values_.capacity())
    values_.reserve(std::max(needed, values_.capacity() + values_.capacity() / 2));
}

void TimeSeriesRecorder::rowDue(const Station& station) {
  // A row without room is dropped rather than allocated for. The room comes from dayStarted, so
  // that has to run before the day's first row.
  if (values_.size() + columns_ > values_.capacity()) return;  // never: a row a step at the most
  values_.resize(values_.size() + columns_);
  // The resize has just added one row at the end, and it is filled in place. values_ thus holds
  // exactly rows_ * columns_ numbers, which value() relies on.
  fillTimeSeriesRow(station, std::span<double>(values_).last(columns_));
  ++rows_;
}

void TimeSeriesRecorder::write(std::FILE* out, ColumnHeader header) const {
  std::fputs(headerOf(layout_, header).c_str(), out);
  // One buffer serves all rows; each is written with its own length, so leftovers of a longer row
  // before it stay out of the file.
  std::string row(rowRoom(layout_), '\0');
  for (std::size_t r = 0; r < rows_; ++r) {
    const char* end = formatTimeSeriesRow(
        layout_, std::span<const double>(values_).subspan(r * columns_, columns_), row.data());
    std::fwrite(row.data(), 1, static_cast<std::size_t>(end - row.data()), out);
  }
}

}  // namespace h2station
