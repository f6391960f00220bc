/*
 * Computes four tables of hydrogen properties over a grid of pressure and temperature. Each value
 * is a correlation's result multiplied by a factor that pulls it onto a small set of published
 * entries, then rounded to the digits of its table. A definition ties an array name to its digits,
 * entries and correlation, and builtinTableValues walks the grid with it, asking calibrationFactor
 * for the correction at each point. Grid and published pressures are in MPa while the correlations
 * take Pa, so every call to one converts.
 */
#include "h2tables/builtin_tables.h"

#include <charconv>
#include <string>

#include "base/number_text.h"
#include "h2tables/hydrogen_eos.h"
#include "h2tables/transport.h"

namespace h2tables {
namespace {

constexpr double kPascalPerMegapascal = 1e6;  // Pa/MPa

// Correlations at (pressure, temperature); pressure 0 gives the zero-density limit of each.
double viscosityAtPressure(double pressure, double temperature) {
  // The correlation works on density, so the pressure is first inverted through the equation of
  // state.
  return viscosity(densityFromPressure(pressure, temperature), temperature);
}

double heatCapacityAtPressure(double pressure, double temperature) {
  return isobaricHeatCapacity(densityFromPressure(pressure, temperature), temperature);
}

double conductivityAtPressure(double pressure, double temperature) {
  return thermalConductivity(densityFromPressure(pressure, temperature), temperature);
}

double expansionAtPressure(double pressure, double temperature) {
  // At zero pressure this is 1/T: 0.003333 at 300 K against the printed 0.003332, a factor of
  // about 0.9996.
  return isobaricExpansion(densityFromPressure(pressure, temperature), temperature);
}

// The published entries the compiled-in tables must hold as printed.
// Rows 0, 10, 50, 100 MPa; columns 200, 250, 300, 350, 400, 500 K.
constexpr PublishedEntries kPublishedViscosity = {{
    {6.806e-06, 7.926e-06, 8.967e-06, 9.95e-06, 1.089e-05, 1.249e-05},
    {7.185e-06, 8.224e-06, 9.214e-06, 1.016e-05, 1.107e-05, 1.264e-05},
    {9.2e-06, 9.72e-06, 1.04e-05, 1.114e-05, 1.191e-05, 1.33e-05},
    {1.241e-05, 1.211e-05, 1.226e-05, 1.265e-05, 1.316e-05, 1.427e-05},
}};

constexpr PublishedEntries kPublishedHeatCapacity = {{
    {13545.59653, 14058.00557, 14315.16084, 14431.99876, 14480.19473, 14510.63818},
    {14162.69955, 14440.04832, 14568.20331, 14607.53863, 14606.00157, 14583.50911},
    {14602.7129, 14959.87364, 15033.30813, 14994.78227, 14920.8226, 14796.57363},
    {14256.24659, 14892.93973, 15109.07447, 15133.58468, 15080.76274, 14949.18844},
}};

constexpr PublishedEntries kPublishedConductivity = {{
    {0.13221, 0.16059, 0.18617, 0.20947, 0.23106, 0.26715},
    {0.1437, 0.1698, 0.194, 0.2163, 0.2371, 0.2722},
    {0.1956, 0.2116, 0.2291, 0.2467, 0.264, 0.2947},
    {0.2629, 0.2693, 0.279, 0.2908, 0.3033, 0.3279},
}};

constexpr PublishedEntries kPublishedExpansion = {{
    {0.005, 0.004005, 0.003332, 0.002858, 0.002499, 0.001999},
    {0.004873, 0.003862, 0.003202, 0.002746, 0.002404, 0.00193},
    {0.003592, 0.00302, 0.002597, 0.002282, 0.002035, 0.001677},
    {0.002624, 0.002323, 0.002073, 0.00187, 0.001702, 0.001444},
}};

// Index i of the interval [nodes[i], nodes[i+1]] holding x (the last one at and above the top node)
// and the weight of nodes[i+1] in it.
template <std::size_t N>
void locate(const std::array<double, N>& nodes, double x, std::size_t& index, double& weight) {
  // The nodes must ascend and number at least two.
  index = 0;
  // Stopping at the second-to-last node keeps nodes[index + 1] in range. With pressures 0, 10, 50,
  // 100, x = 30 gives index 1 and weight 0.5, and x = 100 gives index 2 and weight 1.
  while (index + 2 < N && x >= nodes[index + 1]) {
    ++index;
  }
  // Not clamped: an x outside the nodes gives a weight below 0 or above 1, and the caller then
  // extrapolates.
  weight = (x - nodes[index]) / (nodes[index + 1] - nodes[index]);
}

}  // namespace

double gridTemperature(int column) {
  // Columns 1 to 21 run from 200 to 400 K in steps of 10 K, and column 22 is 500 K.
  return column < 22 ? 190.0 + 10.0 * column : 500.0;
}

const std::array<BuiltinTableDefinition, 4>& builtinTableDefinitions() {
  // The digit count of each table must cover its longest published entry, or rounding would alter
  // that entry: 13545.59653 needs all 10.
  static const std::array<BuiltinTableDefinition, 4> definitions = {{
      {"kViscosityTableValues", "Dynamic viscosity, Pa·s", 4, kPublishedViscosity, viscosityAtPressure},
      {"kHeatCapacityTableValues", "Isobaric specific heat capacity cp, J/(kg·K)", 10, kPublishedHeatCapacity,
       heatCapacityAtPressure},
      {"kConductivityTableValues", "Thermal conductivity, W/(m·K)", 5, kPublishedConductivity,
       conductivityAtPressure},
      {"kExpansionTableValues", "Isobaric volumetric expansion coefficient, 1/K", 4, kPublishedExpansion,
       expansionAtPressure},
  }};
  return definitions;
}

double calibrationFactor(const BuiltinTableDefinition& table, double pressureMpa, double temperature) {
  std::size_t i = 0;
  std::size_t j = 0;
  double wp = 0.0;
  double wt = 0.0;
  locate(kPublishedPressuresMpa, pressureMpa, i, wp);
  locate(kPublishedTemperatures, temperature, j, wt);
  // Ratio published / correlation at a published point.
  const auto ratio = [&table](std::size_t row, std::size_t column) {
    return table.published[row][column] /
           table.correlation(kPublishedPressuresMpa[row] * kPascalPerMegapascal,
                             kPublishedTemperatures[column]);
  };
  // Bilinear in the four surrounding ratios. At 30 MPa and 275 K both weights are 0.5, giving
  // their plain mean; at a published point a single ratio is left, which cancels the correlation
  // and leaves the published entry.
  return (1.0 - wp) * ((1.0 - wt) * ratio(i, j) + wt * ratio(i, j + 1)) +
         wp * ((1.0 - wt) * ratio(i + 1, j) + wt * ratio(i + 1, j + 1));
}

double roundToSignificantDigits(double value, int digits) {
  // Scientific notation puts one digit before the point, hence digits - 1 after it. Reading the
  // text back yields the double that the printed decimal denotes, which scaling by powers of ten
  // would not ensure.
  const std::string text = h2station::scientificText(value, digits - 1);
  double rounded = value;
  // A failed parse leaves the unrounded value in place.
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  return rounded;
}

std::vector<double> builtinTableValues(const BuiltinTableDefinition& table) {
  // Filled with zeros because the loop below skips column 0, which must stay 0.0.
  std::vector<double> values(static_cast<std::size_t>(kBuiltinRows) * kTableColumns, 0.0);
  for (int row = 0; row < kBuiltinRows; ++row) {
    const double pressureMpa = row;
    for (int column = 1; column < kTableColumns; ++column) {
      const double temperature = gridTemperature(column);
      const double value = table.correlation(pressureMpa * kPascalPerMegapascal, temperature) *
                           calibrationFactor(table, pressureMpa, temperature);
      // Rounding also removes the last-bit error of multiplying by published / correlation, so
      // published points come out exactly as printed.
      values[static_cast<std::size_t>(row) * kTableColumns + column] =
          roundToSignificantDigits(value, table.significantDigits);
    }
  }
  return values;
}

}  // namespace h2tables
