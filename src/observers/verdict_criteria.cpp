/*
 * Translates a station's verdict parameters into the array of thresholds that a run is judged by,
 * converting kelvin to °C and pascal to MPa on the way.
 */
#include "observers/verdict_criteria.h"

#include "base/units.h"
#include "dispensing/fill_protocol.h"

namespace h2station {
namespace {

// Enumerators serve directly as array positions, so they must stay contiguous from 0.
constexpr std::size_t index(Criterion c) {
  return static_cast<std::size_t>(c);
}

}  // namespace

// A slot left empty means the criterion is not judged: this holds for an optional wait limit that
// is absent and for storage that need not hold. Exactly one of the two vehicle pressure slots is
// filled.
CriterionValues verdictThresholds(const StationParameters& p, double storageTolerance) {
  CriterionValues t;
  t[index(Criterion::vehiclesToTarget)] = p.minVehiclesToTarget;
  t[index(Criterion::fillTime)] = p.maxFillTime;
  if (p.maxWaitP95) t[index(Criterion::waitTime)] = *p.maxWaitP95;
  if (p.storageMustHold != 0) t[index(Criterion::storageHeld)] = storageTolerance;
  t[index(Criterion::gasTemperatureHigh)] = p.maxGasTemperature - kCelsiusOffset;
  t[index(Criterion::gasTemperatureLow)] = p.minGasTemperature - kCelsiusOffset;
  // A limit of its own replaces the tank classes' 125 % of their nominal working pressure.
  if (p.maxVehiclePressure)
    t[index(Criterion::vehiclePressure)] = *p.maxVehiclePressure / kPascalPerMegapascal;
  else
    t[index(Criterion::vehiclePressureOfClass)] = 100.0 * kPressureLimitShare;
  return t;
}

}  // namespace h2station
