#include "parameters/parameter_checks.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "base/text_input.h"
#include "physics/vehicle_tanks.h"

namespace h2station {
namespace {

// Values in messages: a count up to 2147483647 in full.
std::string numberText(double value) {
  return numberInMessage(value, 10);
}

// A range's limit: a whole number up to 2^53 (a seed's largest) in full, others as numberText.
std::string limitText(double value) {
  constexpr double kLargestWhole = 9007199254740992.0;  // 2^53
  if (value == std::trunc(value) && std::fabs(value) <= kLargestWhole)
    return std::to_string(static_cast<long long>(value));
  return numberText(value);
}

constexpr int kTrailerGroupsForm = 0;  // swap.form code of trailer groups
constexpr int kBoosterForm = 1;        // form code of the booster station
constexpr const char* kClassNames[] = {"HP", "MP", "LP"};
constexpr std::string_view kBankCountKeys[] = {"banks.hp.count", "banks.mp.count", "banks.lp.count"};
constexpr std::string_view kBankPressureKeys[] = {"banks.hp.pressure_mpa", "banks.mp.pressure_mpa",
                                                  "banks.lp.pressure_mpa"};
constexpr std::string_view kBankVolumeKeys[] = {"banks.hp.volume_m3", "banks.mp.volume_m3",
                                                "banks.lp.volume_m3"};
constexpr double kCylinderVolumeTolerance = 0.1;  // of the tank volume, before a note

int positionOf(std::string_view key) {
  return parameterOfKey(key).position;
}

// A count or code as the station stores it.
int countOf(const ParameterValues& values, std::string_view key) {
  return countOfValue(values.values[positionOf(key)]);
}

double valueOf(const ParameterValues& values, std::string_view key) {
  return values.values[positionOf(key)];
}

// A value with its unit; counts, codes, flags and factors have none.
std::string valueText(const ParameterInfo& info, double value) {
  if (info.kind != ValueKind::number || info.fileUnit.empty()) return numberText(value);
  return numberText(value) + " " + std::string(info.fileUnit);
}

std::string rangeText(const ValueRange& r) {
  const std::string lowest = std::string(r.lowestExcluded ? "above " : "at least ") + limitText(r.lowest);
  if (r.highest == kUnbounded) return lowest;
  return lowest + (r.highestExcluded ? " and below " : " and at most ") + limitText(r.highest);
}

int supplyOf(const ParameterValues& values) {
  return countOf(values, "supply");
}

bool isClassCode(int code) {
  return code >= 1 && code <= 3;
}

// The banks of the swap class of a trailer-swap station.
int swapClassBankCount(const ParameterValues& values) {
  const int swapClass = countOf(values, "swap.bank_class");
  return isClassCode(swapClass) ? countOf(values, kBankCountKeys[swapClass - 1]) : 0;
}

// A trailer-swap station swaps the banks of its swap class, so that class needs banks.
void checkSwapClassHasBanks(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  if (supplyOf(values) != static_cast<int>(SupplyMode::trailerSwap)) return;
  const int swapClass = countOf(values, "swap.bank_class");
  if (!isClassCode(swapClass) || swapClassBankCount(values) > 0) return;
  findings.push_back({positionOf("swap.bank_class"), Severity::error,
                      std::string("names the ") + kClassNames[swapClass - 1] +
                          " class, which has no banks: a trailer-swap station needs banks to swap"});
}

// Trailer groups cut the swap class into trailers of swap.bank_count banks, so a trailer needs one.
void checkTrailerGroupsHaveBanks(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  if (supplyOf(values) != static_cast<int>(SupplyMode::trailerSwap)) return;
  if (countOf(values, "swap.form") != kTrailerGroupsForm || swapClassBankCount(values) <= 0) return;
  const int perTrailer = countOf(values, "swap.bank_count");
  if (perTrailer > 0) return;
  findings.push_back(
      {positionOf("swap.bank_count"), Severity::error,
       "is " + std::to_string(perTrailer) + ": trailer groups need at least one bank per trailer"});
}

// The LH2 pump draws from the LH2 tanks: a pump flow without a tank is a pump with nothing to pump.
void checkLh2PumpHasTanks(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  if (supplyOf(values) != static_cast<int>(SupplyMode::lh2Delivery)) return;
  if (countOf(values, "lh2.tank_count") > 0) return;
  const double flow =
      std::max(valueOf(values, "lh2.pump_flow_kg_per_h"), valueOf(values, "lh2.second_pump_flow_kg_per_h"));
  if (!(flow > 0.0)) return;
  findings.push_back({positionOf("lh2.tank_count"), Severity::error,
                      "is 0, but the LH2 pump has a flow of " + numberText(flow) +
                          " kg/h: the pump needs at least one LH2 tank to draw from"});
}

// The banks are sized at their volume times banks.volume_scale, which must still be a volume a bank
// may have.
void checkScaledBankVolumes(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  const ParameterInfo& scaleInfo = parameterOfKey("banks.volume_scale");
  const double scale = values.values[scaleInfo.position];
  if (!inRange(scaleInfo, scale) || scale == 1.0) return;
  for (int classCode = 1; classCode <= 3; ++classCode) {
    const ParameterInfo& volumeInfo = parameterOfKey(kBankVolumeKeys[classCode - 1]);
    const double volume = values.values[volumeInfo.position];
    if (countOf(values, kBankCountKeys[classCode - 1]) <= 0 || !inRange(volumeInfo, volume)) continue;
    if (inRange(volumeInfo, volume * scale)) continue;
    findings.push_back({scaleInfo.position, Severity::error,
                        "is " + numberText(scale) + ": the " + kClassNames[classCode - 1] + " banks of " +
                            numberText(volume) + " m³ would hold " + numberText(volume * scale) +
                            " m³; a bank's volume must be " + rangeText(volumeInfo.range) + " m³"});
  }
}

// demand.daily_kg sets the scale of the demand, so a scale of its own contradicts it.
void checkOneDemandScale(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  const ParameterInfo& daily = parameterOfKey("demand.daily_kg");
  const double scale = valueOf(values, "demand.scale");
  if (isNotGiven(daily, values.values[daily.position]) || scale == 1.0) return;
  findings.push_back({daily.position, Severity::error,
                      "is given together with demand.scale = " + numberText(scale) +
                          "; give one of them: demand.daily_kg sets the scale"});
}

// The inlet's jet enters a tank wider than the inlet.
void checkVehicleInlet(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  const double bore = valueOf(values, "vehicle.inlet_bore_m");
  const VehicleTankPreset* preset = vehicleTankPreset(countOf(values, "vehicle.preset"));
  const double diameter =
      preset != nullptr ? preset->innerDiameter : valueOf(values, "vehicle.inner_diameter_m");
  if (!inRange(parameterOfKey("vehicle.inlet_bore_m"), bore) ||
      !inRange(parameterOfKey("vehicle.inner_diameter_m"), diameter) || bore < diameter)
    return;
  findings.push_back({positionOf("vehicle.inlet_bore_m"), Severity::error,
                      "is " + numberText(bore) + " m, not narrower than the tank's inner diameter of " +
                          numberText(diameter) + " m"});
}

// With an inner length the tank's area is its cylinder's while its volume stays its capacity over its
// class's full density (which the state of charge is of): a cylinder of quite another volume is odd.
void noteVehicleCylinderVolume(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  const ParameterInfo& lengthInfo = parameterOfKey("vehicle.inner_length_m");
  const double length = values.values[lengthInfo.position];
  const double diameter = valueOf(values, "vehicle.inner_diameter_m");
  const double fullDensity = fullTankDensityOfCode(static_cast<int>(valueOf(values, "vehicle.tank_class")));
  if (isNotGiven(lengthInfo, length) || !inRange(lengthInfo, length) || !(fullDensity > 0.0)) return;
  const double cylinder = std::numbers::pi * diameter * diameter / 4.0 * length;
  const double tank = valueOf(values, "vehicle.capacity_kg") / fullDensity;
  if (!(tank > 0.0) || std::fabs(cylinder / tank - 1.0) <= kCylinderVolumeTolerance) return;
  findings.push_back({lengthInfo.position, Severity::note,
                      "the cylinder of " + numberText(diameter) + " m by " + numberText(length) +
                          " m holds " + numberText(cylinder) + " m³, the tank " + numberText(tank) +
                          " m³ (its capacity at its class's full density); the fill takes the cylinder's "
                          "area and the tank's volume"});
}

// A preset gives the vehicle its tanks: an inner length of a tank of its own contradicts it.
void checkVehiclePreset(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  const ParameterInfo& lengthInfo = parameterOfKey("vehicle.inner_length_m");
  const ParameterInfo& presetInfo = parameterOfKey("vehicle.preset");
  const int code = countOf(values, "vehicle.preset");
  const VehicleTankPreset* preset = vehicleTankPreset(code);
  if (preset == nullptr) return;
  std::string word = "\"";
  word.append(wordOfCode(presetInfo, code)).append("\"");
  if (!isNotGiven(lengthInfo, values.values[lengthInfo.position])) {
    std::string message = "is given, but vehicle.preset is ";
    message.append(word).append(
        ", whose tanks the vehicle takes; give vehicle.preset = \"custom\" for a tank of its own");
    findings.push_back({lengthInfo.position, Severity::error, message});
  }
}

// A class without banks runs (the cascade skips it); a booster station has no HP banks by design.
void noteClassesWithoutBanks(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  for (int classCode = 1; classCode <= 3; ++classCode) {
    if (classCode == 1 && countOf(values, "form") == kBoosterForm) continue;
    if (countOf(values, kBankCountKeys[classCode - 1]) <= 0)
      findings.push_back({positionOf(kBankCountKeys[classCode - 1]), Severity::note,
                          std::string("is 0: the station has no ") + kClassNames[classCode - 1] + " banks"});
  }
}

// The cascade runs from HP down to LP; a lower class at a higher pressure runs, but is likely a slip.
void noteClassPressureOrder(const ParameterValues& values, std::vector<ParameterFinding>& findings) {
  int higherClass = 0;  // the last class above with banks
  for (int classCode = 1; classCode <= 3; ++classCode) {
    if (countOf(values, kBankCountKeys[classCode - 1]) <= 0) continue;
    if (higherClass != 0) {
      const double pressure = valueOf(values, kBankPressureKeys[classCode - 1]);
      const double above = valueOf(values, kBankPressureKeys[higherClass - 1]);
      if (pressure > above)
        findings.push_back({positionOf(kBankPressureKeys[classCode - 1]), Severity::note,
                            "is " + numberText(pressure) + " MPa, above the " + numberText(above) +
                                " MPa of the " + kClassNames[higherClass - 1] + " banks: the " +
                                kClassNames[classCode - 1] + " class is at the higher pressure"});
    }
    higherClass = classCode;
  }
}

}  // namespace

bool isRelevant(const ParameterInfo& info, const ParameterValues& values) {
  const int supply = supplyOf(values);
  switch (info.relevance) {
    case Relevance::always:
      return true;
    case Relevance::withHpBanks:
      return countOf(values, "banks.hp.count") > 0;
    case Relevance::withMpBanks:
      return countOf(values, "banks.mp.count") > 0;
    case Relevance::withLpBanks:
      return countOf(values, "banks.lp.count") > 0;
    case Relevance::withGh2Delivery:
      return supply == static_cast<int>(SupplyMode::gh2Delivery);
    case Relevance::withLh2Delivery:
      return supply == static_cast<int>(SupplyMode::lh2Delivery);
    case Relevance::withTrailerSwap:
      return supply == static_cast<int>(SupplyMode::trailerSwap);
    case Relevance::withPipeline:
      return supply == static_cast<int>(SupplyMode::pipeline);
    case Relevance::withProduction:
      return supply == static_cast<int>(SupplyMode::onsiteProduction);
    case Relevance::withHpCompressor:
      return countOf(values, "compressors.hp.units") > 0;
    case Relevance::withMpCompressor:
      return countOf(values, "compressors.mp.units") > 0;
    case Relevance::withPressureFollowing:
      return countOf(values, "dispensers.control") == kPressureFollowing;
    case Relevance::withCustomVehicle:
      return countOf(values, "vehicle.preset") == kCustomVehicle;
    case Relevance::never:
      return false;
    case Relevance::whenGiven:
      return !isNotGiven(info, values.values[info.position]);
  }
  return true;
}

std::vector<ParameterFinding> checkParameterValues(const ParameterValues& values) {
  std::vector<ParameterFinding> findings;
  for (const ParameterInfo& info : kParameterTable) {
    const double v = values.values[info.position];
    if (isNotGiven(info, v)) continue;
    if (!std::isfinite(v)) {
      findings.push_back({info.position, Severity::error, "is not a finite number"});
    } else if (isRelevant(info, values) && !inRange(info, v)) {
      findings.push_back({info.position, Severity::error,
                          "is " + valueText(info, v) + "; it must be " + rangeText(info.range)});
    }
  }
  checkSwapClassHasBanks(values, findings);
  checkTrailerGroupsHaveBanks(values, findings);
  checkLh2PumpHasTanks(values, findings);
  checkScaledBankVolumes(values, findings);
  checkOneDemandScale(values, findings);
  checkVehicleInlet(values, findings);
  checkVehiclePreset(values, findings);
  noteVehicleCylinderVolume(values, findings);
  noteClassesWithoutBanks(values, findings);
  noteClassPressureOrder(values, findings);
  return findings;
}

std::optional<std::string> checkSizingCounts(const StationParameters& p) {
  const bool swaps = p.supplyMode == SupplyMode::trailerSwap;
  const struct {
    std::string_view key;
    int stored;
    bool sizes;
  } counts[] = {
      {"banks.hp.count", p.hpBankCount, true},      {"banks.mp.count", p.mpBankCount, true},
      {"banks.lp.count", p.lpBankCount, true},      {"swap.max_swaps", p.maxTrailerSwaps, swaps},
      {"dispensers.count", p.dispenserCount, true},
  };
  for (const auto& count : counts) {
    const ParameterInfo& info = parameterOfKey(count.key);
    if (count.sizes && count.stored > info.range.highest)
      return std::string(info.key) + " (parameter " + std::to_string(info.position) + ") is " +
             std::to_string(count.stored) + "; it must be at most " + numberText(info.range.highest) + ".";
  }
  return std::nullopt;
}

}  // namespace h2station
