// What a station costs to build and run, as the levelised cost of a kilogram takes it: the price of
// electricity and of bought hydrogen, the capital of each kind of equipment, and the terms of the
// investment. Every figure is in the one currency the costs name. The cost keys are those of a cost
// file and of the station file's [cost] section (there with "cost." before them); the figures come from
// the shipped default cost file, then a cost file the station names, then the section and the
// settings, each over the one before (io/station_file.cpp reads them). One table lists the keys.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/units.h"
#include "parameters/parameter_table.h"

namespace h2station {

// How a cost key is written.
enum class CostValueKind {
  number,  // a number in the key's unit
  whole,   // a whole number (of years)
  hourly,  // a number, or 24 of them, one for each hour from 0 to 23
  text,    // a word in quotes
};

struct CostInputs;

struct CostKeyInfo {
  std::string_view key;  // within the cost section, e.g. "hydrogen_per_kg.gh2"
  CostValueKind kind;
  std::string_view unit;  // what one of the value is, e.g. "per kWh" (of the currency), "kW"; empty: a factor
  double CostInputs::*field;  // the number's field; null for the hourly and text keys
  ValueRange range;
  std::string_view alternative;  // the key that gives the same figure another way; a layer gives one of them
  std::string_view description;
};

inline constexpr int kCostKeyCount = 59;
extern const std::array<CostKeyInfo, kCostKeyCount> kCostKeys;

// The entry of a key of the cost section (without "cost."), or null.
const CostKeyInfo* findCostKey(std::string_view key);
// The index of a key's entry in kCostKeys.
int costKeyIndex(const CostKeyInfo& info);

struct CostInputs {
  std::string currency;                                  // of every figure, e.g. "USD"
  std::array<double, kHoursPerDay> electricityPerKwh{};  // price of a kWh bought in each hour
  // Hydrogen bought, per kg, by the supply of the station; the banks of a station without supply are
  // refilled between days at noSupplyPerKg.
  double gh2PerKg = kNotGiven;
  double lh2PerKg = kNotGiven;
  double swapPerKg = kNotGiven;
  double pipelinePerKg = kNotGiven;
  double noSupplyPerKg = kNotGiven;
  // Storage banks by class, per kg they hold full or per m³ of volume: one of the two is given.
  double hpStoragePerKg = kNotGiven;
  double mpStoragePerKg = kNotGiven;
  double lpStoragePerKg = kNotGiven;
  double hpStoragePerM3 = kNotGiven;
  double mpStoragePerM3 = kNotGiven;
  double lpStoragePerM3 = kNotGiven;
  // A compressor unit of rated power P costs referenceCost × (P / referenceKw)^exponent.
  double compressorReferenceCost = kNotGiven;
  double compressorReferenceKw = kNotGiven;
  double compressorExponent = kNotGiven;
  double dispenserEach = kNotGiven;
  double chillerPerKw = kNotGiven;       // per kW of heat the chiller takes at its peak
  double lh2StoragePerKg = kNotGiven;    // per kg of LH2 the tanks hold
  double electrolyserPerKw = kNotGiven;  // per kW of electricity at the production rate
  // Cost curves: a price per unit of size holds at the reference size; at size S the whole costs
  // price × S × (S / reference)^(exponent − 1).
  double storageReferenceKg = kNotGiven;  // of all the station's own banks
  double storageExponent = kNotGiven;
  double chillerReferenceKw = kNotGiven;
  double chillerExponent = kNotGiven;
  double lh2StorageReferenceKg = kNotGiven;
  double lh2StorageExponent = kNotGiven;
  double electrolyserReferenceKw = kNotGiven;
  double electrolyserExponent = kNotGiven;
  double installationFactor = kNotGiven;  // installed capital over the equipment's price
  double siteEquipment = kNotGiven;       // installed: controls, safety systems, electrical service, canopy
  // Indirect capital, each a share of the installed equipment (the direct capital).
  double sitePreparationShare = kNotGiven;
  double engineeringShare = kNotGiven;  // engineering and design
  double permittingShare = kNotGiven;
  double contingencyShare = kNotGiven;
  // Fixed operating costs a year.
  double labourHoursPerYear = kNotGiven;       // h
  double labourPerHour = kNotGiven;            // per h, with its overheads
  double operationSharePerYear = kNotGiven;    // maintenance and repair, a share of the direct capital
  double insuranceSharePerYear = kNotGiven;    // of the total capital
  double propertyTaxSharePerYear = kNotGiven;  // of the total capital
  double rentPerYear = kNotGiven;              // of the land
  // Variable costs besides the hourly electricity and the hydrogen bought.
  double demandChargePerKwMonth = kNotGiven;  // per kW of the busiest hour's mean power, each month
  double gh2DeliveryEach = kNotGiven;         // per tube-trailer delivery
  double lh2DeliveryEach = kNotGiven;         // per LH2 delivery
  double swapEach = kNotGiven;                // per trailer swap
  double unservedPenaltyPerKg = kNotGiven;    // per kg needed and not dispensed
  // Replacements: a share of the component's installed capital every interval of years.
  double compressorReplacementYears = kNotGiven;
  double compressorReplacementShare = kNotGiven;
  double dispenserReplacementYears = kNotGiven;
  double dispenserReplacementShare = kNotGiven;
  // Use: the mature share of the design day's kilograms, reached linearly over the ramp-up years from
  // the first year's share.
  double utilisation = kNotGiven;
  double utilisationFirstYear = kNotGiven;
  double rampUpYears = kNotGiven;
  // Finance: every figure is in money of the first year; the discount rate is real and after tax.
  double discountRate = kNotGiven;  // per year
  double inflation = kNotGiven;     // per year
  double incomeTaxRate = kNotGiven;
  double depreciationYears = kNotGiven;  // straight-line
  double constructionYears = kNotGiven;  // before the first year of operation, the capital spent evenly
  double lifetimeYears = kNotGiven;      // of operation
  double operatingDaysPerYear = kNotGiven;
};

// A value of one cost key as a layer gives it: a number, 24 numbers or a text.
struct CostValue {
  std::optional<double> number;
  std::optional<std::array<double, kHoursPerDay>> hours;  // 24 numbers (money per kWh)
  std::optional<std::string> text;
};

// Stores `value` as the key `info` in `costs`, after checking its kind and range; a number given to an
// hourly key holds for every hour, and a figure given one way clears its alternative. The message of a
// value the key cannot take.
std::optional<std::string> applyCostValue(CostInputs& costs, const CostKeyInfo& info, const CostValue& value);

// The value of a key in `costs`: the number, the 24 hours (a number when they are all the same) or the
// text; nothing for a number not given.
CostValue costValue(const CostInputs& costs, const CostKeyInfo& info);

// The keys the costs leave without a figure (of a pair, when neither is given).
std::vector<std::string_view> missingCostKeys(const CostInputs& costs);

// The storage price per kg (or, when that is not given, per m³) of a bank class 1 HP, 2 MP, 3 LP.
struct StoragePrice {
  double perKg = kNotGiven;
  double perCubicMetre = kNotGiven;
};
StoragePrice storagePrice(const CostInputs& costs, int classCode);

// The price of a kg of hydrogen bought by a station of this supply; 0 for on-site production.
double hydrogenPrice(const CostInputs& costs, SupplyMode supply);

// The cost of one trip (a delivery or a swap) of this supply; 0 for a supply without trips.
double tripPrice(const CostInputs& costs, SupplyMode supply);

}  // namespace h2station
