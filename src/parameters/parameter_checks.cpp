#include "parameters/parameter_checks.h"

#include <cmath>
#include <cstdio>

namespace h2station {
namespace {

constexpr int kSupplyPosition = 0;
constexpr int kHpBankCountPosition = 29;
constexpr int kMpBankCountPosition = 33;
constexpr int kLpBankCountPosition = 37;
constexpr int kHpCompressorUnitsPosition = 46;
constexpr int kMpCompressorUnitsPosition = 52;

// A count or code as the station reads it.
int countAt(const ParameterValues& values, int position) {
  const double v = values.values[position];
  return std::isfinite(v) ? static_cast<int>(std::trunc(v + 0.000001)) : 0;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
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
      findings.push_back(
          {info.position, Severity::error,
           "is " + number(v) + " " + std::string(info.fileUnit) + "; it must be " + rangeText(info.range)});
    }
  }
  return findings;
}

}  // namespace h2station
