/*
 * Holds the table of cost keys and the functions that work from it: they look up a key, check and
 * store a value, read it back and list what has no figure yet. Each numeric entry carries a
 * pointer to its CostInputs field, so one generic path serves those keys, while the currency and
 * the hourly electricity price are handled by their kind. A field that is NaN counts as not given,
 * and both the pairs of alternative storage prices and the search for missing keys rest on that.
 * The last functions pick the price that fits a storage class or a supply mode.
 */
#include "parameters/cost_inputs.h"

#include <algorithm>
#include <cmath>

#include "base/text_input.h"

namespace h2station {
namespace {

using C = CostInputs;

// A price up to 10¹² of the currency a unit: far above any real price, and low enough that no product of
// the cost (a price times a station's amounts, over its years) leaves the finite numbers.
constexpr ValueRange kAnyPrice{0.0, 1e12};
// The days of a leap year.
constexpr double kMostOperatingDays = 366.0;
constexpr double kLongestLifetime = 200.0;  // years
// Shares are factors, not percentages: 0.15 is 15 %, and the upper bound of 10 is ten times the
// capital.
constexpr ValueRange kShareOfCapital{0.0, 10.0};
// The third value excludes the lower bound: sizes are divided by the reference size, so 0 must be
// refused. There is no upper limit.
constexpr ValueRange kReferenceSize{0.0, kUnbounded, true};
// With an exponent of 1 the price per unit is the same at any size. With 0.5, equipment four times
// the reference size costs twice as much in all, as 4 × 4^(0.5 − 1) = 2.
constexpr ValueRange kExponent{0.0, 2.0};

// Words a range so that it can follow "it must be": {0, 200, true} gives "above 0 and at most
// 200", and {1, 366} gives "at least 1 and at most 366".
std::string rangeText(const ValueRange& r) {
  const std::string lowest =
      std::string(r.lowestExcluded ? "above " : "at least ") + numberInMessage(r.lowest, 10);
  // An open upper end is left out of the text instead of being printed as a number.
  if (r.highest == kUnbounded) return lowest;
  return lowest + (r.highestExcluded ? " and below " : " and at most ") + numberInMessage(r.highest, 10);
}

// A unit that begins with "per " is left off, because it describes the price and not the amount; a
// value in kW or years keeps its unit. The rfind from position 0 tests only the start of the unit.
std::string valueText(const CostKeyInfo& info, double value) {
  const std::string number = numberInMessage(value, 10);
  return info.unit.empty() || info.unit.rfind("per ", 0) == 0 ? number
                                                              : number + " " + std::string(info.unit);
}

}  // namespace

// clang-format off
const std::array<CostKeyInfo, kCostKeyCount> kCostKeys = {{
    {"currency", CostValueKind::text, "", nullptr, {}, "",
     "the money of every figure, e.g. \"USD\""},
    {"electricity_per_kwh", CostValueKind::hourly, "per kWh", nullptr, kAnyPrice, "",
     "price of electricity: one number, or 24, one for each hour from 0 to 23"},
    {"hydrogen_per_kg.gh2", CostValueKind::number, "per kg", &C::gh2PerKg, kAnyPrice, "",
     "price of hydrogen delivered by tube trailer (supply = \"gh2-delivery\")"},
    {"hydrogen_per_kg.lh2", CostValueKind::number, "per kg", &C::lh2PerKg, kAnyPrice, "",
     "price of liquid hydrogen delivered (supply = \"lh2-delivery\")"},
    {"hydrogen_per_kg.swap", CostValueKind::number, "per kg", &C::swapPerKg, kAnyPrice, "",
     "price of hydrogen in swapped trailers (supply = \"trailer-swap\"); the trailers are the supplier's"},
    {"hydrogen_per_kg.pipeline", CostValueKind::number, "per kg", &C::pipelinePerKg, kAnyPrice, "",
     "price of hydrogen from the pipeline (supply = \"pipeline\")"},
    {"hydrogen_per_kg.none", CostValueKind::number, "per kg", &C::noSupplyPerKg, kAnyPrice, "",
     "price of the hydrogen that refills the banks of a station without supply between days"},
    {"storage_per_kg.hp", CostValueKind::number, "per kg", &C::hpStoragePerKg, kAnyPrice, "storage_per_m3.hp",
     "price of HP storage per kg the banks hold full"},
    {"storage_per_kg.mp", CostValueKind::number, "per kg", &C::mpStoragePerKg, kAnyPrice, "storage_per_m3.mp",
     "price of MP storage per kg the banks hold full"},
    {"storage_per_kg.lp", CostValueKind::number, "per kg", &C::lpStoragePerKg, kAnyPrice, "storage_per_m3.lp",
     "price of LP storage per kg the banks hold full"},
    {"storage_per_m3.hp", CostValueKind::number, "per m³", &C::hpStoragePerM3, kAnyPrice, "storage_per_kg.hp",
     "price of HP storage per m³ of bank volume, in place of storage_per_kg.hp"},
    {"storage_per_m3.mp", CostValueKind::number, "per m³", &C::mpStoragePerM3, kAnyPrice, "storage_per_kg.mp",
     "price of MP storage per m³ of bank volume, in place of storage_per_kg.mp"},
    {"storage_per_m3.lp", CostValueKind::number, "per m³", &C::lpStoragePerM3, kAnyPrice, "storage_per_kg.lp",
     "price of LP storage per m³ of bank volume, in place of storage_per_kg.lp"},
    {"compressor.reference_cost", CostValueKind::number, "per unit", &C::compressorReferenceCost, kAnyPrice, "",
     "price of a compressor unit of the reference power"},
    {"compressor.reference_kw", CostValueKind::number, "kW", &C::compressorReferenceKw, {0.1, 1e6}, "",
     "the reference power; a unit of rated power P costs reference_cost × (P / reference_kw)^exponent"},
    {"compressor.exponent", CostValueKind::number, "", &C::compressorExponent, {0.0, 2.0}, "",
     "the exponent of the compressor's price in its rated power"},
    {"dispenser_each", CostValueKind::number, "per dispenser", &C::dispenserEach, kAnyPrice, "",
     "price of one dispenser"},
    {"chiller_per_kw", CostValueKind::number, "per kW", &C::chillerPerKw, kAnyPrice, "",
     "price of the precooling chiller per kW of heat it takes at the day's peak"},
    {"lh2_storage_per_kg", CostValueKind::number, "per kg", &C::lh2StoragePerKg, kAnyPrice, "",
     "price of LH2 storage per kg of liquid the tanks hold"},
    {"electrolyser_per_kw", CostValueKind::number, "per kW", &C::electrolyserPerKw, kAnyPrice, "",
     "price of the on-site production per kW of electricity it draws at its rate"},
    {"curve.storage.reference_kg", CostValueKind::number, "kg", &C::storageReferenceKg, kReferenceSize, "",
     "the storage (all the station's own banks, kg held full) at which storage_per_kg holds"},
    {"curve.storage.exponent", CostValueKind::number, "", &C::storageExponent, kExponent, "",
     "the exponent of the storage's price in its size"},
    {"curve.chiller.reference_kw", CostValueKind::number, "kW", &C::chillerReferenceKw, kReferenceSize, "",
     "the chiller's peak heat at which chiller_per_kw holds"},
    {"curve.chiller.exponent", CostValueKind::number, "", &C::chillerExponent, kExponent, "",
     "the exponent of the chiller's price in its peak heat"},
    {"curve.lh2_storage.reference_kg", CostValueKind::number, "kg", &C::lh2StorageReferenceKg, kReferenceSize, "",
     "the LH2 tanks' size at which lh2_storage_per_kg holds"},
    {"curve.lh2_storage.exponent", CostValueKind::number, "", &C::lh2StorageExponent, kExponent, "",
     "the exponent of the LH2 tanks' price in their size"},
    {"curve.electrolyser.reference_kw", CostValueKind::number, "kW", &C::electrolyserReferenceKw, kReferenceSize,
     "", "the electrolyser's power at which electrolyser_per_kw holds"},
    {"curve.electrolyser.exponent", CostValueKind::number, "", &C::electrolyserExponent, kExponent, "",
     "the exponent of the electrolyser's price in its power"},
    {"installation_factor", CostValueKind::number, "", &C::installationFactor, {1.0, kUnbounded}, "",
     "installed capital over the equipment's price"},
    {"site_equipment", CostValueKind::number, "per station", &C::siteEquipment, kAnyPrice, "",
     "the station's controls, safety systems, electrical service and canopy, installed"},
    {"indirect.site_preparation", CostValueKind::number, "", &C::sitePreparationShare, kShareOfCapital, "",
     "site preparation, a share of the installed equipment"},
    {"indirect.engineering", CostValueKind::number, "", &C::engineeringShare, kShareOfCapital, "",
     "engineering and design, a share of the installed equipment"},
    {"indirect.permitting", CostValueKind::number, "", &C::permittingShare, kShareOfCapital, "",
     "permitting, a share of the installed equipment"},
    {"indirect.contingency", CostValueKind::number, "", &C::contingencyShare, kShareOfCapital, "",
     "contingency, a share of the installed equipment"},
    {"labour_hours_per_year", CostValueKind::number, "h", &C::labourHoursPerYear, {0.0, 8784.0}, "",
     "hours of work on the station a year"},
    {"labour_per_hour", CostValueKind::number, "per h", &C::labourPerHour, kAnyPrice, "",
     "cost of an hour of work, with its overheads"},
    {"operation_share_per_year", CostValueKind::number, "", &C::operationSharePerYear, {0.0, 1.0}, "",
     "yearly maintenance and repair as a share of the installed equipment"},
    {"insurance_share_per_year", CostValueKind::number, "", &C::insuranceSharePerYear, {0.0, 1.0}, "",
     "yearly insurance as a share of the total capital"},
    {"property_tax_share_per_year", CostValueKind::number, "", &C::propertyTaxSharePerYear, {0.0, 1.0}, "",
     "yearly property tax as a share of the total capital"},
    {"rent_per_year", CostValueKind::number, "per year", &C::rentPerYear, kAnyPrice, "",
     "rent of the land a year"},
    {"demand_charge_per_kw_month", CostValueKind::number, "per kW-month", &C::demandChargePerKwMonth, kAnyPrice,
     "", "electricity's demand charge each month per kW of the busiest hour's mean power"},
    {"delivery_each.gh2", CostValueKind::number, "per delivery", &C::gh2DeliveryEach, kAnyPrice, "",
     "cost of one tube-trailer delivery (its trip), besides the hydrogen"},
    {"delivery_each.lh2", CostValueKind::number, "per delivery", &C::lh2DeliveryEach, kAnyPrice, "",
     "cost of one LH2 delivery (its trip), besides the hydrogen"},
    {"delivery_each.swap", CostValueKind::number, "per swap", &C::swapEach, kAnyPrice, "",
     "cost of one trailer swap (its trip), besides the hydrogen"},
    {"unserved_penalty_per_kg", CostValueKind::number, "per kg", &C::unservedPenaltyPerKg, kAnyPrice, "",
     "what a kg needed and not dispensed costs (shown apart in the levelised cost)"},
    {"replacement.compressors.interval_years", CostValueKind::whole, "years", &C::compressorReplacementYears,
     {0.0, kLongestLifetime, true}, "", "years between replacements of the compressors' wearing parts"},
    {"replacement.compressors.share", CostValueKind::number, "", &C::compressorReplacementShare, kShareOfCapital,
     "", "each replacement, a share of the compressors' installed capital"},
    {"replacement.dispensers.interval_years", CostValueKind::whole, "years", &C::dispenserReplacementYears,
     {0.0, kLongestLifetime, true}, "", "years between replacements of the dispensers' hoses and wearing parts"},
    {"replacement.dispensers.share", CostValueKind::number, "", &C::dispenserReplacementShare, kShareOfCapital,
     "", "each replacement, a share of the dispensers' installed capital"},
    {"utilisation", CostValueKind::number, "", &C::utilisation, {0.0, 1.0, true}, "",
     "share of the simulated day's kilograms a year of mature operation needs, each operating day"},
    {"utilisation_first_year", CostValueKind::number, "", &C::utilisationFirstYear, {0.0, 1.0, true}, "",
     "the share in the first year of operation, rising linearly to utilisation over ramp_up_years"},
    {"ramp_up_years", CostValueKind::whole, "years", &C::rampUpYears, {0.0, kLongestLifetime}, "",
     "years from the first year's share to the mature one (0: mature from the first year)"},
    {"discount_rate", CostValueKind::number, "", &C::discountRate, {0.0, 1.0}, "",
     "yearly real discount rate after tax: the return the investment must earn"},
    {"inflation", CostValueKind::number, "", &C::inflation, {0.0, 1.0}, "",
     "yearly inflation, which erodes the depreciation's tax saving"},
    {"income_tax_rate", CostValueKind::number, "", &C::incomeTaxRate, {0.0, 1.0, false, true}, "",
     "tax on the yearly income after operating costs and depreciation"},
    {"depreciation_years", CostValueKind::whole, "years", &C::depreciationYears, {0.0, kLongestLifetime, true},
     "", "years over which the capital is depreciated, in equal parts from the first year of operation"},
    {"construction_years", CostValueKind::whole, "years", &C::constructionYears, {0.0, 10.0}, "",
     "years of construction before the first year of operation, the capital spent evenly over them"},
    {"lifetime_years", CostValueKind::whole, "years", &C::lifetimeYears, {1.0, kLongestLifetime}, "",
     "years of operation"},
    {"operating_days_per_year", CostValueKind::number, "days", &C::operatingDaysPerYear,
     {1.0, kMostOperatingDays}, "",
     "days a year the station runs; each of them is the day simulated at the year's utilisation"},
}};
// clang-format on

const CostKeyInfo* findCostKey(std::string_view key) {
  // A linear search with an exact match. The pointer leads into the constant table, so callers may
  // keep it, and null means the key is unknown.
  for (const CostKeyInfo& info : kCostKeys)
    if (info.key == key) return &info;
  return nullptr;
}

// Works by pointer distance, so `info` must refer to the entry inside kCostKeys itself, as
// findCostKey() returns it; a copy of an entry would give a meaningless index.
int costKeyIndex(const CostKeyInfo& info) {
  return static_cast<int>(&info - kCostKeys.data());
}

// Returns nothing on success. Otherwise it returns a message without the key's name, worded to
// follow it, such as "must be a number". Checks come before the store in each branch, so a refused
// value leaves `costs` as it was.
std::optional<std::string> applyCostValue(CostInputs& costs, const CostKeyInfo& info,
                                          const CostValue& value) {
  switch (info.kind) {
    case CostValueKind::text:
      // An empty text is accepted; only a missing one is refused.
      if (!value.text) return "must be a text in quotes";
      costs.currency = *value.text;
      return std::nullopt;
    case CostValueKind::hourly: {
      // Filled and checked as a local copy first, so that one bad hour does not leave the costs
      // with half of a new price list.
      std::array<double, kHoursPerDay> hours{};
      // A single number stands for the whole day, and it takes precedence if 24 hours are given as
      // well.
      if (value.number)
        hours.fill(*value.number);
      else if (value.hours)
        hours = *value.hours;
      else
        return "must be a number " + std::string(info.unit) + ", or 24 of them, one for each hour";
      // Stops at the first hour that fails and names it, counting from 0. For a single number the
      // hour is left out of the message, since all 24 are the same.
      for (int h = 0; h < kHoursPerDay; ++h)
        if (!std::isfinite(hours[h]) || hours[h] < info.range.lowest)
          return (value.number ? "is " : "the value of hour " + std::to_string(h) + " is ") +
                 numberInMessage(hours[h], 10) + "; it must be " + rangeText(info.range);
      costs.electricityPerKwh = hours;
      return std::nullopt;
    }
    // Both numeric kinds leave the switch for the shared checks below; the whole kind gets one
    // more test there.
    case CostValueKind::number:
    case CostValueKind::whole:
      break;
  }
  if (!value.number) {
    // The unit follows directly, so a price per kg reads "must be a number per kg" and an interval
    // "must be a whole number years".
    std::string message = info.kind == CostValueKind::whole ? "must be a whole number" : "must be a number";
    if (!info.unit.empty()) message.append(" ").append(info.unit);
    return message;
  }
  const double v = *value.number;
  // A NaN must not get through: once stored, it would be taken for a figure that was not given. It
  // is tested before the range so that the message says what is wrong.
  if (!std::isfinite(v)) return "is not a finite number";
  const ValueRange& r = info.range;
  // Each end of the range may include or exclude its bound: a utilisation of 0 is refused while a
  // discount rate of 0 is accepted.
  const bool above = r.lowestExcluded ? v > r.lowest : v >= r.lowest;
  // The income tax rate excludes its upper bound, so 1 is refused and 0.99 is accepted.
  const bool below = r.highestExcluded ? v < r.highest : v <= r.highest;
  if (!above || !below) return "is " + valueText(info, v) + "; it must be " + rangeText(r);
  // Whole numbers are kept as doubles, so the fraction is tested here: 2.5 years is refused and
  // 2.0 passes. The range has already been checked, so a value that is both fractional and out of
  // range gets the range message.
  if (info.kind == CostValueKind::whole && v != std::floor(v))
    return "is " + valueText(info, v) + "; it must be a whole number";
  // The field pointer is null for the text and hourly keys, but both of those have returned from
  // the switch by now. A new key of a numeric kind must have a field.
  costs.*info.field = v;
  // The later of two alternatives wins: a price per m³ of HP storage erases an earlier price per
  // kg, and the reverse. The lookup is dereferenced unchecked, so an alternative in the table must
  // be spelled exactly like an existing key with a numeric field.
  if (!info.alternative.empty()) costs.*findCostKey(info.alternative)->field = kNotGiven;
  return std::nullopt;
}

// The reverse of applyCostValue(): at most one member of the result is set, and for a numeric key
// without a figure none is.
CostValue costValue(const CostInputs& costs, const CostKeyInfo& info) {
  CostValue value;
  switch (info.kind) {
    case CostValueKind::text:
      value.text = costs.currency;
      break;
    case CostValueKind::hourly: {
      const auto& hours = costs.electricityPerKwh;
      // A flat price comes back as one number, the short form in which it can be given. The array
      // starts out as zeros, so a price that was never applied also comes back as the number 0,
      // not as missing.
      if (std::all_of(hours.begin(), hours.end(), [&](double p) { return p == hours[0]; }))
        value.number = hours[0];
      else
        value.hours = hours;
      break;
    }
    case CostValueKind::number:
    case CostValueKind::whole:
      // NaN is how a field says it has no figure, so it is turned into an empty value here instead
      // of being passed on as a number.
      if (!std::isnan(costs.*info.field)) value.number = costs.*info.field;
      break;
  }
  return value;
}

// The result follows the order of kCostKeys, and its views point at the table's literals, so they
// outlive `costs`.
std::vector<std::string_view> missingCostKeys(const CostInputs& costs) {
  std::vector<std::string_view> missing;
  for (const CostKeyInfo& info : kCostKeys) {
    // The currency and the electricity price have no field pointer and are never listed here. The
    // null test has to come first, before the pointer is used.
    if (info.field == nullptr || !std::isnan(costs.*info.field)) continue;
    // Of a pair, the first names what is missing when neither is given.
    if (!info.alternative.empty()) {
      // As in applyCostValue(), the alternative must exist in the table.
      const CostKeyInfo& other = *findCostKey(info.alternative);
      // A pair is complete when either price is given. When both are absent, only the entry
      // earlier in the table is reported: storage_per_kg.hp is listed, and storage_per_m3.hp is
      // skipped because its partner has the lower index. Reordering the table would change which
      // name is reported.
      if (!std::isnan(costs.*other.field) || costKeyIndex(other) < costKeyIndex(info)) continue;
    }
    missing.push_back(info.key);
  }
  return missing;
}

// Returns both prices as they stand; the one that is not given is NaN, so the caller must test
// perKg before using it.
StoragePrice storagePrice(const CostInputs& costs, int classCode) {
  switch (classCode) {
    case 1:
      return {costs.hpStoragePerKg, costs.hpStoragePerM3};
    case 2:
      return {costs.mpStoragePerKg, costs.mpStoragePerM3};
    // Class 3 and any other code get the LP prices; an unknown code is not reported.
    default:
      return {costs.lpStoragePerKg, costs.lpStoragePerM3};
  }
}

// The result is NaN when the price for that supply was not given, so missingCostKeys() should come
// up empty before the price enters a sum.
double hydrogenPrice(const CostInputs& costs, SupplyMode supply) {
  switch (supply) {
    case SupplyMode::gh2Delivery:
      return costs.gh2PerKg;
    case SupplyMode::lh2Delivery:
      return costs.lh2PerKg;
    case SupplyMode::trailerSwap:
      return costs.swapPerKg;
    case SupplyMode::pipeline:
      return costs.pipelinePerKg;
    // Nothing is bought in this mode, so the price is 0 and needs no cost key.
    case SupplyMode::onsiteProduction:
      return 0.0;
    case SupplyMode::none:
      return costs.noSupplyPerKg;
  }
  // Reached only by a value outside the enumerators listed above; the switch has no default, so a
  // compiler that checks enum switches can point out a newly added mode.
  return costs.noSupplyPerKg;
}

// Priced per trip and not per kilogram, so it comes on top of hydrogenPrice(). For the three modes
// with trips the result is NaN while the key has no figure.
double tripPrice(const CostInputs& costs, SupplyMode supply) {
  switch (supply) {
    case SupplyMode::gh2Delivery:
      return costs.gh2DeliveryEach;
    case SupplyMode::lh2Delivery:
      return costs.lh2DeliveryEach;
    case SupplyMode::trailerSwap:
      return costs.swapEach;
    // These modes make no trips, so a true 0 is returned rather than a missing price.
    case SupplyMode::pipeline:
    case SupplyMode::onsiteProduction:
    case SupplyMode::none:
      return 0.0;
  }
  return 0.0;
}

}  // namespace h2station
