// The compiled-in property tables as the simulator links them: the published entries stand in them
// exactly as printed, column 0 is 0.0, and the values are positive and smooth over the grid.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "physics/builtin_property_data.h"

namespace {

using h2station::kBuiltinRows;
using h2station::kTableColumns;
using Values = std::array<double, h2station::kBuiltinTableValues>;

// One table under test. The values member refers to the linked array itself, so the tests read the
// compiled-in data and not a copy; the name only labels failure messages.
struct PublishedTable {
  std::string name;
  const Values& values;
  // Rows 0, 10, 50, 100 MPa; columns 200, 250, 300, 350, 400, 500 K.
  std::array<std::array<double, 6>, 4> entries;
};

// Rows are 1 MPa apart starting from 0, so a row index is also its pressure in MPa. The order here
// must match the rows of the entries.
const std::array<int, 4> kPublishedRows = {0, 10, 50, 100};
// Column c stands for 190 + 10c K up to column 21 (column 6 is 250 K, column 21 is 400 K); column
// 22 jumps to 500 K.
const std::array<int, 6> kPublishedColumns = {1, 6, 11, 16, 21, 22};

const std::array<PublishedTable, 4>& publishedTables() {
  // The entries are spelled out here instead of being taken from the generator, so a figure
  // altered there and regenerated into the tables fails the comparison.
  static const std::array<PublishedTable, 4> tables = {{
      {"viscosity",
       h2station::kViscosityTableValues,
       {{{6.806e-06, 7.926e-06, 8.967e-06, 9.95e-06, 1.089e-05, 1.249e-05},
         {7.185e-06, 8.224e-06, 9.214e-06, 1.016e-05, 1.107e-05, 1.264e-05},
         {9.2e-06, 9.72e-06, 1.04e-05, 1.114e-05, 1.191e-05, 1.33e-05},
         {1.241e-05, 1.211e-05, 1.226e-05, 1.265e-05, 1.316e-05, 1.427e-05}}}},
      {"heat capacity",
       h2station::kHeatCapacityTableValues,
       {{{13545.59653, 14058.00557, 14315.16084, 14431.99876, 14480.19473, 14510.63818},
         {14162.69955, 14440.04832, 14568.20331, 14607.53863, 14606.00157, 14583.50911},
         {14602.7129, 14959.87364, 15033.30813, 14994.78227, 14920.8226, 14796.57363},
         {14256.24659, 14892.93973, 15109.07447, 15133.58468, 15080.76274, 14949.18844}}}},
      {"conductivity",
       h2station::kConductivityTableValues,
       {{{0.13221, 0.16059, 0.18617, 0.20947, 0.23106, 0.26715},
         {0.1437, 0.1698, 0.194, 0.2163, 0.2371, 0.2722},
         {0.1956, 0.2116, 0.2291, 0.2467, 0.264, 0.2947},
         {0.2629, 0.2693, 0.279, 0.2908, 0.3033, 0.3279}}}},
      {"expansion",
       h2station::kExpansionTableValues,
       {{{0.005, 0.004005, 0.003332, 0.002858, 0.002499, 0.001999},
         {0.004873, 0.003862, 0.003202, 0.002746, 0.002404, 0.00193},
         {0.003592, 0.00302, 0.002597, 0.002282, 0.002035, 0.001677},
         {0.002624, 0.002323, 0.002073, 0.00187, 0.001702, 0.001444}}}},
  }};
  return tables;
}

double at(const Values& values, int row, int column) {
  // Storage is row-major, with column 0 taking a place in every row; neither index is
  // range-checked.
  return values[row * kTableColumns + column];
}

TEST(BuiltinTables, HoldThePublishedEntriesExactly) {
  for (const PublishedTable& table : publishedTables()) {
    for (std::size_t i = 0; i < kPublishedRows.size(); ++i) {
      for (std::size_t j = 0; j < kPublishedColumns.size(); ++j) {
        // Exact equality is intended, because a table value rounded to its printed digits is the
        // same double as the literal. For i = 1 and j = 1, viscosity at row 10, column 6 must be
        // 8.224e-06.
        EXPECT_EQ(at(table.values, kPublishedRows[i], kPublishedColumns[j]), table.entries[i][j])
            << table.name << " row " << kPublishedRows[i] << " column " << kPublishedColumns[j];
      }
    }
  }
}

TEST(BuiltinTables, ColumnZeroIsZeroAndGridValuesArePositive) {
  for (const PublishedTable& table : publishedTables()) {
    for (int row = 0; row < kBuiltinRows; ++row) {
      EXPECT_EQ(at(table.values, row, 0), 0.0) << table.name << " row " << row;
      // Starts at 1 because column 0 holds no property. A NaN fails here too, since it compares
      // false.
      for (int column = 1; column < kTableColumns; ++column) {
        EXPECT_GT(at(table.values, row, column), 0.0) << table.name << " row " << row << " column " << column;
      }
    }
  }
}

TEST(BuiltinTables, AreSmoothOverTheGrid) {
  // Between neighbouring rows (1 MPa) the properties change by under 2 %, between neighbouring
  // 10 K columns by under 6 % (expansion ~1/T is the steepest), and the second differences stay
  // within 1 % of the value: a kink or jump in the calibration between published points would show.
  for (const PublishedTable& table : publishedTables()) {
    const Values& v = table.values;
    for (int row = 0; row < kBuiltinRows; ++row) {
      for (int column = 1; column < kTableColumns; ++column) {
        const double value = at(v, row, column);
        const std::string where =
            table.name + " row " + std::to_string(row) + " column " + std::to_string(column);
        if (row + 1 < kBuiltinRows) {
          EXPECT_LT(std::abs(at(v, row + 1, column) - value), 0.02 * value) << where;
        }
        // Column 21 is left out because its right neighbour is 100 K away: viscosity in row 0
        // rises from 1.089e-05 to 1.249e-05 there, about 15 %.
        if (column < 21) {
          EXPECT_LT(std::abs(at(v, row, column + 1) - value), 0.06 * value) << where;
        }
        if (row > 0 && row + 1 < kBuiltinRows) {
          // Zero on a straight line, so this catches bends that the step limit lets through: 98.5,
          // 100, 100 has steps within 2 %, but a second difference of -1.5 against a limit of 1.
          const double second = at(v, row + 1, column) - 2.0 * value + at(v, row - 1, column);
          EXPECT_LT(std::abs(second), 0.01 * value) << where;
        }
        // Needs evenly spaced neighbours on both sides: column 1 would take in the zero of column
        // 0, and column 21 the wide step to 500 K.
        if (column > 1 && column < 21) {
          const double second = at(v, row, column + 1) - 2.0 * value + at(v, row, column - 1);
          EXPECT_LT(std::abs(second), 0.01 * value) << where;
        }
      }
    }
  }
}

}  // namespace
