#include "parameters/parameter_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace h2station {
namespace {

constexpr int kSupplyPosition = 0;
constexpr int kHpBankCountPosition = 29;
constexpr int kMpBankCountPosition = 33;
constexpr int kLpBankCountPosition = 37;
constexpr int kHpCompressorUnitsPosition = 46;
constexpr int kMpCompressorUnitsPosition = 52;
constexpr int kMaxTrailerSwapsPosition = 19;
constexpr int kDispenserCountPosition = 63;

// A count or code as the station reads it, held inside the range of int.
int countAt(const ParameterValues& values, int position) {
  const double v = values.values[position];
  if (!std::isfinite(v)) return 0;
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(v + 0.000001), lowest, highest));
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);  // a count up to 2147483647 in full
  return text;
}

// A value with its unit; counts, codes and flags have none.
std::string valueText(const ParameterInfo& info, double value) {
  if (info.kind != ValueKind::number) return number(value);
  return number(value) + " " + std::string(info.fileUnit);
}

std::string rangeText(const ValueRange& r) {
  return std::string(r.lowestExcluded ? "above " : "at least ") + number(r.lowest) +
         (r.highestExcluded ? " and below " : " and at most ") + number(r.highest);
}

}  // namespace

bool isRelevant(const ParameterInfo& info, const ParameterValues& values) {
  const int supply = countAt(values, kSupplyPosition);
  switch (info.relevance) {
    case Relevance::always:
      return true;
    case Relevance::withHpBanks:
      return countAt(values, kHpBankCountPosition) > 0;
    case Relevance::withMpBanks:
      return countAt(values, kMpBankCountPosition) > 0;
    case Relevance::withLpBanks:
      return countAt(values, kLpBankCountPosition) > 0;
    case Relevance::withGasDelivery:
      return supply == static_cast<int>(SupplyMode::gasDelivery);
    case Relevance::withLiquidDelivery:
      return supply == static_cast<int>(SupplyMode::liquidDelivery);
    case Relevance::withTrailerSwap:
      return supply == static_cast<int>(SupplyMode::trailerSwap);
    case Relevance::withPipeline:
      return supply == static_cast<int>(SupplyMode::pipeline);
    case Relevance::withProduction:
      return supply == static_cast<int>(SupplyMode::onSiteProduction);
    case Relevance::withHpCompressor:
      return countAt(values, kHpCompressorUnitsPosition) > 0;
    case Relevance::withMpCompressor:
      return countAt(values, kMpCompressorUnitsPosition) > 0;
    case Relevance::never:
      return false;
  }
  return true;
}

std::vector<ParameterFinding> checkParameterValues(const ParameterValues& values) {
  std::vector<ParameterFinding> findings;
  for (const ParameterInfo& info : kParameterTable) {
    const double v = values.values[info.position];
    if (!std::isfinite(v)) {
      findings.push_back({info.position, Severity::error, "is not a finite number"});
    } else if (isRelevant(info, values) && !inRange(info, v)) {
      findings.push_back({info.position, Severity::error,
                          "is " + valueText(info, v) + "; it must be " + rangeText(info.range)});
    }
  }
  return findings;
}

std::optional<std::string> checkSizingCounts(const StationParameters& p) {
  const bool swaps = p.supplyMode == SupplyMode::trailerSwap;
  const struct {
    int position;
    int stored;
    bool sizes;
  } counts[] = {
      {kHpBankCountPosition, p.hpBankCount, true},       {kMpBankCountPosition, p.mpBankCount, true},
      {kLpBankCountPosition, p.lpBankCount, true},       {kMaxTrailerSwapsPosition, p.maxTrailerSwaps, swaps},
      {kDispenserCountPosition, p.dispenserCount, true},
  };
  for (const auto& count : counts) {
    const ParameterInfo& info = kParameterTable[count.position];
    if (count.sizes && count.stored > info.range.highest)
      return std::string(info.key) + " (parameter " + std::to_string(info.position) + ") is " +
             std::to_string(count.stored) + "; it must be at most " + number(info.range.highest) + ".";
  }
  return std::nullopt;
}

}  // namespace h2station
