// The dispenser valve: the mass flow between two pressures, and its inverse.
#pragma once

namespace h2station {

// The valve equation of the dispenser.
inline constexpr double kValveCoefficient = 2930.0;
inline constexpr double kFlowCoefficientPerKg = 0.01;            // per kg of vehicle tank capacity
inline constexpr double kSpecificGravity = 0.06896265560165975;  // hydrogen against air, 0.0831 / 1.205
inline constexpr double kNormalDensity = 0.0831;                 // kg/m³ at normal conditions
inline constexpr double kValvePressureScale = 1e-12;             // Pa² to MPa²

// Mass flow, kg/s, of one dispenser through the valve from the upstream to the downstream pressure (Pa)
// for gas at `temperature` (K); `capacity` is the vehicle tank's, kg.
double valveFlow(double capacity, double upstreamPressure, double downstreamPressure, double temperature);

// Upstream pressure (Pa) at which the dispenser valve passes `flow` kg/s (> 0) into a tank at
// `downstreamPressure` for gas at `temperature`: the inverse of valveFlow.
double valveUpstreamPressure(double capacity, double flow, double downstreamPressure, double temperature);

}  // namespace h2station
