// The levelised cost of a kilogram needed, as a discounted cash flow over the station's life: the
// capital of its equipment (with the indirect capital) spent over the construction years, then each year
// of operation its fixed costs (labour, maintenance, insurance, property tax, rent), its replacements and
// its variable costs (the electricity of its hours with a demand charge, the hydrogen bought and its
// deliveries, and the kilograms it failed to dispense, priced apart). Every operating day is the day
// simulated (for a run of several days, their mean day) at the year's utilisation. The levelised cost is
// the price per kg needed at which the net present value, after income tax and the depreciation's tax
// saving, is zero at the real discount rate.
#pragma once

#include <span>
#include <string>
#include <vector>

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
  double site = 0.0;  // controls, safety systems, electrical service, canopy
  double total() const {
    return storage + compressors + dispensers + chiller + lh2Storage + electrolyser + site;
  }
};

// Indirect capital, each a share of the installed equipment.
struct IndirectCapital {
  double sitePreparation = 0.0;
  double engineering = 0.0;
  double permitting = 0.0;
  double contingency = 0.0;
  double total() const { return sitePreparation + engineering + permitting + contingency; }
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

// The parts of the levelised cost, per kg needed; they add up to it.
struct CostPerKg {
  double capital = 0.0;  // the capital with its return and income tax, less the depreciation's tax saving
  double replacements = 0.0;
  double labour = 0.0;
  double maintenance = 0.0;
  double insurance = 0.0;
  double propertyTax = 0.0;
  double rent = 0.0;
  double electricity = 0.0;   // the kWh at their hours' prices
  double demandCharge = 0.0;  // the busiest hour's kW, each month
  double hydrogen = 0.0;      // bought
  double deliveries = 0.0;    // the trips that brought it
  double unserved = 0.0;      // the kilograms needed and not dispensed, at their penalty
  double fixedOperation() const { return labour + maintenance + insurance + propertyTax + rent; }
  double electricityTotal() const { return electricity + demandCharge; }
  double supply() const { return hydrogen + deliveries; }
  // The station's own share: what it costs to build and run, without the hydrogen and the penalty.
  double station() const { return capital + replacements + fixedOperation() + electricityTotal(); }
  double total() const { return station() + supply() + unserved; }
};

// The terms of the investment.
struct FinanceTerms {
  double discountRate = 0.0;  // real, after tax, per year
  double inflation = 0.0;     // per year
  double incomeTaxRate = 0.0;
  int depreciationYears = 1;  // straight-line from the first year of operation
  int constructionYears = 0;  // before the first year of operation
  int lifeYears = 1;          // of operation
};

// Each cost of one day at full use (the simulated day, or a run's mean day) and what it is made of.
struct CostPerDay {
  double needed = 0.0;          // kg
  double dispensed = 0.0;       // kg
  double unserved = 0.0;        // kg needed and not dispensed
  double electricity = 0.0;     // its hours' kWh at their prices
  double peakPower = 0.0;       // W, the busiest hour's mean electric power
  double hydrogenBought = 0.0;  // kg: what it dispensed, unless made on site
  double hydrogen = 0.0;        // what that costs
  double deliveries = 0.0;      // trips (tube trailers, LH2 deliveries, swaps) started
  double deliveryCost = 0.0;
  double unservedCost = 0.0;
};

struct DayCost {
  std::string currency;
  double operatingDays = 0.0;  // a year, each of them this day at the year's utilisation
  double utilisation = 0.0;    // mature
  FinanceTerms terms;
  EquipmentSizes sizes;
  CapitalByComponent capital;  // direct: the installed equipment
  IndirectCapital indirect;
  double totalCapital = 0.0;          // direct and indirect
  double yearlyFixedOperation = 0.0;  // labour, maintenance, insurance, property tax, rent
  double yearlyDemandCharge = 0.0;
  CostPerDay perDay;
  double lifetimeNeeded = 0.0;  // kg needed over the years of operation
  bool perKgDefined = false;    // a day that needed something
  CostPerKg perKg;
};

// The present value at the end of construction (the start of the first year of operation), at the
// real rate, of `yearly`: its element t − 1 at the end of year t of operation.
double presentValue(std::span<const double> yearly, double rate);

// What the capital adds to the present value of the costs: spent in equal parts at the start of each
// construction year (all of it at the start of operation without construction), less
// the present value of the income tax its straight-line depreciation saves. The depreciation is in money
// of its year, so inflation erodes its saving.
double netCapitalPresentValue(double capital, const FinanceTerms& terms);

// The share of the mature utilisation in year `year` (1 is the first year of operation).
double utilisationOfYear(const CostInputs& costs, int year);

// What a run's cost is priced on besides the station: its energy, the hydrogen it made, needed and
// dispensed, and the trips that brought it.
struct CostedRun {
  const DayEnergy& energy;
  double produced = 0.0;   // kg over the run
  double dispensed = 0.0;  // kg over the run
  int days = 0;
  double needed = 0.0;  // kg its vehicles needed to reach the target
  int trips = 0;        // deliveries or swaps started
};

// The cost of a run, after the run.
DayCost dayCost(const CostInputs& costs, const Station& station, const CostedRun& run);

}  // namespace h2station
