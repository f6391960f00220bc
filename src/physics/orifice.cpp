#include "physics/orifice.h"

#include <cmath>

#include "physics/property_lookups.h"

namespace h2station {
namespace {

constexpr double kTemperatureStep = 1.0;        // K, of the enthalpy's slope
constexpr double kTemperatureTolerance = 1e-6;  // K
constexpr int kMostIterations = 20;

// The temperature at `pressure` whose table enthalpy is `enthalpy`, by Newton's method from `guess`.
double temperatureOfEnthalpy(const PropertyTables& tables, double pressure, double enthalpy, double guess) {
  double t = guess;
  for (int k = 0; k < kMostIterations; ++k) {
    const double h = enthalpyAt(tables, pressure, t);
    const double slope = (enthalpyAt(tables, pressure, t + kTemperatureStep) - h) / kTemperatureStep;
    const double next = t - (h - enthalpy) / slope;
    if (std::fabs(next - t) < kTemperatureTolerance) return next;
    t = next;
  }
  return t;
}

}  // namespace

double orificeMassFlux(const PropertyTables& tables, double pressure, double temperature,
                       double backPressure) {
  if (!(backPressure < pressure)) return 0.0;
  const double ratio = std::pow(backPressure / pressure, 1.0 / kOrificeSteps);
  const double startEnthalpy = enthalpyAt(tables, pressure, temperature);
  double p = pressure, t = temperature, h = startEnthalpy, density = densityAt(tables, pressure, temperature);
  double largest = 0.0;
  for (int k = 0; k < kOrificeSteps; ++k) {
    const double next = p * ratio;
    // dh = dp/ρ, ρ at the step's start and then at its end (Heun's method).
    const double trialEnthalpy = h + (next - p) / density;
    const double trialDensity =
        densityAt(tables, next, temperatureOfEnthalpy(tables, next, trialEnthalpy, t));
    h += 0.5 * (next - p) * (1.0 / density + 1.0 / trialDensity);
    t = temperatureOfEnthalpy(tables, next, h, t);
    density = densityAt(tables, next, t);
    p = next;
    const double flux = density * std::sqrt(2.0 * (startEnthalpy - h));
    if (flux < largest) break;  // past the throat: the flow is choked
    largest = flux;
  }
  return largest;
}

}  // namespace h2station
