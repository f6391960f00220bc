#include "parameters/parameter_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text_input.h"

namespace h2station {
namespace {

// Values in messages: a count up to 2147483647 in full.
std::string numberText(double value) {
  return numberInMessage(value, 10);
}

constexpr int kSupplyPosition = 0;
constexpr int kSwapClassPosition = 1;
constexpr int kSwapFormPosition = 2;
constexpr int kFormPosition = 7;
constexpr int kSwapBankCountPosition = 20;
constexpr int kHpBankCountPosition = 29;
constexpr int kMpBankCountPosition = 33;
constexpr int kLpBankCountPosition = 37;
constexpr int kLh2TankCountPosition = 41;
constexpr int kLh2PumpFlowPosition = 43;
constexpr int kLh2SecondPumpFlowPosition = 44;
constexpr int kHpCompressorUnitsPosition = 46;
constexpr int kMpCompressorUnitsPosition = 52;
constexpr int kMaxTrailerSwapsPosition = 19;
constexpr int kDispenserCountPosition = 63;
constexpr int kBankPositionsPerClass = 4;  // count, volume, minimum dispensing pressure, pressure
constexpr int kBankPressureOffset = 3;     // the pressure follows the count by three positions
constexpr int kTrailerGroupsForm = 0;      // swap.form code of trailer groups
constexpr int kBoosterForm = 1;            // form code of the booster station
constexpr const char* kClassNames[] = {"HP", "MP", "LP"};

// A count or code as the station reads it, held inside the range of int.
int countAt(const ParameterValues& values, int position) {
  const double v = values.values[position];
  if (!std::isfinite(v)) return 0;
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(v + 0.000001), lowest, highest));
}

// A value with its unit; counts, codes and flags have none.
std::string valueText(const ParameterInfo& info, double value) {
  if (info.kind != ValueKind::number) return numberText(value);
  return numberText(value) + " " + std::string(info.fileUnit);
}

std::string rangeText(const ValueRange& r) {
  return std::string(r.lowestExcluded ? "above " : "at least ") + numberText(r.lowest) +
         (r.highestExcluded ? " and below " : " and at most ") + numberText(r.highest);
}

int supplyOf(const ParameterValues& values) {
  return countAt(values, kSupplyPosition);
}

// The position of the bank count of class 1 (HP), 2 (MP) or 3 (LP).
int bankCountPosition(int classCode) {
  return kHpBankCountPosition + (classCode - 1) * kBankPositionsPerClass;
}

bool isClassCode(int code) {
  return code >= 1 && code <= 3;
}

// The banks of the swap class of a trailer-swap station.
int swapClassBankCount(const ParameterValues& values) {
  const int swapClass = countAt(values, kSwapClassPosition);
  return isClassCode(swapClass) ? countAt(values, bankCountPosition(swapClass)) : 0;
}

// A trailer-swap station swaps the banks of its swap class, so that class needs banks.
void checkSwapClassHasBanks(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  if (supplyOf(values) != static_cast<int>(SupplyMode::trailerSwap)) return;
  const int swapClass = countAt(values, kSwapClassPosition);
  if (!isClassCode(swapClass) || swapClassBankCount(values) > 0) return;
  findings.push_back({kSwapClassPosition, Severity::error,
                      std::string("names the ") + kClassNames[swapClass - 1] +
                          " class, which has no banks: a trailer-swap station needs banks to swap"});
}

// Trailer groups cut the swap class into trailers of swap.bank_count banks, so a trailer needs one.
void checkTrailerGroupsHaveBanks(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  if (supplyOf(values) != static_cast<int>(SupplyMode::trailerSwap)) return;
  if (countAt(values, kSwapFormPosition) != kTrailerGroupsForm || swapClassBankCount(values) <= 0) return;
  const int perTrailer = countAt(values, kSwapBankCountPosition);
  if (perTrailer > 0) return;
  findings.push_back(
      {kSwapBankCountPosition, Severity::error,
       "is " + std::to_string(perTrailer) + ": trailer groups need at least one bank per trailer"});
}

// The LH2 pump draws from the LH2 tanks: a pump flow without a tank is a pump with nothing to pump.
void checkLiquidPumpHasTanks(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  if (supplyOf(values) != static_cast<int>(SupplyMode::liquidDelivery)) return;
  if (countAt(values, kLh2TankCountPosition) > 0) return;
  const double flow =
      std::max(values.values[kLh2PumpFlowPosition], values.values[kLh2SecondPumpFlowPosition]);
  if (!(flow > 0.0)) return;
  findings.push_back({kLh2TankCountPosition, Severity::error,
                      "is 0, but the LH2 pump has a flow of " + numberText(flow) +
                          " kg/h: the pump needs at least one LH2 tank to draw from"});
}

// A class without banks runs (the cascade skips it); a booster station has no HP banks by design.
void noteClassesWithoutBanks(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  for (int classCode = 1; classCode <= 3; ++classCode) {
    if (classCode == 1 && countAt(values, kFormPosition) == kBoosterForm) continue;
    const int position = bankCountPosition(classCode);
    if (countAt(values, position) <= 0)
      findings.push_back({position, Severity::note,
                          std::string("is 0: the station has no ") + kClassNames[classCode - 1] + " banks"});
  }
}

// The cascade runs from HP down to LP; a lower class at a higher pressure runs, but is likely a slip.
void noteClassPressureOrder(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  int higherClass = 0;  // the last class above with banks
  for (int classCode = 1; classCode <= 3; ++classCode) {
    const int countPosition = bankCountPosition(classCode);
    if (countAt(values, countPosition) <= 0) continue;
    if (higherClass != 0) {
      const double pressure = values.values[countPosition + kBankPressureOffset];
      const double above = values.values[bankCountPosition(higherClass) + kBankPressureOffset];
      if (pressure > above)
        findings.push_back({countPosition + kBankPressureOffset, Severity::note,
                            "is " + numberText(pressure) + " MPa, above the " + numberText(above) +
                                " MPa of the " + kClassNames[higherClass - 1] + " banks: the " +
                                kClassNames[classCode - 1] + " class is at the higher pressure"});
    }
    higherClass = classCode;
  }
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
  checkSwapClassHasBanks(values, findings);
  checkTrailerGroupsHaveBanks(values, findings);
  checkLiquidPumpHasTanks(values, findings);
  noteClassesWithoutBanks(values, findings);
  noteClassPressureOrder(values, findings);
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
             std::to_string(count.stored) + "; it must be at most " + numberText(info.range.highest) + ".";
  }
  return std::nullopt;
}

}  // namespace h2station
