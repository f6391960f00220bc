#include "physics/compression.h"

#include <algorithm>
#include <cmath>

#include "physics/property_lookups.h"

namespace h2station {
namespace {

constexpr int kMostStages = 1000000;      // bounds the count for a stage ratio barely above 1
constexpr double kRatioRounding = 1e-12;  // relative

}  // namespace

int compressionStages(double pressureRatio, double maxStageRatio) {
  if (!(pressureRatio > 1.0)) return 1;
  // Where the ratio is a power of the stage ratio, the logarithms' quotient may come out a hair above
  // the whole number; a stage ratio within rounding of the largest still counts as at or below it.
  const double quotient = std::log(pressureRatio) / std::log(maxStageRatio);
  int stages = quotient < kMostStages ? std::max(1, static_cast<int>(std::ceil(quotient))) : kMostStages;
  while (stages > 1 && std::pow(pressureRatio, 1.0 / (stages - 1)) <= maxStageRatio * (1.0 + kRatioRounding))
    --stages;
  return stages;
}

double compressibilityAt(const PropertyTables& tables, double pressure, double temperature) {
  return pressure / (densityAt(tables, pressure, temperature) * kHydrogenGasConstant * temperature);
}

double meanCompressibility(const PropertyTables& tables, double suctionPressure, double dischargePressure,
                           double suctionTemperature) {
  return 0.5 * (compressibilityAt(tables, suctionPressure, suctionTemperature) +
                compressibilityAt(tables, dischargePressure, suctionTemperature));
}

double compressionEnergy(double mass, double suctionPressure, double dischargePressure,
                         double suctionTemperature, double compressibility,
                         const CompressorEfficiency& efficiency) {
  if (!(mass > 0.0) || !(suctionPressure > 0.0) || !(dischargePressure > suctionPressure)) return 0.0;
  const double ratio = dischargePressure / suctionPressure;
  const int stages = compressionStages(ratio, efficiency.maxStageRatio);
  const double k = efficiency.heatCapacityRatio;
  const double exponent = (k - 1.0) / (stages * k);
  const double perStage = k / (k - 1.0) * (std::pow(ratio, exponent) - 1.0);
  return compressibility * mass * kHydrogenGasConstant * suctionTemperature * stages * perStage /
         efficiency.isentropic / efficiency.motor;
}

double isothermalCompressionWork(double mass, double suctionPressure, double dischargePressure,
                                 double suctionTemperature, double compressibility) {
  if (!(mass > 0.0) || !(suctionPressure > 0.0) || !(dischargePressure > suctionPressure)) return 0.0;
  return compressibility * mass * kHydrogenGasConstant * suctionTemperature *
         std::log(dischargePressure / suctionPressure);
}

double compressionEnergyAt(const PropertyTables& tables, double mass, double suctionPressure,
                           double dischargePressure, double suctionTemperature,
                           const CompressorEfficiency& efficiency) {
  if (!(mass > 0.0) || !(suctionPressure > 0.0) || !(dischargePressure > suctionPressure)) return 0.0;
  return compressionEnergy(
      mass, suctionPressure, dischargePressure, suctionTemperature,
      meanCompressibility(tables, suctionPressure, dischargePressure, suctionTemperature), efficiency);
}

}  // namespace h2station
