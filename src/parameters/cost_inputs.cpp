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
constexpr double kMostOperatingDays = 366.0;
constexpr double kLongestLifetime = 200.0;  // years

std::string rangeText(const ValueRange& r) {
  const std::string lowest =
      std::string(r.lowestExcluded ? "above " : "at least ") + numberInMessage(r.lowest, 10);
  if (r.highest == kUnbounded) return lowest;
  return lowest + (r.highestExcluded ? " and below " : " and at most ") + numberInMessage(r.highest, 10);
}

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
    {"installation_factor", CostValueKind::number, "", &C::installationFactor, {1.0, kUnbounded}, "",
     "installed capital over the equipment's price"},
    {"operation_share_per_year", CostValueKind::number, "", &C::operationSharePerYear, {0.0, 1.0}, "",
     "yearly operation and maintenance as a share of the installed capital"},
    {"discount_rate", CostValueKind::number, "", &C::discountRate, {0.0, 1.0}, "",
     "yearly discount rate of the investment"},
    {"lifetime_years", CostValueKind::number, "years", &C::lifetimeYears, {1.0, kLongestLifetime}, "",
     "years over which the capital is recovered"},
    {"operating_days_per_year", CostValueKind::number, "days", &C::operatingDaysPerYear,
     {1.0, kMostOperatingDays}, "",
     "days a year the station runs; each of them is taken to be the day simulated"},
}};
// clang-format on

const CostKeyInfo* findCostKey(std::string_view key) {
  for (const CostKeyInfo& info : kCostKeys)
    if (info.key == key) return &info;
  return nullptr;
}

int costKeyIndex(const CostKeyInfo& info) {
  return static_cast<int>(&info - kCostKeys.data());
}

std::optional<std::string> applyCostValue(CostInputs& costs, const CostKeyInfo& info,
                                          const CostValue& value) {
  switch (info.kind) {
    case CostValueKind::text:
      if (!value.text) return "must be a text in quotes";
      costs.currency = *value.text;
      return std::nullopt;
    case CostValueKind::hourly: {
      std::array<double, kHoursPerDay> hours{};
      if (value.number)
        hours.fill(*value.number);
      else if (value.hours)
        hours = *value.hours;
      else
        return "must be a number " + std::string(info.unit) + ", or 24 of them, one for each hour";
      for (int h = 0; h < kHoursPerDay; ++h)
        if (!std::isfinite(hours[h]) || hours[h] < info.range.lowest)
          return (value.number ? "is " : "the value of hour " + std::to_string(h) + " is ") +
                 numberInMessage(hours[h], 10) + "; it must be " + rangeText(info.range);
      costs.electricityPerKwh = hours;
      return std::nullopt;
    }
    case CostValueKind::number:
      break;
  }
  if (!value.number) {
    std::string message = "must be a number";
    if (!info.unit.empty()) message.append(" ").append(info.unit);
    return message;
  }
  const double v = *value.number;
  if (!std::isfinite(v)) return "is not a finite number";
  const ValueRange& r = info.range;
  const bool above = r.lowestExcluded ? v > r.lowest : v >= r.lowest;
  const bool below = r.highestExcluded ? v < r.highest : v <= r.highest;
  if (!above || !below) return "is " + valueText(info, v) + "; it must be " + rangeText(r);
  costs.*info.field = v;
  if (!info.alternative.empty()) costs.*findCostKey(info.alternative)->field = kNotGiven;
  return std::nullopt;
}

CostValue costValue(const CostInputs& costs, const CostKeyInfo& info) {
  CostValue value;
  switch (info.kind) {
    case CostValueKind::text:
      value.text = costs.currency;
      break;
    case CostValueKind::hourly: {
      const auto& hours = costs.electricityPerKwh;
      if (std::all_of(hours.begin(), hours.end(), [&](double p) { return p == hours[0]; }))
        value.number = hours[0];
      else
        value.hours = hours;
      break;
    }
    case CostValueKind::number:
      if (!std::isnan(costs.*info.field)) value.number = costs.*info.field;
      break;
  }
  return value;
}

std::vector<std::string_view> missingCostKeys(const CostInputs& costs) {
  std::vector<std::string_view> missing;
  for (const CostKeyInfo& info : kCostKeys) {
    if (info.kind != CostValueKind::number || !std::isnan(costs.*info.field)) continue;
    // Of a pair, the first names what is missing when neither is given.
    if (!info.alternative.empty()) {
      const CostKeyInfo& other = *findCostKey(info.alternative);
      if (!std::isnan(costs.*other.field) || costKeyIndex(other) < costKeyIndex(info)) continue;
    }
    missing.push_back(info.key);
  }
  return missing;
}

StoragePrice storagePrice(const CostInputs& costs, int classCode) {
  switch (classCode) {
    case 1:
      return {costs.hpStoragePerKg, costs.hpStoragePerM3};
    case 2:
      return {costs.mpStoragePerKg, costs.mpStoragePerM3};
    default:
      return {costs.lpStoragePerKg, costs.lpStoragePerM3};
  }
}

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
    case SupplyMode::onsiteProduction:
      return 0.0;
    case SupplyMode::none:
      return costs.noSupplyPerKg;
  }
  return costs.noSupplyPerKg;
}

}  // namespace h2station
