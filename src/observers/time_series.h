// The run's time series: one row of the station's state each second of a fill and every 20 s otherwise
// (the day decides when), laid out once at the run's start; its time runs on from the run's start
// over every day. The writer puts the rows into a CSV file as
// they come; the recorder keeps their values at full precision, for Python and for a file written later.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "day/day_observer.h"

namespace h2station {

struct Station;

// The columns of a station's time series: time, LH2 storage, three per bank of each class, then 16
// fixed columns.
struct TimeSeriesLayout {
  std::vector<std::string> titles;  // as the header writes them
  std::vector<int> decimals;        // digits after the point; kIntegerColumn for a whole number
  std::string header;               // the header line, with its newline
};

inline constexpr int kIntegerColumn = -1;

TimeSeriesLayout timeSeriesLayout(const Station& station);

// The values of the row of the station's state now, in the layout's order and the file's units (MPa,
// °C, kg, g/s; a bank away with its trailer shows zeros).
void fillTimeSeriesRow(const Station& station, std::span<double> values);

// Writes one row of values as the layout prints it; `out` needs rowRoom(layout) characters. Returns the
// end of the text (after its newline).
char* formatTimeSeriesRow(const TimeSeriesLayout& layout, std::span<const double> values, char* out);
std::size_t rowRoom(const TimeSeriesLayout& layout);

// The most bytes a time-series file may take; a day that writes more is stopped.
inline constexpr long long kMostTimeSeriesBytes = 2000000000;

// Why a time-series file stopped the day.
enum class TimeSeriesFailure {
  none,
  writeError,  // a write to the file failed
  tooLarge,    // the file passed kMostTimeSeriesBytes
};

// Writes the header at the run's start and every row as it is due. At each progress point it looks at
// the file: a failed write or a file past kMostTimeSeriesBytes ends the day.
class TimeSeriesWriter final : public DayObserver {
 public:
  explicit TimeSeriesWriter(std::FILE* file) : file_(file) {}
  void runStarted(const Station& station) override;
  void rowDue(const Station& station) override;
  bool progressPoint(const Station& station) override;
  TimeSeriesFailure failure() const { return failure_; }

 private:
  std::FILE* file_;
  TimeSeriesLayout layout_;
  std::vector<double> values_;  // the row being written
  std::string row_;             // its text, sized with the layout
  TimeSeriesFailure failure_ = TimeSeriesFailure::none;
};

// Keeps every row's values, row by row. Each day's start makes room for a row each step of the day, so
// the steps never allocate; the room grows between days, by at least half, as the rows do.
class TimeSeriesRecorder final : public DayObserver {
 public:
  void runStarted(const Station& station) override;
  void dayStarted(const Station& station) override;
  void rowDue(const Station& station) override;
  const TimeSeriesLayout& layout() const { return layout_; }
  std::size_t rows() const { return rows_; }
  // The values of row `row`, column `column`.
  double value(std::size_t row, std::size_t column) const { return values_[row * columns_ + column]; }
  const std::vector<double>& values() const { return values_; }  // row by row
  // The recorded rows as the writer would have written them, header included.
  void write(std::FILE* out) const;

 private:
  TimeSeriesLayout layout_;
  std::size_t columns_ = 0;
  std::size_t rows_ = 0;
  std::vector<double> values_;
};

}  // namespace h2station
