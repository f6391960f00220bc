#include "observers/day_cost.h"

#include <algorithm>
#include <cmath>

#include "base/units.h"
#include "station/station.h"
#include "storage/supplies.h"

namespace h2station {
namespace {

// The station's supply makes its hydrogen rather than buying it.
bool madeOnSite(const Station& station) {
  const SupplyDescriptor* supply = supplyOf(station.parameters.supplyMode);
  return supply != nullptr && !supply->hydrogenBought;
}

// The banks a trailer-swap station exchanges belong to the supplier, whose hydrogen price carries them.
bool ownedClass(const Station& station, int classCode) {
  return !(station.parameters.supplyMode == SupplyMode::trailerSwap &&
           station.parameters.swapBankClass == classCode);
}

double storageCapital(const CostInputs& costs, const Station& station, EquipmentSizes& sizes) {
  double price = 0.0;
  for (const BankClass& c : station.classes) {
    if (c.count <= 0 || !ownedClass(station, c.code)) continue;
    const StoragePrice p = storagePrice(costs, c.code);
    sizes.storage += c.count * c.fullMass;
    price += std::isnan(p.perKg) ? c.count * c.volume * p.perCubicMetre : c.count * c.fullMass * p.perKg;
  }
  return price;
}

double compressorPrice(const CostInputs& costs, const RefillCompressor& compressor, double unitPower) {
  if (compressor.units <= 0 || !(unitPower > 0.0)) return 0.0;
  const double kilowatts = unitPower / kWattsPerKilowatt;
  return compressor.units * costs.compressorReferenceCost *
         std::pow(kilowatts / costs.compressorReferenceKw, costs.compressorExponent);
}

// The run's electricity at its hours' prices (each hour at the price of its hour of the day); the on-site
// production's counted for the mass the run dispensed, at the prices of the hours it ran (the day's mean
// price when it did not run).
double energyCost(const CostInputs& costs, const Station& station, const CostedRun& run) {
  const std::vector<EnergyUse>& hours = run.energy.hours;
  double cost = 0.0;
  double production = 0.0;
  for (std::size_t h = 0; h < hours.size(); ++h) {
    const double price = costs.electricityPerKwh[h % kHoursPerDay] / kJoulesPerKilowattHour;  // per J
    cost += price * (hours[h].total() - hours[h].production);
    production += price * hours[h].production;
  }
  if (!madeOnSite(station)) return cost + production;
  const double produced = run.produced;
  const double dispensed = run.dispensed;
  if (produced > 0.0) return cost + production * dispensed / produced;
  double meanPrice = 0.0;
  for (const double price : costs.electricityPerKwh)
    meanPrice += price / kJoulesPerKilowattHour / kHoursPerDay;
  return cost + meanPrice * station.parameters.productionEnergy * dispensed;
}

}  // namespace

double capitalRecoveryFactor(double rate, double years) {
  if (!(years > 0.0)) return 0.0;
  if (rate == 0.0) return 1.0 / years;
  const double growth = std::pow(1.0 + rate, years);
  return rate * growth / (growth - 1.0);
}

DayCost dayCost(const CostInputs& costs, const Station& station, const CostedRun& run) {
  const StationParameters& p = station.parameters;
  DayCost cost;
  cost.currency = costs.currency;
  cost.operatingDays = costs.operatingDaysPerYear;
  EquipmentSizes& sizes = cost.sizes;
  sizes.hpCompressorUnitPower = ratedUnitPower(station, station.hpCompressor);
  sizes.mpCompressorUnitPower = ratedUnitPower(station, station.mpCompressor);
  sizes.chillerLoad = run.energy.peakCoolingLoad;
  sizes.lh2Storage = station.lh2Storage.capacity;
  sizes.electrolyserPower = p.productionRate * p.productionEnergy;

  CapitalByComponent& capital = cost.capital;
  const double installed = costs.installationFactor;
  capital.storage = installed * storageCapital(costs, station, sizes);
  capital.compressors =
      installed * (compressorPrice(costs, station.hpCompressor, sizes.hpCompressorUnitPower) +
                   compressorPrice(costs, station.mpCompressor, sizes.mpCompressorUnitPower));
  capital.dispensers = installed * p.dispenserCount * costs.dispenserEach;
  capital.chiller = installed * costs.chillerPerKw * sizes.chillerLoad / kWattsPerKilowatt;
  capital.lh2Storage = installed * costs.lh2StoragePerKg * sizes.lh2Storage;
  capital.electrolyser = installed * costs.electrolyserPerKw * sizes.electrolyserPower / kWattsPerKilowatt;

  cost.capitalRecoveryFactor = capitalRecoveryFactor(costs.discountRate, costs.lifetimeYears);
  cost.yearlyCapitalCharge = capital.total() * cost.capitalRecoveryFactor;
  cost.yearlyOperation = capital.total() * costs.operationSharePerYear;
  // A run of several days stands for the year by its mean day.
  const double days = std::max(run.days, 1);
  cost.dispensed = run.dispensed / days;
  cost.energyPerDay = energyCost(costs, station, run) / days;
  // For every day to be this day, the station buys again what it dispensed.
  cost.hydrogenBought = madeOnSite(station) ? 0.0 : cost.dispensed;
  cost.hydrogenPerDay = cost.hydrogenBought * hydrogenPrice(costs, p.supplyMode);

  cost.perKgDefined = cost.dispensed > 0.0 && cost.operatingDays > 0.0;
  if (cost.perKgDefined) {
    const double yearly = cost.dispensed * cost.operatingDays;
    cost.perKg.capital = cost.yearlyCapitalCharge / yearly;
    cost.perKg.operation = cost.yearlyOperation / yearly;
    cost.perKg.energy = cost.energyPerDay / cost.dispensed;
    cost.perKg.hydrogen = cost.hydrogenPerDay / cost.dispensed;
  }
  return cost;
}

}  // namespace h2station
