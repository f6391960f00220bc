#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text_input.h"
#include "base/units.h"
#include "parameters/station_parameters.h"

namespace h2station {
namespace {

constexpr double kMinimumDispensingPressure = 5e5;  // Pa
constexpr int kMostGasDeliveries = 99;

// Truncation toward zero, held inside the range of int so that no input is undefined.
int truncateToInt(double value) {
  if (!(value == value)) return 0;
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

// Counts and codes: a number a hair below a whole number still counts as that number.
int toInt(double value) {
  return truncateToInt(value + 0.000001);
}
double toPascal(double megapascal) {
  return megapascal * kPascalPerMegapascal;
}
double toKelvin(double celsius) {
  return celsius + kCelsiusOffset;
}
double toKgPerSecond(double kgPerHour) {
  return kgPerHour / kSecondsPerHour;
}
double toDispensingPressure(double megapascal) {
  return std::max(toPascal(megapascal), kMinimumDispensingPressure);
}

double fullTankDensityOfCode(int code) {
  switch (code) {
    case 1:
      return 40.29;  // 70 MPa class at 15 °C, kg/m³
    case 2:
      return 31.7;  // 50 MPa class
    case 3:
      return 24.02;  // 35 MPa class
    default:
      return 0.0;
  }
}

// A bank count of the swap class lowers the number of banks a swap exchanges.
void limitSwapBankCount(StationParameters& p, int swapClass, int classCount) {
  if (p.swapBankClass == swapClass && classCount < p.swapBankCount) p.swapBankCount = classCount;
}

}  // namespace

void applyParameter(StationParameters& p, int position, double v) {
  const bool liquid = p.supplyMode == kSupplyLiquidDelivery;
  switch (position) {
    case 0:
      p.supplyMode = toInt(v);
      break;
    case 1:
      p.swapBankClass = toInt(v);
      break;
    case 2:
      p.swapForm = toInt(v);
      break;
    case 3:
      p.hpDispensing = toInt(v);
      break;
    case 4:
      p.mpDispensing = toInt(v);
      break;
    case 5:
      p.lpDispensing = toInt(v);
      break;
    case 6:
      p.refillWhileDispensing = toInt(v);
      break;
    case 7:
      p.variantSelector = toInt(v);
      break;
    case 8:
      p.demandProfileMode = toInt(v);
      break;
    case 9:
      p.fullTankDensity = fullTankDensityOfCode(toInt(v));
      break;
    case 10:
      p.gh2TrailerMass = v;
      break;
    case 11:
      p.gh2MaxDeliveries = std::min(toInt(v), kMostGasDeliveries);
      break;
    case 12:
      p.swapTrailerCount = toInt(v);
      break;
    case 13:
      p.gh2MaxFillPressure = v;
      break;
    case 14:
      p.gh2TransferRate = v;
      break;
    case 15:
      p.gh2DeliveryDuration = v;
      break;
    case 16:
      p.gh2DeliveryTriggerLevel = v;
      break;
    case 17:
      p.lh2DeliveryRate = v;
      break;
    case 18:
      p.lh2DeliveryTriggerLevel = v;
      break;
    case 19:
      p.maxTrailerSwaps = toInt(v);
      break;
    case 20:
      p.swapBankCount = toInt(v);
      break;
    case 21:
      p.swapDuration = toInt(v);
      break;
    case 22:
      p.swapTriggerPressure = toPascal(v);
      break;
    case 23:
      p.pipelinePressure = toPascal(v);
      break;
    case 24:
      p.pipelineMaxFlow = toKgPerSecond(v);
      break;
    case 25:
      p.pipelineTriggerLevel = truncateToInt(v);
      break;
    case 26:
      p.productionRate = p.supplyMode == kSupplyOnSiteProduction ? toKgPerSecond(v) : 0.0;
      break;
    case 27:
      p.productionPressure = toPascal(v);
      break;
    case 28:
      p.productionTriggerLevel = v;
      break;
    case 29:
      p.hpBankCount = toInt(v);
      limitSwapBankCount(p, 1, p.hpBankCount);
      break;
    case 30:
      p.hpBankVolume = v;
      break;
    case 31:
      p.hpMinDispensingPressure = toDispensingPressure(v);
      break;
    case 32:
      p.hpBankPressure = toPascal(v);
      break;
    case 33:
      p.mpBankCount = toInt(v);
      limitSwapBankCount(p, 2, p.mpBankCount);
      break;
    case 34:
      p.mpBankVolume = v;
      break;
    case 35:
      p.mpMinDispensingPressure = toDispensingPressure(v);
      break;
    case 36:
      p.mpBankPressure = toPascal(v);
      break;
    case 37:
      p.lpBankCount = toInt(v);
      limitSwapBankCount(p, 3, p.lpBankCount);
      break;
    case 38:
      p.lpBankVolume = v;
      break;
    case 39:
      p.lpMinDispensingPressure = toDispensingPressure(v);
      break;
    case 40:
      p.lpBankPressure = toPascal(v);
      break;
    case 41:
      p.lh2TankCount = liquid ? toInt(v) : 0;
      p.lh2PumpPresent = liquid && p.lh2TankCount > 0;
      break;
    case 42:
      p.lh2TankVolume = v;
      break;
    case 43:
      p.lh2PumpFlow = toKgPerSecond(v);
      break;
    case 44:
      p.lh2PumpFlow = liquid ? std::max(p.lh2PumpFlow, toKgPerSecond(v)) : 0.0;
      break;
    case 45:
      p.lh2PumpStopPressure = toPascal(v);
      break;
    case 46:
      p.hpCompressorUnits = toInt(v);
      break;
    case 47:
      p.hpCompressorMinSuction = toPascal(v);
      break;
    case 48:
      p.hpCompressorMaxDischarge = toPascal(v);
      break;
    case 49:
      p.hpCompressorUnitCapacity = toKgPerSecond(v);
      break;
    case 50:
      p.hpCompressorRatedSuctionPressure = toPascal(v);
      break;
    case 51:
      p.hpCompressorRatedSuctionTemperature = toKelvin(v);
      break;
    case 52:
      p.mpCompressorUnits = toInt(v);
      break;
    case 53:
      p.mpCompressorMinSuction = toPascal(v);
      break;
    case 54:
      p.mpCompressorMaxDischarge = toPascal(v);
      break;
    case 55:
      p.mpCompressorUnitCapacity = toKgPerSecond(v);
      break;
    case 56:
      p.mpCompressorRatedSuctionPressure = toPascal(v);
      break;
    case 57:
      p.mpCompressorRatedSuctionTemperature = toKelvin(v);
      break;
    case 58:
      p.precoolTemperature = toKelvin(v);
      break;
    case 59:
      p.vehicleTankCapacity = v;
      break;
    case 60:
      p.arrivalPressure = toPascal(v);
      break;
    case 61:
      p.changeoverTime = v;
      break;
    case 62:
      p.pressureRampRate = v;
      break;
    case 63:
      p.dispenserCount = toInt(v);
      break;
    case 64:
      p.targetSoc = v;
      break;
    case 65:
      p.bankSwitchMargin = toPascal(v);
      break;
    case 66:
      p.ambientTemperature = toKelvin(v);
      break;
    default:
      break;  // numbers past the 67th are read and ignored
  }
}

void readParameterFile(std::FILE* file, StationParameters& parameters) {
  int position = 0;
  forEachLinePiece(file, [&](const char* piece) {
    double value = 0.0;
    if (std::sscanf(piece, "%lf", &value) != 1) return;
    applyParameter(parameters, position, value);
    ++position;
  });
  parameters.parametersRead = std::min(position, kParameterCount);
}

}  // namespace h2station
