// The run's time series: one row of the station's state each second of a fill and every 20 s otherwise
// (the day decides when), laid out once at the run's start; its time runs on from the run's start
// over every day. The writer puts the rows into a CSV file as
// they come; the recorder keeps their values at full precision, for Python and for a file written later.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "day/day_observer.h"

namespace h2station {

struct Station;

inline constexpr int kIntegerColumn = -1;

// Which header a file of rows carries: the positional form's titles ("HP1 press"), or the names that
// runs of a station file and Python give the columns ("hp1_pressure_mpa": snake_case, the unit last).
enum class ColumnHeader { titles, names };

// How a row written every S seconds (--timeseries-every) gives a column over its interval: the mean of
// its steps, or the value of the last (for totals since the run's start, counts and the time).
enum class Aggregate { mean, last };

// Where a column belongs: the station's own, one of each bank ("HP1 press") or dispenser with
// arrivals ("D1 flow"), the one modelled fill's (without arrivals), the queue's, the supplies'.
enum class ColumnGroup { station, bank, fill, arrivals, dispenser, supply };

// One column of the time series; a bank's or dispenser's title and name follow its prefix ("HP1 ",
// "hp1_"; "D1 ", "d1_"). The one table of the columns: the writers, Python and the docs read it.
struct TimeSeriesColumn {
  ColumnGroup group;
  std::string_view title;  // in the positional form's header
  std::string_view name;   // in the header of station-file runs and in Python
  std::string_view unit;   // empty for a count
  Aggregate aggregate;
  int decimals;  // digits after the point; kIntegerColumn for a whole number
  std::string_view meaning;
};
std::span<const TimeSeriesColumn> timeSeriesColumns();

// The name of the column of a title ("HP1 press" gives "hp1_pressure_mpa"); empty for none.
std::string timeSeriesName(std::string_view title);

// The columns of a station's time series: time, LH2 storage, three per bank of each class, then the
// fill's (or, with arrivals, the queue's and five per dispenser), then the supplies' and the ambient.
struct TimeSeriesLayout {
  std::vector<std::string> titles;  // as the positional form's header writes them
  std::vector<std::string> names;   // as the header of station-file runs writes them
  std::vector<int> decimals;        // digits after the point; kIntegerColumn for a whole number
  std::vector<Aggregate> aggregates;
  std::string header;       // the header line of titles, with its newline
  std::string namedHeader;  // the header line of names, with its newline
};
const std::string& headerOf(const TimeSeriesLayout& layout, ColumnHeader header);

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

struct TimeSeriesOptions {
  ColumnHeader header = ColumnHeader::titles;
  double everySeconds = 0.0;   // above 0: a row every so many seconds of the run, its columns aggregated
  bool stopRunAtLimit = true;  // false: the file ends before passing mostBytes, the run goes on
  long long mostBytes = kMostTimeSeriesBytes;
};

// Writes the header at the run's start and every row as it is due (with everySeconds, a row at each
// multiple of it, and one for the rest of the run's last interval). At each progress point it looks
// at the file: a failed write ends the run, and so does a file past kMostTimeSeriesBytes unless the
// options keep the run going; then the file ends with the last row that keeps it within the limit.
class TimeSeriesWriter final : public DayObserver {
 public:
  explicit TimeSeriesWriter(std::FILE* file, TimeSeriesOptions options = {})
      : file_(file), options_(options) {}
  void runStarted(const Station& station) override;
  void rowDue(const Station& station) override;
  void vehicleObserved(const Station& station) override;
  bool progressPoint(const Station& station) override;
  void runEnded(const Station& station) override;
  TimeSeriesFailure failure() const { return failure_; }
  // The time of the last row written when the file ended at the limit and the run went on; below 0
  // when it did not.
  double endedAt() const { return endedAt_; }

 private:
  void write(std::span<const double> values, double time);
  void writeInterval(const Station& station);  // the row of the interval's steps

  std::FILE* file_;
  TimeSeriesOptions options_;
  TimeSeriesLayout layout_;
  std::vector<double> values_;  // the row being written
  std::vector<double> sums_;    // of the steps of the interval, with everySeconds
  long long steps_ = 0;         // in the interval
  double nextRow_ = 0.0;        // s, the end of the interval
  std::string row_;             // its text, sized with the layout
  long long bytes_ = 0;         // written so far
  double lastRowTime_ = 0.0;
  double endedAt_ = -1.0;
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
  void write(std::FILE* out, ColumnHeader header = ColumnHeader::titles) const;

 private:
  TimeSeriesLayout layout_;
  std::size_t columns_ = 0;
  std::size_t rows_ = 0;
  std::vector<double> values_;
};

}  // namespace h2station
