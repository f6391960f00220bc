// The vehicle tanks that vehicle.preset names: published tanks, each a cylinder with its wall layers,
// and the number of them a vehicle carries. A vehicle of any capacity takes its preset's inner area per
// kg (the tanks' inner area over their capacity at their class's full density), inner diameter and
// wall, so that its gas meets the wall a tank of that kind gives it.
#pragma once

#include <array>
#include <string_view>

#include "physics/filled_tank.h"
#include "physics/tank_thermal.h"

namespace h2station {

struct VehicleTankPreset {
  std::string_view word;          // of vehicle.preset
  int tanks;                      // tanks of one vehicle
  double innerDiameter;           // m
  double innerLength;             // m, between the flat ends the model takes
  double fullDensity;             // kg/m³ of its class when full (40.29 H70, 24.02 H35)
  std::array<WallLayer, 2> wall;  // from the inside out
};

// A Type IV tank of 29 L, 0.230 m by 0.698 m inside, and its 24.5 mm wall taken as one material (density
// 1249 kg/m³, heat capacity 1134 J/(kg·K), conductivity 0.385 W/(m·K)), split at the liner's usual 5 mm:
// N. de Miguel et al., "Compressed hydrogen tanks for on-board application: thermal behaviour during
// cycling", Int. J. Hydrogen Energy 40 (2015) 6449-6458 (the JRC's GasTeF tests; the wall as lumped in
// the comparison of its discharge). 0.50 m² of inner wall per kg at 70 MPa.
inline constexpr std::array<WallLayer, 2> kTypeFour29LitreWall = {{
    {0.005, 1249.0, 1134.0, 0.385, kLinerNodes},
    {0.0195, 1249.0, 1134.0, 0.385, kShellNodes},
}};

// A Type III tank of 74 L, 0.358 m by 0.7451 m inside, with a 4 mm aluminium liner and a 15 mm
// carbon-fibre shell (the shell's density as published with the comparison of this tank's fills):
// C. J. B. Dicken, W. Mérida, J. Power Sources 165 (2007) 324-336. 0.58 m² of inner wall per kg at 35 MPa.
inline constexpr std::array<WallLayer, 2> kTypeThree74LitreWall = {{
    {0.004, 2700.0, 900.0, 167.0, kLinerNodes},
    {0.015, 938.0, 1494.0, 1.0, kShellNodes},
}};

// light-duty-h70: four of the 29 L tanks, 4.7 kg. bus-h35: twenty of the 74 L tanks, 36 kg. truck-h70:
// thirty-two of the 29 L tanks, 37 kg; no larger 70 MPa tank's measured geometry and wall is at hand,
// so a truck's gas meets the wall per kg of the light-duty tank. Entry i is the preset of code i + 1.
inline constexpr std::array<VehicleTankPreset, 3> kVehicleTankPresets = {{
    {"light-duty-h70", 4, 0.230, 0.698, 40.29, kTypeFour29LitreWall},
    {"bus-h35", 20, 0.358, 0.7451, 24.02, kTypeThree74LitreWall},
    {"truck-h70", 32, 0.230, 0.698, 40.29, kTypeFour29LitreWall},
}};

// Inner area per kg of capacity of the preset's tanks, m²/kg.
inline double innerAreaPerKilogram(const VehicleTankPreset& preset) {
  return cylinderInnerArea(preset.innerDiameter, preset.innerLength) /
         (cylinderVolume(preset.innerDiameter, preset.innerLength) * preset.fullDensity);
}

// The preset of a vehicle.preset code (1..3), or null for custom (0).
inline const VehicleTankPreset* vehicleTankPreset(int code) {
  return code >= 1 && code <= static_cast<int>(kVehicleTankPresets.size()) ? &kVehicleTankPresets[code - 1]
                                                                           : nullptr;
}

}  // namespace h2station
