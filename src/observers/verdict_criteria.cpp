#include "observers/verdict_criteria.h"

#include "base/units.h"
#include "dispensing/fill_protocol.h"

namespace h2station {
namespace {

constexpr std::size_t criterion(Criterion c) {
  return static_cast<std::size_t>(c);
}

double celsius(double kelvin) {
  return kelvin - kCelsiusOffset;
}

double megapascal(double pascal) {
  return pascal / kPascalPerMegapascal;
}

}  // namespace

CriterionValues verdictThresholds(const StationParameters& p, double storageTolerance) {
  CriterionValues t;
  t[criterion(Criterion::vehiclesToTarget)] = p.minVehiclesToTarget;
  t[criterion(Criterion::fillTime)] = p.maxFillTime;
  if (p.maxWaitP95) t[criterion(Criterion::waitTime)] = *p.maxWaitP95;
  if (p.storageMustHold != 0) t[criterion(Criterion::storageHeld)] = storageTolerance;
  t[criterion(Criterion::gasTemperatureHigh)] = celsius(p.maxGasTemperature);
  t[criterion(Criterion::gasTemperatureLow)] = celsius(p.minGasTemperature);
  // A limit of its own replaces the tank classes' 125 % of their nominal working pressure.
  if (p.maxVehiclePressure)
    t[criterion(Criterion::vehiclePressure)] = megapascal(*p.maxVehiclePressure);
  else
    t[criterion(Criterion::vehiclePressureOfClass)] = 100.0 * kPressureLimitShare;
  return t;
}

}  // namespace h2station
