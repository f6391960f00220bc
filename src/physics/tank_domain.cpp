/*
 * Checks one tank state against its limits and words the message for a failing one, from the
 * quantity and the SI value the check hands back.
 */
#include "physics/tank_domain.h"

#include <cmath>

#include "base/text_input.h"
#include "base/units.h"
#include "physics/table_grid.h"

namespace h2station {

bool outsideTankDomain(double mass, double pressure, double temperature, TankQuantity& quantity,
                       double& value) {
  // The negated range test catches NaN, which mass < 0.0 would let through; with several
  // quantities outside, the order mass, pressure, temperature decides which is reported.
  if (!(mass >= 0.0 && std::isfinite(mass))) {
    quantity = TankQuantity::mass;
    value = mass;
  } else if (!(pressure >= 0.0 && std::isfinite(pressure))) {
    quantity = TankQuantity::pressure;
    value = pressure;
  } else if (!(temperature >= kLowestTableTemperature && temperature <= kHighestTableTemperature)) {
    quantity = TankQuantity::temperature;
    value = temperature;
  } else {
    // Neither output is written here, so they hold a finding only after true.
    return false;
  }
  return true;
}

namespace {

// A value in its unit, or what a value that is no number is.
std::string amount(double value, const char* unit) {
  // Non-finite values return before the unit is appended, giving "mass is not a number" without
  // kg.
  if (std::isnan(value)) return "not a number";
  if (std::isinf(value)) return value > 0.0 ? "infinite" : "minus infinity";
  return numberInMessage(value) + " " + unit;
}

}  // namespace

std::string tankQuantityText(TankQuantity quantity, double value) {
  switch (quantity) {
    case TankQuantity::mass:
      return "mass is " + amount(value, "kg");
    case TankQuantity::pressure:
      return "pressure is " + amount(value / kPascalPerMegapascal, "MPa");
    case TankQuantity::temperature:
      return "gas temperature is " + amount(value - kCelsiusOffset, "°C") + ", outside the " +
             numberInMessage(kLowestTableTemperature - kCelsiusOffset) + " to " +
             numberInMessage(kHighestTableTemperature - kCelsiusOffset) + " °C of the property tables";
  }
  // Reached only when quantity holds none of the three enumerators.
  return {};
}

}  // namespace h2station
