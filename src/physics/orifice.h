// The flow of gas out of a tank through an orifice: an isentropic nozzle from the tank's state to its
// throat, choked where the throat reaches the speed of sound.
#pragma once

#include "physics/property_tables.h"

namespace h2station {

inline constexpr int kOrificeSteps = 200;  // steps of the isentrope from the tank's pressure down

// Mass flux, kg/(m²·s), of an isentropic nozzle from gas at `pressure` (Pa) and `temperature` (K) into
// `backPressure` (Pa): the largest ρ·√(2·(h₀ − h)) along the isentrope between the two pressures (the
// throat's, choked where that largest lies above the back pressure). The isentrope is stepped in
// kOrificeSteps equal ratios of pressure with dh = dp/ρ, each step's temperature the one of the
// tables' enthalpy. Zero when the back pressure is not below the tank's.
double orificeMassFlux(const PropertyTables& tables, double pressure, double temperature,
                       double backPressure);

}  // namespace h2station
