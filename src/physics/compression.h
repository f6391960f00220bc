// The electric energy of a compressor from the state it works between: a compression in stages with
// intercooling back to the suction temperature, each stage at its isentropic efficiency, driven by a
// motor; and the isothermal work, the least any compressor can spend between the same pressures.
#pragma once

#include "physics/property_tables.h"

namespace h2station {

// The constants of the hydrogen property tables.
inline constexpr double kMolarGasConstant = 8.314472;                                   // J/(mol·K)
inline constexpr double kHydrogenMolarMass = 2.01588e-3;                                // kg/mol
inline constexpr double kHydrogenGasConstant = kMolarGasConstant / kHydrogenMolarMass;  // J/(kg·K)

struct CompressorEfficiency {
  double isentropic = 1.0;         // of every stage, in (0, 1]
  double motor = 1.0;              // in (0, 1]
  double maxStageRatio = 2.0;      // largest pressure ratio of one stage, above 1
  double heatCapacityRatio = 1.4;  // k = c_p / c_v of the gas, above 1
};

// The fewest stages whose equal pressure ratios stay at or below `maxStageRatio`; 1 for a ratio at or
// below 1 (no compression).
int compressionStages(double pressureRatio, double maxStageRatio);

// What the efficiencies fix of every compression, worked out once for a day.
struct CompressionTerms {
  double logMaxStageRatio = 0.0;  // ln of the largest ratio of a stage
  double exponent = 0.0;          // (k − 1) / k
  double factor = 0.0;            // k / (k − 1) / η_is / η_motor
};
CompressionTerms compressionTerms(const CompressorEfficiency& efficiency);

// The compressibility factor p / (ρ R T), with ρ from the density table.
double compressibilityAt(const PropertyTables& tables, double pressure, double temperature);

// The electric energy, J, of compressing `mass` kg from `suctionPressure` to `dischargePressure` (Pa) at
// `suctionTemperature` (K), with `compressibility` the mean of the gas's compressibility factor:
//   Z (m/M) R T_s N k/(k−1) [(p_d/p_s)^((k−1)/(N k)) − 1] / η_is / η_motor,
// N from compressionStages. Nothing is spent where the discharge is not above the suction.
double compressionEnergy(double mass, double suctionPressure, double dischargePressure,
                         double suctionTemperature, double compressibility,
                         const CompressorEfficiency& efficiency);
double compressionEnergy(double mass, double suctionPressure, double dischargePressure,
                         double suctionTemperature, double compressibility, const CompressionTerms& terms);

// The isothermal work, J, between the same pressures at the suction temperature, Z (m/M) R T_s ln(p_d/p_s):
// the limit of infinitely many perfect stages. Zero where the discharge is not above the suction.
double isothermalCompressionWork(double mass, double suctionPressure, double dischargePressure,
                                 double suctionTemperature, double compressibility);

// The mean compressibility at suction and discharge, both at the suction temperature (the gas is
// cooled back to it after every stage), then compressionEnergy.
double compressionEnergyAt(const PropertyTables& tables, double mass, double suctionPressure,
                           double dischargePressure, double suctionTemperature,
                           const CompressionTerms& terms);

// The mean compressibility of a compression between two pressures at the suction temperature.
double meanCompressibility(const PropertyTables& tables, double suctionPressure, double dischargePressure,
                           double suctionTemperature);

}  // namespace h2station
