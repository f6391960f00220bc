// The columns of the result files that are tables of records, each described once: its name (the CSV
// header's and Python's), how many digits it has after the point and its value in the file's units.
// The CSV writers (result_files.cpp) and Python's records read them.
#pragma once

#include <span>

#include "observers/day_results.h"

namespace h2station {

inline constexpr int kWholeNumber = -1;  // the decimals of a count: written as a whole number

template <typename Record>
struct ResultColumn {
  const char* name;
  int decimals;                                       // digits after the point, or kWholeNumber
  double (*value)(const DayResults&, const Record&);  // in the file's unit; NaN: empty
};

// days.csv: one row a day of the run.
std::span<const ResultColumn<DayRecord>> dayColumns();

}  // namespace h2station
