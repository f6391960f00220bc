/*
 * Turns a finished run into capital, daily costs and a levelised cost per kilogram needed. dayCost
 * first sizes and prices the equipment, then averages the run to one day, and finally spreads both
 * over the years of operation through presentValue. Sizes are filled before the prices that use
 * them, and direct capital is summed only when its components are complete, so the order of these
 * blocks matters.
 */
#include "observers/day_cost.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/units.h"
#include "station/station.h"
#include "storage/supplies.h"

namespace h2station {
namespace {

// The station's supply makes its hydrogen rather than buying it.
bool madeOnSite(const Station& station) {
  // A supply mode without a descriptor counts as bought hydrogen.
  const SupplyDescriptor* supply = supplyOf(station.parameters.supplyMode);
  return supply != nullptr && !supply->hydrogenBought;
}

// The banks a trailer-swap station exchanges belong to the supplier, whose hydrogen price carries them.
bool ownedClass(const Station& station, int classCode) {
  return !(station.parameters.supplyMode == SupplyMode::trailerSwap &&
           station.parameters.swapBankClass == classCode);
}

// Besides returning the price, adds the owned banks' full mass to `sizes.storage`, which the
// caller needs for the cost curve.
double storageCapital(const CostInputs& costs, const Station& station, EquipmentSizes& sizes) {
  double price = 0.0;
  for (const BankClass& c : station.classes) {
    if (c.count <= 0 || !ownedClass(station, c.code)) continue;
    const StoragePrice p = storagePrice(costs, c.code);
    sizes.storage += c.count * c.fullMass;
    // A NaN price per kg marks a class priced by volume. Three banks of 20 kg at 500 per kg cost
    // 30000; three of 2 m³ at 1000 per m³ cost 6000.
    price += std::isnan(p.perKg) ? c.count * c.volume * p.perCubicMetre : c.count * c.fullMass * p.perKg;
  }
  return price;
}

// The price of `size` of equipment on a cost curve: `perUnit` a unit of size at the reference size.
double curvePrice(double perUnit, double size, double reference, double exponent) {
  // Written as a negation so that a NaN size also costs nothing; zero must not reach the power
  // below, whose exponent may be negative.
  if (!(size > 0.0)) return 0.0;
  // With 100 per unit, a reference of 100 and an exponent of 0.5, a size of 400 costs 20000
  // instead of the linear 40000.
  return perUnit * size * std::pow(size / reference, exponent - 1.0);
}

double compressorPrice(const CostInputs& costs, const RefillCompressor& compressor, double unitPower) {
  if (compressor.units <= 0 || !(unitPower > 0.0)) return 0.0;
  const double kilowatts = unitPower / kWattsPerKilowatt;
  // The curve applies to one unit and the count multiplies it, so several small units gain nothing
  // from their joint size. Three units of 400 kW, at 50000 for 100 kW and an exponent of 0.5, cost
  // 300000.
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
    // The remainder starts the price list again on each further day of the run.
    const double price = costs.electricityPerKwh[h % kHoursPerDay] / kJoulesPerKilowattHour;  // per J
    // Production is kept apart because only it is scaled to the mass dispensed.
    cost += price * (hours[h].total() - hours[h].production);
    production += price * hours[h].production;
  }
  if (!madeOnSite(station)) return cost + production;
  const double produced = run.produced;
  const double dispensed = run.dispensed;
  // Production that cost 300 for 600 kg counts as 250 when 500 kg were dispensed.
  if (produced > 0.0) return cost + production * dispensed / produced;
  double meanPrice = 0.0;
  for (const double price : costs.electricityPerKwh)
    meanPrice += price / kJoulesPerKilowattHour / kHoursPerDay;
  return cost + meanPrice * station.parameters.productionEnergy * dispensed;
}

// A share `share` of `capital` at every `interval` years of operation before the last.
void addReplacements(std::vector<double>& yearly, double capital, double share, double interval) {
  const int every = static_cast<int>(interval);
  // The interval is cut to whole years, so anything below 1 means no replacement; a zero step
  // would also keep the loop from ending.
  if (every <= 0) return;
  // The strict bound leaves out the last year: a life of 20 years with an interval of 10 has one
  // replacement, in year 10, at index 9.
  for (int year = every; year < static_cast<int>(yearly.size()); year += every)
    yearly[year - 1] += share * capital;
}

double busiestHourPower(const DayEnergy& energy) {
  double most = 0.0;
  // Joules of an hour over its seconds give its mean power: 1.8e9 J is 500 kW.
  for (const EnergyUse& hour : energy.hours) most = std::max(most, hour.total() / kSecondsPerHour);
  return most;
}

}  // namespace

double presentValue(std::span<const double> yearly, double rate) {
  double value = 0.0;
  double discount = 1.0;
  for (const double amount : yearly) {
    // Discounted before the first amount is added, as amounts fall at the year's end: 110 and 121
    // at a rate of 0.1 are worth 200.
    discount /= 1.0 + rate;
    value += amount * discount;
  }
  return value;
}

double netCapitalPresentValue(double capital, const FinanceTerms& terms) {
  double spent = capital;
  if (terms.constructionYears > 0) {
    spent = 0.0;
    // Each part grows at the discount rate up to the start of operation. A capital of 100 over two
    // years at 0.1 becomes 55 + 60.5 = 115.5.
    for (int c = 1; c <= terms.constructionYears; ++c)
      spent += capital / terms.constructionYears * std::pow(1.0 + terms.discountRate, c);
  }
  // Depreciation left over when operation ends saves no tax, so the shorter of the two periods
  // counts.
  std::vector<double> saving(static_cast<std::size_t>(std::min(terms.depreciationYears, terms.lifeYears)));
  // Dividing by inflation brings the saving to real money, to match the real discount rate. For
  // 1000 over 10 years at a tax rate of 0.25 and inflation of 0.02, the first year saves 25 / 1.02
  // = 24.51.
  for (std::size_t t = 0; t < saving.size(); ++t)
    saving[t] = terms.incomeTaxRate * capital / terms.depreciationYears /
                std::pow(1.0 + terms.inflation, static_cast<double>(t + 1));
  return spent - presentValue(saving, terms.discountRate);
}

double utilisationOfYear(const CostInputs& costs, int year) {
  const double ramp = costs.rampUpYears;
  // Also keeps a ramp of zero years out of the division below. From 0.4 to 0.8 over 4 years, year
  // 1 has 0.4, year 3 has 0.6 and year 5 the full 0.8.
  if (year > ramp || ramp <= 0.0) return costs.utilisation;
  return costs.utilisationFirstYear + (costs.utilisation - costs.utilisationFirstYear) * (year - 1) / ramp;
}

DayCost dayCost(const CostInputs& costs, const Station& station, const CostedRun& run) {
  const StationParameters& p = station.parameters;
  DayCost cost;
  cost.currency = costs.currency;
  cost.operatingDays = costs.operatingDaysPerYear;
  cost.utilisation = costs.utilisation;
  FinanceTerms& terms = cost.terms;
  terms.discountRate = costs.discountRate;
  terms.inflation = costs.inflation;
  terms.incomeTaxRate = costs.incomeTaxRate;
  terms.depreciationYears = static_cast<int>(costs.depreciationYears);
  terms.constructionYears = static_cast<int>(costs.constructionYears);
  terms.lifeYears = static_cast<int>(costs.lifetimeYears);

  EquipmentSizes& sizes = cost.sizes;
  sizes.hpCompressorUnitPower = ratedUnitPower(station, station.hpCompressor);
  sizes.mpCompressorUnitPower = ratedUnitPower(station, station.mpCompressor);
  sizes.chillerLoad = run.energy.peakCoolingLoad;
  sizes.lh2Storage = station.lh2Storage.capacity;
  sizes.electrolyserPower = p.productionRate * p.productionEnergy;

  CapitalByComponent& capital = cost.capital;
  const double installed = costs.installationFactor;
  // Must come before the storage price below, because it fills `sizes.storage`.
  const double linearStorage = storageCapital(costs, station, sizes);  // each class at its price
  // The classes' mean price per kg goes through one curve at the total mass, so the scale effect
  // is that of all banks together. The condition avoids dividing by zero when no bank is owned.
  capital.storage = sizes.storage > 0.0
                        ? installed * curvePrice(linearStorage / sizes.storage, sizes.storage,
                                                 costs.storageReferenceKg, costs.storageExponent)
                        : 0.0;
  capital.compressors =
      installed * (compressorPrice(costs, station.hpCompressor, sizes.hpCompressorUnitPower) +
                   compressorPrice(costs, station.mpCompressor, sizes.mpCompressorUnitPower));
  capital.dispensers = installed * p.dispenserCount * costs.dispenserEach;
  capital.chiller = installed * curvePrice(costs.chillerPerKw, sizes.chillerLoad / kWattsPerKilowatt,
                                           costs.chillerReferenceKw, costs.chillerExponent);
  capital.lh2Storage = installed * curvePrice(costs.lh2StoragePerKg, sizes.lh2Storage,
                                              costs.lh2StorageReferenceKg, costs.lh2StorageExponent);
  capital.electrolyser =
      installed * curvePrice(costs.electrolyserPerKw, sizes.electrolyserPower / kWattsPerKilowatt,
                             costs.electrolyserReferenceKw, costs.electrolyserExponent);
  // Entered as it is, without the installation factor that the other components carry.
  capital.site = costs.siteEquipment;
  const double direct = capital.total();
  cost.indirect = {direct * costs.sitePreparationShare, direct * costs.engineeringShare,
                   direct * costs.permittingShare, direct * costs.contingencyShare};
  cost.totalCapital = direct + cost.indirect.total();

  // A run of several days stands for every operating day by its mean day.
  const double days = std::max(run.days, 1);
  CostPerDay& day = cost.perDay;
  day.needed = run.needed / days;
  day.dispensed = run.dispensed / days;
  day.unserved = std::max(0.0, run.needed - run.dispensed) / days;
  day.electricity = energyCost(costs, station, run) / days;
  // The highest hour of the whole run, not divided by the days.
  day.peakPower = busiestHourPower(run.energy);
  // For every day to be this day, the station buys again what it dispensed.
  day.hydrogenBought = madeOnSite(station) ? 0.0 : day.dispensed;
  day.hydrogen = day.hydrogenBought * hydrogenPrice(costs, p.supplyMode);
  day.deliveries = run.trips / days;
  day.deliveryCost = day.deliveries * tripPrice(costs, p.supplyMode);
  day.unservedCost = day.unserved * costs.unservedPenaltyPerKg;

  // The years of operation: the fixed costs every year, the variable ones at the year's utilisation.
  const std::size_t years = static_cast<std::size_t>(terms.lifeYears);
  // Operating days of each year weighted by its utilisation, so 350 days at 0.8 count as 280 full
  // days.
  std::vector<double> use(years);
  for (std::size_t t = 0; t < years; ++t)
    use[t] = costs.operatingDaysPerYear * utilisationOfYear(costs, static_cast<int>(t + 1));
  const double usedDays = presentValue(use, terms.discountRate);  // operating days at full use
  const double everyYear = presentValue(std::vector<double>(years, 1.0), terms.discountRate);
  std::vector<double> replacements(years, 0.0);
  addReplacements(replacements, capital.compressors, costs.compressorReplacementShare,
                  costs.compressorReplacementYears);
  addReplacements(replacements, capital.dispensers, costs.dispenserReplacementShare,
                  costs.dispenserReplacementYears);
  const double monthsPerYear = 12.0;
  // Charged on the full peak in each month, whatever the year's utilisation.
  cost.yearlyDemandCharge = costs.demandChargePerKwMonth * day.peakPower / kWattsPerKilowatt * monthsPerYear;
  const double labour = costs.labourHoursPerYear * costs.labourPerHour;
  // Maintenance is a share of the direct capital only, while insurance and property tax are shares
  // of the total with the indirect part.
  const double maintenance = direct * costs.operationSharePerYear;
  const double insurance = cost.totalCapital * costs.insuranceSharePerYear;
  const double propertyTax = cost.totalCapital * costs.propertyTaxSharePerYear;
  cost.yearlyFixedOperation = labour + maintenance + insurance + propertyTax + costs.rentPerYear;
  for (const double amount : use) cost.lifetimeNeeded += amount * day.needed;

  // Guards the divisions below; without a need the parts per kg stay zero and the caller has to
  // look at this flag.
  cost.perKgDefined = day.needed > 0.0 && usedDays > 0.0;
  if (!cost.perKgDefined) return cost;
  const double needed = usedDays * day.needed;  // present value of the kg needed
  CostPerKg& kg = cost.perKg;
  // Income is taxed before it can repay the capital, so the price has to be higher: at a tax rate
  // of 0.25, a net 75 needs 100 of income. The tax rate must be below 1.
  kg.capital = netCapitalPresentValue(cost.totalCapital, terms) / ((1.0 - terms.incomeTaxRate) * needed);
  kg.replacements = presentValue(replacements, terms.discountRate) / needed;
  // Fixed costs are spread over the discounted kilograms, so a slow ramp-up raises their share per
  // kg.
  const double yearly = everyYear / needed;  // per kg of 1 every year
  kg.labour = labour * yearly;
  kg.maintenance = maintenance * yearly;
  kg.insurance = insurance * yearly;
  kg.propertyTax = propertyTax * yearly;
  kg.rent = costs.rentPerYear * yearly;
  kg.demandCharge = cost.yearlyDemandCharge * yearly;
  // A variable cost is the same each kg needed, whatever the year's utilisation.
  kg.electricity = day.electricity / day.needed;
  kg.hydrogen = day.hydrogen / day.needed;
  kg.deliveries = day.deliveryCost / day.needed;
  kg.unserved = day.unservedCost / day.needed;
  return cost;
}

}  // namespace h2station
