#include "physics/compression.h"

#include <algorithm>
#include <cmath>

#include "physics/property_lookups.h"

namespace h2station {
namespace {

constexpr int kMostStages = 1000000;      // bounds the count for a stage ratio barely above 1
constexpr double kRatioRounding = 1e-12;  // relative, on the logarithm of a stage's ratio

bool compresses(double mass, double suctionPressure, double dischargePressure) {
  return mass > 0.0 && suctionPressure > 0.0 && dischargePressure > suctionPressure;
}

// The stages of a compression of ratio e^logRatio at most e^logMaxStageRatio a stage. Where the ratio is
// a power of the stage ratio, the quotient may come out a hair above the whole number; a stage within
// rounding of the largest ratio still counts as at or below it.
int stagesOfLogs(double logRatio, double logMaxStageRatio) {
  if (!(logRatio > 0.0)) return 1;
  const double quotient = logRatio / logMaxStageRatio;
  int stages = quotient < kMostStages ? std::max(1, static_cast<int>(std::ceil(quotient))) : kMostStages;
  while (stages > 1 && logRatio / (stages - 1) <= logMaxStageRatio * (1.0 + kRatioRounding)) --stages;
  return stages;
}

}  // namespace

int compressionStages(double pressureRatio, double maxStageRatio) {
  return stagesOfLogs(std::log(pressureRatio), std::log(maxStageRatio));
}

CompressionTerms compressionTerms(const CompressorEfficiency& e) {
  const double k = e.heatCapacityRatio;
  return {std::log(e.maxStageRatio), (k - 1.0) / k, k / (k - 1.0) / e.isentropic / e.motor};
}

double compressibilityAt(const PropertyTables& tables, double pressure, double temperature) {
  return pressure / (densityAt(tables, pressure, temperature) * kHydrogenGasConstant * temperature);
}

double meanCompressibility(const PropertyTables& tables, double suctionPressure, double dischargePressure,
                           double suctionTemperature) {
  const TemperaturePlace place = temperaturePlace(suctionTemperature);
  const double perDensity = 0.5 / (kHydrogenGasConstant * suctionTemperature);
  return perDensity * (suctionPressure / densityAt(tables, suctionPressure, place) +
                       dischargePressure / densityAt(tables, dischargePressure, place));
}

double compressionEnergy(double mass, double suctionPressure, double dischargePressure,
                         double suctionTemperature, double compressibility, const CompressionTerms& terms) {
  if (!compresses(mass, suctionPressure, dischargePressure)) return 0.0;
  // N k/(k−1) [r^((k−1)/(N k)) − 1] with r^x as e^(x ln r): one logarithm serves the stages and the power.
  const double logRatio = std::log(dischargePressure / suctionPressure);
  const int stages = stagesOfLogs(logRatio, terms.logMaxStageRatio);
  const double perStage = std::expm1(terms.exponent * logRatio / stages);
  return compressibility * mass * kHydrogenGasConstant * suctionTemperature * stages * terms.factor *
         perStage;
}

double compressionEnergy(double mass, double suctionPressure, double dischargePressure,
                         double suctionTemperature, double compressibility,
                         const CompressorEfficiency& efficiency) {
  return compressionEnergy(mass, suctionPressure, dischargePressure, suctionTemperature, compressibility,
                           compressionTerms(efficiency));
}

double isothermalCompressionWork(double mass, double suctionPressure, double dischargePressure,
                                 double suctionTemperature, double compressibility) {
  if (!compresses(mass, suctionPressure, dischargePressure)) return 0.0;
  return compressibility * mass * kHydrogenGasConstant * suctionTemperature *
         std::log(dischargePressure / suctionPressure);
}

double compressionEnergyAt(const PropertyTables& tables, double mass, double suctionPressure,
                           double dischargePressure, double suctionTemperature,
                           const CompressionTerms& terms) {
  if (!compresses(mass, suctionPressure, dischargePressure)) return 0.0;
  return compressionEnergy(
      mass, suctionPressure, dischargePressure, suctionTemperature,
      meanCompressibility(tables, suctionPressure, dischargePressure, suctionTemperature), terms);
}

}  // namespace h2station
