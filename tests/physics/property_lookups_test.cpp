// The bilinear lookups on synthetic tables whose entries make every expected value easy to state:
// entry (r, c) = 1000·r² + c² plus a small offset that tells the tables apart. Rows and columns are
// quadratic, so a wrong pair of rows or columns (or a value held instead of extrapolated) shows;
// column 0 holds NaN, so any read of it shows too.
#include "physics/property_lookups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "day/vehicle_schedule.h"
#include "physics/builtin_property_data.h"
#include "physics/property_tables.h"
#include "station/station.h"

namespace h2station {
namespace {

// Within each set of tables the offsets differ by at least 0.25, far above the tolerances used
// below, so a lookup that reads a neighbouring table misses its expected value. Density and
// viscosity can share 0.0 because they belong to different sets.
constexpr double kDensityOffset = 0.0;
constexpr double kEnergyOffset = 0.5;
constexpr double kPressureOffset = 0.25;
constexpr double kViscosityOffset = 0.0;
constexpr double kHeatCapacityOffset = 0.5;
constexpr double kConductivityOffset = 0.25;
constexpr double kExpansionOffset = 0.75;

// Row 5, column 1 with no offset gives 25·1000 + 1 = 25001. The loop starts at 1 to keep the NaN
// in column 0: it would spread through the interpolation, and EXPECT_NEAR fails on a NaN.
TableRow syntheticRow(int r, double offset) {
  TableRow row{};
  row[0] = std::numeric_limits<double>::quiet_NaN();
  for (int c = 1; c < kTableColumns; ++c) row[c] = 1000.0 * r * r + c * c + offset;
  return row;
}

std::vector<TableRow> syntheticRows(int count, double offset) {
  std::vector<TableRow> rows;
  for (int r = 0; r < count; ++r) rows.push_back(syntheticRow(r, offset));
  return rows;
}

// Built once, on first use, and shared by the tests as constant data. Density and energy have a
// row per 0.1 MPa, so row 1000 is 100 MPa; pressure has a row per 0.1 kg/m³, so row 650 is 65
// kg/m³.
const PropertyTables& syntheticTables() {
  static const PropertyTables tables = [] {
    PropertyTables t;
    t.Darray = syntheticRows(1001, kDensityOffset);
    t.Earray = syntheticRows(1001, kEnergyOffset);
    t.Parray = syntheticRows(651, kPressureOffset);
    return t;
  }();
  return tables;
}

// The same entries in the compiled-in layout, where rows are 1 MPa apart. The static pointer owns
// the heap object for the rest of the run, so the returned reference stays valid.
const BuiltinPropertyTables& syntheticBuiltin() {
  static const std::unique_ptr<BuiltinPropertyTables> builtin = [] {
    auto b = std::make_unique<BuiltinPropertyTables>();
    for (int r = 0; r < kBuiltinRows; ++r) {
      b->viscosityTable[r] = syntheticRow(r, kViscosityOffset);
      b->heatCapacityTable[r] = syntheticRow(r, kHeatCapacityOffset);
      b->conductivityTable[r] = syntheticRow(r, kConductivityOffset);
      b->expansionTable[r] = syntheticRow(r, kExpansionOffset);
    }
    return b;
  }();
  return *builtin;
}

// A grid temperature belongs to the interval that starts there: 210 K gives column 2, not the end
// of column 1. Below 200 K the first interval is kept and from 400 K upwards the last one, so 500
// K still gives column 21; its right-hand neighbour, column 22, is the last in the table.
TEST(TemperatureColumn, PicksTheGridIntervalAndItsSpacing) {
  struct Case {
    double temperature;
    int column;
    double base, spacing;
  };
  const std::vector<Case> cases = {
      {100.0, 1, 200.0, 10.0},   {190.0, 1, 200.0, 10.0},   {200.0, 1, 200.0, 10.0},
      {205.0, 1, 200.0, 10.0},   {209.9, 1, 200.0, 10.0},   {210.0, 2, 210.0, 10.0},
      {250.0, 6, 250.0, 10.0},   {399.5, 20, 390.0, 10.0},  {400.0, 21, 400.0, 100.0},
      {450.0, 21, 400.0, 100.0}, {500.0, 21, 400.0, 100.0}, {650.0, 21, 400.0, 100.0},
  };
  for (const Case& c : cases) {
    const TemperatureColumn tc = temperatureColumn(c.temperature);
    EXPECT_EQ(tc.column, c.column) << c.temperature << " K";
    EXPECT_EQ(tc.baseTemperature, c.base) << c.temperature << " K";
    EXPECT_EQ(tc.spacing, c.spacing) << c.temperature << " K";
  }
}

TEST(PropertyLookups, InterpolateAndExtrapolateAlongTheTemperatureAxis) {
  // Row 0 (zero pressure): the value is the column part c² alone.
  struct Case {
    double temperature, value;
  };
  // The fraction may leave 0 to 1. At 600 K it is (600 − 400)/100 = 2, so the value is 441 +
  // 2·(484 − 441) = 527; at 150 K it is −5, so 1 − 5·(4 − 1) = −14.
  const std::vector<Case> cases = {
      {205.0, 2.5},    // mean of the 200 K (1) and 210 K (4) columns
      {210.0, 4.0},    // the 210 K column itself
      {250.0, 36.0},   // column 6
      {395.0, 420.5},  // mean of 390 K (400) and 400 K (441)
      {400.0, 441.0},  // column 21
      {450.0, 462.5},  // mean of 400 K (441) and 500 K (484)
      {500.0, 484.0},  // column 22
      {600.0, 527.0},  // extrapolated from the 400-500 K interval
      {190.0, -2.0},   // the 200 K value less the 200-210 K difference
      {150.0, -14.0},  // extrapolated from the 200-210 K interval
  };
  for (const Case& c : cases)
    EXPECT_NEAR(densityAt(syntheticTables(), 0.0, c.temperature), c.value, 1e-9) << c.temperature;
}

TEST(PropertyLookups, InterpolateRowsAndExtrapolateBeyondTheTopAndBelowRowZero) {
  using Lookup = double (*)(const PropertyTables&, double, double);
  struct Case {
    const char* name;
    Lookup lookup;
    double argument, temperature, value;
  };
  const PropertyTables& t = syntheticTables();
  // Most cases sit at 200 K, where the column part is 1. At 0.55 MPa, rows 5 and 6 hold 25001 and
  // 36001, mean 30501. Past the top the last pair is kept: 66 kg/m³ is row position 660, so f =
  // 660 − 649 = 11 and the value is 421201001 + 11·1299000 = 435490001, before the offset.
  const std::vector<Case> cases = {
      {"density 0.55 MPa: halfway between rows 5 and 6", densityAt, 0.55e6, 200.0, 30501.0},
      {"density 0.55 MPa, 455 K", densityAt, 0.55e6, 455.0, 30500.0 + 441.0 + 43.0 * 0.55},
      {"density 99.95 MPa: halfway between rows 999 and 1000", densityAt, 99.95e6, 200.0, 999000501.0},
      {"density 100 MPa: row 1000", densityAt, 100e6, 200.0, 1e9 + 1.0},
      {"density 100.05 MPa: rows 999 and 1000 with f = 1.5", densityAt, 100.05e6, 200.0, 1000999501.0},
      {"density -0.05 MPa: rows 0 and 1 with f = -0.5", densityAt, -0.05e6, 200.0, -499.0},
      {"density -0.25 MPa: rows 0 and 1 with f = -2.5", densityAt, -0.25e6, 200.0, -2499.0},
      {"internal energy 100.05 MPa", internalEnergyAt, 100.05e6, 200.0, 1000999501.0 + kEnergyOffset},
      {"internal energy -0.25 MPa", internalEnergyAt, -0.25e6, 210.0, -2496.0 + kEnergyOffset},
      {"pressure 64.95 kg/m³: halfway between rows 649 and 650", pressureAt, 64.95, 200.0,
       421850501.0 + kPressureOffset},
      {"pressure 65 kg/m³: row 650", pressureAt, 65.0, 200.0, 422500001.0 + kPressureOffset},
      {"pressure 66 kg/m³: rows 649 and 650 with f = 11", pressureAt, 66.0, 200.0,
       435490001.0 + kPressureOffset},
      {"pressure -0.3 kg/m³: rows 0 and 1 with f = -3", pressureAt, -0.3, 200.0, -2999.0 + kPressureOffset},
  };
  // Expected values reach 1e9, so 1e-4 leaves room for rounding while still telling apart the 0.25
  // and 0.5 offsets.
  for (const Case& c : cases) EXPECT_NEAR(c.lookup(t, c.argument, c.temperature), c.value, 1e-4) << c.name;
}

TEST(PropertyLookups, BuiltinTablesUseOneMegapascalRowsClampedAtRowNinetyNine) {
  using Lookup = double (*)(const BuiltinPropertyTables&, double, double);
  struct Case {
    const char* name;
    Lookup lookup;
    double pressure, temperature, value;
  };
  const BuiltinPropertyTables& b = syntheticBuiltin();
  // The clamp holds the pair of rows, not the value: 101 MPa continues the line through rows 99
  // and 100, 9801001 + 2·199000 = 10199001. Row 100 itself is reached as f = 1 from row 99. The
  // last case moves on both axes, 500 from half a row and 2.5 from half a column.
  const std::vector<Case> cases = {
      {"viscosity 99.5 MPa: halfway between rows 99 and 100", viscosityAt, 99.5e6, 200.0, 9900501.0},
      {"viscosity 100 MPa: row 100", viscosityAt, 100e6, 200.0, 10000001.0},
      {"viscosity 101 MPa: rows 99 and 100 with f = 2", viscosityAt, 101e6, 200.0, 10199001.0},
      {"viscosity -3 MPa: rows 0 and 1 with f = -3", viscosityAt, -3e6, 200.0, -2999.0},
      {"heat capacity 50 MPa, 300 K", heatCapacityAt, 50e6, 300.0, 2500121.0 + kHeatCapacityOffset},
      {"conductivity 50 MPa, 300 K", conductivityAt, 50e6, 300.0, 2500121.0 + kConductivityOffset},
      {"expansion 50 MPa, 300 K", expansionAt, 50e6, 300.0, 2500121.0 + kExpansionOffset},
      {"expansion 0.5 MPa, 205 K", expansionAt, 0.5e6, 205.0, 500.0 + 2.5 + kExpansionOffset},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.lookup(b, c.pressure, c.temperature), c.value, 1e-6) << c.name;
}

// The quotient is about 9.996, so leaving it out fails clearly. Dividing by the energy entry
// instead of the density shifts it by only about 5e-5, which the 1e-6 tolerance still catches.
TEST(PropertyLookups, EnthalpyIsPressureOverDensityPlusInternalEnergyAtTheSameState) {
  // 1 MPa is row 10, 250 K is column 6: density 100036, internal energy 100036.5.
  EXPECT_NEAR(enthalpyAt(syntheticTables(), 1e6, 250.0), 1e6 / 100036.0 + 100036.0 + kEnergyOffset, 1e-6);
}

}  // namespace
}  // namespace h2station
