/*
 * Computes the dispenser valve's mass flow from the difference of the squared pressures, and
 * solves the same equation for the upstream pressure. Both functions share the constants of
 * valve.h, so a change to one formula must be mirrored in the other.
 */
#include "physics/valve.h"

#include <cmath>

#include "base/units.h"

namespace h2station {

double valveFlow(double capacity, double upstreamPressure, double downstreamPressure, double temperature) {
  // Equal or reversed pressures pass no gas, which also keeps a negative difference out of the
  // square root.
  if (upstreamPressure - downstreamPressure <= 0.0) return 0.0;
  const double normalFlow =  // m³/h at normal conditions
      kValveCoefficient * (kFlowCoefficientPerKg * capacity) *
      std::sqrt((upstreamPressure + downstreamPressure) * (upstreamPressure - downstreamPressure) *
                kValvePressureScale / (kSpecificGravity * temperature));
  return normalFlow * kNormalDensity / kSecondsPerHour;
}

double valveUpstreamPressure(double capacity, double flow, double downstreamPressure, double temperature) {
  const double coefficient = kValveCoefficient * kFlowCoefficientPerKg * capacity;
  const double normalFlow = flow / kNormalDensity * kSecondsPerHour;  // m³/h at normal conditions
  // Zero flow gives back the downstream pressure.
  return std::sqrt(downstreamPressure * downstreamPressure + normalFlow * normalFlow * kSpecificGravity *
                                                                 temperature / kValvePressureScale /
                                                                 (coefficient * coefficient));
}

}  // namespace h2station
