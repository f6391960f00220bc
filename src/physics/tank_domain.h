// The physical domain of a tank's gas: a mass and a pressure that are finite and not negative, and a
// temperature within the property tables (beyond them a lookup only extrapolates). The station's day and
// the fill laboratory stop at the first step that leaves it.
#pragma once

#include <cstdint>
#include <string>

namespace h2station {

enum class TankQuantity : std::uint8_t { mass, pressure, temperature };

// The first quantity of a tank's state (kg, Pa, K) outside the domain, with its value; false when all
// are inside. A NaN fails every comparison and so is outside. A few comparisons, no lookup.
bool outsideTankDomain(double mass, double pressure, double temperature, TankQuantity& quantity,
                       double& value);

// "mass is -0.74 kg", "pressure is -45 MPa", "gas temperature is -216 °C, outside ..." for a message.
std::string tankQuantityText(TankQuantity quantity, double value);

}  // namespace h2station
