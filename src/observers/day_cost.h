// The levelised cost of a kilogram dispensed, from the day's energy and hydrogen, the station's
// equipment and the cost figures, on the assumption that every operating day of a year is this day (for
// a run of several days, their mean day): the capital recovered over its lifetime at the discount rate,
// operation and maintenance as a share of it each year, and each day the electricity of its hours at
// their prices and the hydrogen it dispensed bought again (or, made on site, its electricity).
#pragma once

#include <array>
#include <string>

#include "observers/day_energy.h"
#include "parameters/cost_inputs.h"

namespace h2station {

struct Station;

// Installed capital (the equipment's price times the installation factor) by kind of equipment.
struct CapitalByComponent {
  double storage = 0.0;  // the station's own banks; a trailer-swap station's swapped banks are the supplier's
  double compressors = 0.0;
  double dispensers = 0.0;
  double chiller = 0.0;
  double lh2Storage = 0.0;
  double electrolyser = 0.0;
  double total() const { return storage + compressors + dispensers + chiller + lh2Storage + electrolyser; }
};

// What the capital was priced on.
struct EquipmentSizes {
  double storage = 0.0;                // kg the station's banks hold full
  double hpCompressorUnitPower = 0.0;  // W of one unit at its rating
  double mpCompressorUnitPower = 0.0;  // W
  double chillerLoad = 0.0;            // W of heat at the day's peak
  double lh2Storage = 0.0;             // kg
  double electrolyserPower = 0.0;      // W at the production rate
};

// The parts of the levelised cost, per kg dispensed.
struct CostPerKg {
  double capital = 0.0;
  double operation = 0.0;
  double energy = 0.0;
  double hydrogen = 0.0;
  double total() const { return capital + operation + energy + hydrogen; }
};

struct DayCost {
  std::string currency;
  double operatingDays = 0.0;  // a year, each of them this day
  EquipmentSizes sizes;
  CapitalByComponent capital;
  double capitalRecoveryFactor = 0.0;  // per year
  double yearlyCapitalCharge = 0.0;    // capital × the capital recovery factor
  double yearlyOperation = 0.0;        // capital × the yearly operation share
  double energyPerDay = 0.0;           // the (mean) day's electricity at its hours' prices
  double hydrogenBought = 0.0;         // kg a day: what it dispensed, unless made on site
  double hydrogenPerDay = 0.0;         // what it costs
  double dispensed = 0.0;              // kg a day (the run's over its days)
  bool perKgDefined = false;           // a day that dispensed something
  CostPerKg perKg;
};

// The capital recovery factor r (1 + r)^n / ((1 + r)^n − 1) of a discount rate r over n years (1/n
// without discount).
double capitalRecoveryFactor(double discountRate, double years);

// What a run's cost is priced on besides the station: its energy and the hydrogen it made and dispensed.
struct CostedRun {
  const DayEnergy& energy;
  double produced = 0.0;   // kg over the run
  double dispensed = 0.0;  // kg over the run
  int days = 0;
};

// The cost of a run, after the run.
DayCost dayCost(const CostInputs& costs, const Station& station, const CostedRun& run);

}  // namespace h2station
