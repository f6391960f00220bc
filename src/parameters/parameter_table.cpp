/*
 * Turns the numbers given for a station, in the units of its file, into the fields of
 * StationParameters in stored units, and reads those fields back. One constexpr table drives this:
 * a row names the field it fills, its conversion, a rule that may depend on other fields, its
 * range, its default and when it matters. applyParameter converts a number, applies the rule,
 * writes the field through its member pointer and then adjusts the fields that follow from it. The
 * rules read fields stored earlier, so values are applied in ascending position, with the supply
 * first. Ranges are not enforced while storing; inRange is a separate question for the checks.
 */
#include "parameters/parameter_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "base/units.h"
#include "physics/heat_transfer.h"

namespace h2station {
namespace {

using P = StationParameters;

// The list is built at compile time from kSupplyModes, so a mode's word and code are written in
// one place and the table cannot drift from the enum.
constexpr auto kSupplyWords = [] {
  std::array<CodeWord, std::size(kSupplyModes)> words{};
  // The code is the enumerator's own value and not the index i, so the order of kSupplyModes does
  // not affect what a code means.
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = {kSupplyModes[i].word, static_cast<int>(kSupplyModes[i].mode)};
  return words;
}();
// These codes are also the class codes that applyParameter derives from the position of a bank
// count and that bankCountOfClass takes. They start at 1, so renumbering them would break both.
constexpr CodeWord kClassWords[] = {{"HP", 1}, {"MP", 2}, {"LP", 3}};
// The checks repeat code 0 as kTrailerGroupsForm, so the two must change together.
constexpr CodeWord kSwapFormWords[] = {{"trailer-groups", 0}, {"in-place", 1}};
// The checks repeat code 1 as kBoosterForm, which exempts such a station from the note about
// having no HP banks.
constexpr CodeWord kFormWords[] = {{"base", 0}, {"booster", 1}};
// The codes are 1 and 3, so a code is not an index into its list. That is why wordOfCode and
// codeOfWord search by comparing instead of subscripting.
constexpr CodeWord kDemandWords[] = {{"profile", 1}, {"built-in", 3}};
// The codes are the case labels of fullTankDensityOfCode and nominalWorkingPressureOfCode, and the
// loop of tankClassCodeOfDensity runs over them. A new class needs an entry in all four places,
// and a wider range in its table row.
constexpr CodeWord kTankClassWords[] = {{"H70", 1}, {"H50", 2}, {"H35", 3}};
// The correlations' words, each coded by its place in FillCorrelation.
constexpr std::array<CodeWord, kFillCorrelationCount> kCorrelationWords = [] {
  std::array<CodeWord, kFillCorrelationCount> words{};
  // Here the index is the code. The row of vehicle.heat_transfer takes its highest code from the
  // same count, kFillCorrelationCount - 1, so a correlation added to kFillCorrelationWords widens
  // the accepted range along with the words.
  for (int i = 0; i < kFillCorrelationCount; ++i) words[i] = {kFillCorrelationWords[i], i};
  return words;
}();
constexpr CodeWord kProtocolWords[] = {{"fixed-ramp", 0}, {"table", 1}};
// The single code is 1 and not 0 because 0 is what converted makes of a generator that is not
// given: the NaN goes through toInt and comes out as 0, which has no word here.
constexpr CodeWord kArrivalGeneratorWords[] = {{"poisson", 1}};
constexpr CodeWord kDayStartWords[] = {{"full", 0}, {"periodic", 1}};
// Above 2^53 a double can no longer hold odd whole numbers: 9007199254740993 would be read as
// 9007199254740992, and two different seeds would silently give the same arrivals. Below the limit
// each seed stays distinct.
constexpr double kLargestSeed = 9007199254740991.0;  // 2^53 - 1: every whole number up to it is a double

// The floor is in the stored unit, since converted compares it after the change from MPa. It
// equals the 0.5 MPa default of the three min_dispensing_pressure_mpa rows, whose descriptions
// state it too.
constexpr double kMinimumDispensingPressure = 5e5;  // Pa
// The limit stands here for the rule that caps the stored value, and again as the highest value in
// the row of gh2.max_deliveries for the range check. Change both together.
constexpr int kMostGh2Deliveries = 99;
// applyParameter works out the bank class from this position, and rowsInPlace does not compare it
// with the table. If rows are inserted before the HP bank count, this number has to move with it.
constexpr int kFirstBankCountPosition = 29;  // the HP bank count; the MP and LP counts follow
// Each class has four adjacent rows (count, volume, lowest dispensing pressure, rated pressure),
// which puts the counts at 29, 33 and 37. A fifth row for each class would need this raised to 5.
constexpr int kParametersPerBankClass = 4;
// Decimal input or arithmetic can leave a count just short of its whole number, and plain
// truncation would then lose a whole bank or dispenser. The allowance is far too small to act as
// rounding: 2.9 still becomes 2.
constexpr double kCountAllowance = 0.000001;  // a count this far below a whole number is that number

// Truncation toward zero, held inside the range of int so that no input is undefined.
int truncateToInt(double value) {
  // NaN has to be caught first, because std::clamp hands it through unchanged and casting it to
  // int is undefined. Parameters that are not given arrive here as NaN and so become 0.
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  // Clamping comes before the cast because a double beyond the range of int has no defined
  // conversion. So 3e9 gives 2147483647, minus infinity gives the lowest int, and -2.7 gives -2.
  return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

int toInt(double value) {
  return truncateToInt(value + kCountAllowance);
}

// The stored value of a number of the file, before the parameter's rule.
double converted(Conversion conversion, double v) {
  // The arithmetic cases pass NaN on as NaN, which is how a value that is not given reaches its
  // optional field and leaves it empty. The cases that make whole numbers turn it into 0 instead,
  // so a row with an optional field needs one of the arithmetic conversions.
  switch (conversion) {
    case Conversion::integer:
    // The supply is still a plain code at this point; applyParameter turns it into the enumerator
    // when it writes the field.
    case Conversion::supplyMode:
      return toInt(v);
    // This cuts without the allowance for counts, since the value is a percentage and not a count:
    // 79.9999999 is stored as 79, where Conversion::integer would store 80.
    case Conversion::truncated:
      return truncateToInt(v);
    case Conversion::real:
      return v;
    case Conversion::pascal:
      return v * kPascalPerMegapascal;
    // A lower number is raised and not refused: 0.2 MPa is 2e5 Pa and is stored as 5e5 Pa. The
    // rows' ranges start at 0, so such a value passes the range check and is changed only here.
    case Conversion::dispensingFloor:
      return std::max(v * kPascalPerMegapascal, kMinimumDispensingPressure);
    // This is an offset and so suits temperatures only, not temperature differences: 15 °C is
    // stored as 288.15 K.
    case Conversion::kelvin:
      return v + kCelsiusOffset;
    // Hourly mass flows become kg/s, so 360 kg/h is stored as 0.1. The rule for the larger pump
    // flow then compares two numbers that are both in kg/s.
    case Conversion::perSecond:
      return v / kSecondsPerHour;
    // Both parts of the unit change: 6 MPa/min is 6e6 Pa in 60 s, stored as 100000 Pa/s.
    case Conversion::pascalPerSecond:
      return v * kPascalPerMegapascal / kSecondsPerMinute;
    // The file gives minutes: a longest wait of 30 is stored as 1800 s.
    case Conversion::seconds:
      return v * kSecondsPerMinute;
    // The field keeps the class's density and not its code, so code 2 is stored as 31.7. A code
    // without a class is stored as 0.0; tankClassCodeOfDensity finds the way back.
    case Conversion::tankClassDensity:
      return fullTankDensityOfCode(toInt(v));
    case Conversion::watt:
      return v * kWattsPerKilowatt;
    // The energy per kilogram is changed, not the mass: 0.5 kWh/kg is stored as 1.8e6 J/kg.
    case Conversion::joulePerKilogram:
      return v * kJoulesPerKilowattHour;
  }
  // Reached only by a conversion without a case above, whose number is then stored unchanged. The
  // switch has no default, so compilers that warn about unhandled enumerators can point out a new
  // one.
  return v;
}

// The fields come back by reference, in the order of the class codes. Any code other than 1 or 2
// selects the LP banks, so the caller has to pass a code from 1 to 3; applyParameter derives it
// from the position of a row that has the rule limitsSwapBankCount.
int& bankCountOfClass(P& p, int classCode) {
  return classCode == 1 ? p.hpBankCount : classCode == 2 ? p.mpBankCount : p.lpBankCount;
}

}  // namespace

// The result 0.0 means that the code names no class. Anyone who divides by the density has to test
// for it first, as the check of the vehicle's cylinder volume does. The three densities must stay
// different from one another, because tankClassCodeOfDensity tells the classes apart by them.
double fullTankDensityOfCode(int code) {
  switch (code) {
    case 1:
      return 40.29;  // 70 MPa class at 15 °C, kg/m³
    case 2:
      return 31.7;  // 50 MPa class
    case 3:
      return 24.02;  // 35 MPa class
    default:
      return 0.0;
  }
}

// The classes are coded as in fullTankDensityOfCode, so one code gives a matching pair: code 3 is
// 35 MPa at 24.02 kg/m³. An unknown code gives 0.0 here as well.
double nominalWorkingPressureOfCode(int code) {
  switch (code) {
    case 1:
      return 70e6;  // Pa
    case 2:
      return 50e6;
    case 3:
      return 35e6;
    default:
      return 0.0;
  }
}

// Recovers the class from the stored density by exact comparison. That works because the density
// was copied from the very constant it is compared with: 31.7 finds code 2. A density that was
// calculated, rounded or printed and read back may match no class.
int tankClassCodeOfDensity(double fullTankDensity) {
  for (int code = 1; code <= 3; ++code)
    if (fullTankDensityOfCode(code) == fullTankDensity) return code;
  // No class has code 0, so it can stand for a density that belongs to none, including the 0.0
  // that an unknown code was stored as.
  return 0;
}

// clang-format off
constexpr std::array<ParameterInfo, kParameterTableSize> kParameterTable = {{
    {0, "supply", "code", "code", &P::supplyMode, Conversion::supplyMode, Rule::none, ValueKind::word, kSupplyWords, std::nullopt, {0.0, kLastSupplyCode}, Relevance::always,
     "the supply of the station: none (banks only), GH2 delivery by tube trailer, LH2 delivery with a pump, trailer swap, pipeline or on-site production"},
    {1, "swap.bank_class", "code", "code", &P::swapBankClass, Conversion::integer, Rule::none, ValueKind::word, kClassWords, 3.0, {1.0, 3.0}, Relevance::withTrailerSwap,
     "the class whose banks are the exchangeable trailer tubes"},
    {2, "swap.form", "code", "code", &P::swapForm, Conversion::integer, Rule::none, ValueKind::word, kSwapFormWords, 1.0, {0.0, 1.0}, Relevance::withTrailerSwap,
     "in-place: the lowest banks are exchanged for full ones; trailer-groups: the swap class is cut into trailers of swap.bank_count tubes, one connected at a time"},
    {3, "banks.hp.dispensing", "0/1", "0/1", &P::hpDispensing, Conversion::integer, Rule::none, ValueKind::flag, {}, 1.0, {0.0, 1.0}, Relevance::always,
     "the HP banks take part in the dispensing cascade"},
    {4, "banks.mp.dispensing", "0/1", "0/1", &P::mpDispensing, Conversion::integer, Rule::none, ValueKind::flag, {}, 1.0, {0.0, 1.0}, Relevance::always,
     "the MP banks take part in the dispensing cascade"},
    {5, "banks.lp.dispensing", "0/1", "0/1", &P::lpDispensing, Conversion::integer, Rule::none, ValueKind::flag, {}, 1.0, {0.0, 1.0}, Relevance::always,
     "the LP banks take part in the dispensing cascade"},
    {6, "banks.refill_while_dispensing", "0/1", "0/1", &P::refillWhileDispensing, Conversion::integer, Rule::none, ValueKind::flag, {}, 0.0, {0.0, 1.0}, Relevance::always,
     "the compressors and supplies may refill a bank regardless of its use for dispensing; otherwise only banks free to dispense"},
    {7, "form", "code", "code", &P::variantSelector, Conversion::integer, Rule::none, ValueKind::word, kFormWords, 0.0, {0.0, 1.0}, Relevance::always,
     "base: a station with HP storage banks; booster: no HP storage, the HP compressor (or LH2 pump) fills the vehicle directly once the banks are exhausted"},
    {8, "demand.source", "code", "code", &P::demandProfileMode, Conversion::integer, Rule::none, ValueKind::word, kDemandWords, 3.0, {1.0, 3.0}, Relevance::always,
     "built-in: the built-in hourly profile; profile: the hourly demand of demand.file or demand.hourly_kg"},
    {9, "vehicle.tank_class", "code", "kg/m³", &P::fullTankDensity, Conversion::tankClassDensity, Rule::none, ValueKind::word, kTankClassWords, std::nullopt, {1.0, 3.0}, Relevance::always,
     "the vehicle tank class, nominal 70, 50 or 35 MPa (full density 40.29, 31.7 or 24.02 kg/m³ at 15 °C)"},
    {10, "gh2.trailer_mass_kg", "kg", "kg", &P::gh2TrailerMass, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000000.0, true}, Relevance::withGh2Delivery,
     "hydrogen that a delivered tube trailer holds on arrival"},
    {11, "gh2.max_deliveries", "count", "count", &P::gh2MaxDeliveries, Conversion::integer, Rule::atMost99, ValueKind::count, {}, std::nullopt, {0.0, 99.0}, Relevance::withGh2Delivery,
     "tube-trailer deliveries allowed in the day (at most 99)"},
    {12, "swap.trailer_count", "count", "count", &P::swapTrailerCount, Conversion::integer, Rule::none, ValueKind::count, {}, 0.0, {0.0, 1000000.0}, Relevance::never,
     "trailers of a trailer-swap station; recorded, no result depends on it"},
    {13, "gh2.max_fill_pressure_mpa", "MPa", "Pa", &P::gh2MaxFillPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0, true}, Relevance::withGh2Delivery,
     "a delivered trailer feeds only banks below this pressure"},
    {14, "gh2.transfer_rate_kg_per_s", "kg/s", "kg/s", &P::gh2TransferRate, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withGh2Delivery,
     "transfer rate from a full trailer; it falls in proportion to the mass left"},
    {15, "gh2.delivery_duration_s", "s", "s", &P::gh2DeliveryDuration, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 86400.0}, Relevance::withGh2Delivery,
     "time a trailer stays connected"},
    {16, "gh2.trigger_level_percent", "%", "%", &P::gh2DeliveryTriggerLevel, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0}, Relevance::withGh2Delivery,
     "storage fill level below which a delivery is called"},
    {17, "lh2.delivery_rate_kg_per_s", "kg/s", "kg/s", &P::lh2DeliveryRate, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withLh2Delivery,
     "rate at which an LH2 delivery fills the LH2 storage"},
    {18, "lh2.trigger_level_percent", "%", "%", &P::lh2DeliveryTriggerLevel, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0}, Relevance::withLh2Delivery,
     "LH2 storage fill level below which a delivery is called"},
    {19, "swap.max_swaps", "count", "count", &P::maxTrailerSwaps, Conversion::integer, Rule::none, ValueKind::count, {}, std::nullopt, {0.0, kMostTrailerSwaps}, Relevance::withTrailerSwap,
     "trailer swaps allowed in the day"},
    {20, "swap.bank_count", "count", "count", &P::swapBankCount, Conversion::integer, Rule::none, ValueKind::count, {}, std::nullopt, {0.0, kMostBanksPerClass}, Relevance::withTrailerSwap,
     "banks exchanged in one swap (the tubes of one trailer); lowered to the bank count of the swap class"},
    {21, "swap.duration_s", "s", "s", &P::swapDuration, Conversion::integer, Rule::none, ValueKind::count, {}, std::nullopt, {0.0, 86400.0}, Relevance::withTrailerSwap,
     "duration of a swap"},
    {22, "swap.trigger_pressure_mpa", "MPa", "Pa", &P::swapTriggerPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withTrailerSwap,
     "pressure below which a swap starts"},
    {23, "pipeline.pressure_mpa", "MPa", "Pa", &P::pipelinePressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0, true}, Relevance::withPipeline,
     "supply pressure of the pipeline"},
    {24, "pipeline.max_flow_kg_per_h", "kg/h", "kg/s", &P::pipelineMaxFlow, Conversion::perSecond, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000000.0}, Relevance::withPipeline,
     "largest pipeline flow"},
    {25, "pipeline.trigger_level_percent", "%", "%", &P::pipelineTriggerLevel, Conversion::truncated, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withPipeline,
     "storage fill level below which the pipeline supplies (whole percent, the fraction cut off)"},
    {26, "production.rate_kg_per_h", "kg/h", "kg/s", &P::productionRate, Conversion::perSecond, Rule::onlyWithProduction, ValueKind::number, {}, std::nullopt, {0.0, 1000000.0}, Relevance::withProduction,
     "on-site production rate"},
    {27, "production.pressure_mpa", "MPa", "Pa", &P::productionPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0, true}, Relevance::withProduction,
     "delivery pressure of the on-site production"},
    {28, "production.trigger_level_percent", "%", "%", &P::productionTriggerLevel, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withProduction,
     "storage fill level below which production runs"},
    {29, "banks.hp.count", "count", "count", &P::hpBankCount, Conversion::integer, Rule::limitsSwapBankCount, ValueKind::count, {}, std::nullopt, {0.0, kMostBanksPerClass}, Relevance::always,
     "number of HP banks"},
    {30, "banks.hp.volume_m3", "m³", "m³", &P::hpBankVolume, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {kSmallestBankVolume, 10000.0}, Relevance::withHpBanks,
     "internal volume of one HP bank"},
    {31, "banks.hp.min_dispensing_pressure_mpa", "MPa", "Pa", &P::hpMinDispensingPressure, Conversion::dispensingFloor, Rule::none, ValueKind::number, {}, 0.5, {0.0, 1000.0}, Relevance::withHpBanks,
     "an HP bank dispenses only above this pressure (at least 0.5 MPa)"},
    {32, "banks.hp.pressure_mpa", "MPa", "Pa", &P::hpBankPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0, true}, Relevance::withHpBanks,
     "rated pressure of the HP banks, also their pressure at the start of the day"},
    {33, "banks.mp.count", "count", "count", &P::mpBankCount, Conversion::integer, Rule::limitsSwapBankCount, ValueKind::count, {}, std::nullopt, {0.0, kMostBanksPerClass}, Relevance::always,
     "number of MP banks"},
    {34, "banks.mp.volume_m3", "m³", "m³", &P::mpBankVolume, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {kSmallestBankVolume, 10000.0}, Relevance::withMpBanks,
     "internal volume of one MP bank"},
    {35, "banks.mp.min_dispensing_pressure_mpa", "MPa", "Pa", &P::mpMinDispensingPressure, Conversion::dispensingFloor, Rule::none, ValueKind::number, {}, 0.5, {0.0, 1000.0}, Relevance::withMpBanks,
     "an MP bank dispenses only above this pressure (at least 0.5 MPa)"},
    {36, "banks.mp.pressure_mpa", "MPa", "Pa", &P::mpBankPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0, true}, Relevance::withMpBanks,
     "rated pressure of the MP banks, also their pressure at the start of the day"},
    {37, "banks.lp.count", "count", "count", &P::lpBankCount, Conversion::integer, Rule::limitsSwapBankCount, ValueKind::count, {}, std::nullopt, {0.0, kMostBanksPerClass}, Relevance::always,
     "number of LP banks"},
    {38, "banks.lp.volume_m3", "m³", "m³", &P::lpBankVolume, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {kSmallestBankVolume, 10000.0}, Relevance::withLpBanks,
     "internal volume of one LP bank"},
    {39, "banks.lp.min_dispensing_pressure_mpa", "MPa", "Pa", &P::lpMinDispensingPressure, Conversion::dispensingFloor, Rule::none, ValueKind::number, {}, 0.5, {0.0, 1000.0}, Relevance::withLpBanks,
     "an LP bank dispenses only above this pressure (at least 0.5 MPa)"},
    {40, "banks.lp.pressure_mpa", "MPa", "Pa", &P::lpBankPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0, true}, Relevance::withLpBanks,
     "rated pressure of the LP banks, also their pressure at the start of the day"},
    {41, "lh2.tank_count", "count", "count", &P::lh2TankCount, Conversion::integer, Rule::onlyWithLh2, ValueKind::count, {}, std::nullopt, {0.0, 1000.0}, Relevance::withLh2Delivery,
     "LH2 storage tanks; with at least one, the LH2 pump feeds the banks"},
    {42, "lh2.tank_volume_m3", "m³", "m³", &P::lh2TankVolume, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100000.0, true}, Relevance::withLh2Delivery,
     "volume of one LH2 tank (it holds 70 kg/m³)"},
    {43, "lh2.pump_flow_kg_per_h", "kg/h", "kg/s", &P::lh2PumpFlow, Conversion::perSecond, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000000.0}, Relevance::withLh2Delivery,
     "flow of the LH2 pump and vaporiser line"},
    {44, "lh2.second_pump_flow_kg_per_h", "kg/h", "kg/s", &P::lh2PumpFlow, Conversion::perSecond, Rule::largerPumpFlow, ValueKind::number, {}, 0.0, {0.0, 1000000.0}, Relevance::withLh2Delivery,
     "a second LH2 flow; the pump runs at the larger of the two"},
    {45, "lh2.pump_stop_pressure_mpa", "MPa", "Pa", &P::lh2PumpStopPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withLh2Delivery,
     "the pump feeds only banks below this pressure"},
    {46, "compressors.hp.units", "count", "count", &P::hpCompressorUnits, Conversion::integer, Rule::none, ValueKind::count, {}, 0.0, {0.0, 100.0}, Relevance::always,
     "parallel units of the HP compressor, which refills HP banks from MP banks (from LP banks when there is no MP bank); 0: none"},
    {47, "compressors.hp.min_suction_pressure_mpa", "MPa", "Pa", &P::hpCompressorMinSuction, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withHpCompressor,
     "a source bank feeds the compressor only above this pressure"},
    {48, "compressors.hp.max_discharge_pressure_mpa", "MPa", "Pa", &P::hpCompressorMaxDischarge, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withHpCompressor,
     "the compressor fills a bank only while it is below this pressure"},
    {49, "compressors.hp.unit_capacity_kg_per_h", "kg/h", "kg/s", &P::hpCompressorUnitCapacity, Conversion::perSecond, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000000.0}, Relevance::withHpCompressor,
     "rated mass flow of one unit"},
    {50, "compressors.hp.rated_suction_pressure_mpa", "MPa", "Pa", &P::hpCompressorRatedSuctionPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0, true}, Relevance::withHpCompressor,
     "suction pressure at which the unit capacity is rated"},
    {51, "compressors.hp.rated_suction_temperature_c", "°C", "K", &P::hpCompressorRatedSuctionTemperature, Conversion::kelvin, Rule::none, ValueKind::number, {}, std::nullopt, {kLowestGasTemperature, kHighestGasTemperature}, Relevance::withHpCompressor,
     "suction temperature at which the unit capacity is rated"},
    {52, "compressors.mp.units", "count", "count", &P::mpCompressorUnits, Conversion::integer, Rule::none, ValueKind::count, {}, 0.0, {0.0, 100.0}, Relevance::always,
     "parallel units of the MP compressor, which refills MP banks from LP banks; 0: none"},
    {53, "compressors.mp.min_suction_pressure_mpa", "MPa", "Pa", &P::mpCompressorMinSuction, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withMpCompressor,
     "a source bank feeds the compressor only above this pressure"},
    {54, "compressors.mp.max_discharge_pressure_mpa", "MPa", "Pa", &P::mpCompressorMaxDischarge, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::withMpCompressor,
     "the compressor fills a bank only while it is below this pressure"},
    {55, "compressors.mp.unit_capacity_kg_per_h", "kg/h", "kg/s", &P::mpCompressorUnitCapacity, Conversion::perSecond, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000000.0}, Relevance::withMpCompressor,
     "rated mass flow of one unit"},
    {56, "compressors.mp.rated_suction_pressure_mpa", "MPa", "Pa", &P::mpCompressorRatedSuctionPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0, true}, Relevance::withMpCompressor,
     "suction pressure at which the unit capacity is rated"},
    {57, "compressors.mp.rated_suction_temperature_c", "°C", "K", &P::mpCompressorRatedSuctionTemperature, Conversion::kelvin, Rule::none, ValueKind::number, {}, std::nullopt, {kLowestGasTemperature, kHighestGasTemperature}, Relevance::withMpCompressor,
     "suction temperature at which the unit capacity is rated"},
    {58, "fill.precool_c", "°C", "K", &P::precoolTemperature, Conversion::kelvin, Rule::none, ValueKind::number, {}, std::nullopt, {kLowestGasTemperature, kHighestGasTemperature}, Relevance::always,
     "temperature of the gas leaving the dispenser into the hose"},
    {59, "vehicle.capacity_kg", "kg", "kg", &P::vehicleTankCapacity, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, kLargestVehicleCapacity, true}, Relevance::always,
     "hydrogen mass of a full vehicle tank"},
    {60, "vehicle.arrival_pressure_mpa", "MPa", "Pa", &P::arrivalPressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0, true}, Relevance::always,
     "tank pressure of an arriving vehicle"},
    {61, "fill.changeover_s", "s", "s", &P::changeoverTime, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 3600.0}, Relevance::always,
     "dead time between the end of one fill and the arrival of the next vehicle"},
    {62, "fill.ramp_rate_mpa_per_min", "MPa/min", "Pa/s", &P::pressureRampRate, Conversion::pascalPerSecond, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, kFastestRampRate}, Relevance::always,
     "rate at which the dispenser raises the hose pressure"},
    {63, "dispensers.count", "count", "count", &P::dispenserCount, Conversion::integer, Rule::none, ValueKind::count, {}, std::nullopt, {1.0, kMostDispensers}, Relevance::always,
     "identical dispensers working in step"},
    {64, "fill.target_soc_percent", "%", "%", &P::targetSoc, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 100.0, true}, Relevance::always,
     "state of charge at which a fill ends"},
    {65, "fill.bank_switch_margin_mpa", "MPa", "Pa", &P::bankSwitchMargin, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1000.0}, Relevance::always,
     "smallest pressure lead of a bank over the hose for the bank to be used"},
    {66, "day.ambient_c", "°C", "K", &P::ambientTemperature, Conversion::kelvin, Rule::none, ValueKind::number, {}, std::nullopt, {kLowestAmbient, kHighestAmbient}, Relevance::always,
     "ambient temperature, also the start temperature of banks and arriving vehicles"},
    // Keys of the station file alone: the positional form leaves them at their defaults.
    {67, "demand.scale", "", "", &P::demandScale, Conversion::real, Rule::none, ValueKind::number, {}, 1.0, {0.0, kUnbounded}, Relevance::always,
     "factor on every hour's demand, whichever the demand's source"},
    {68, "demand.daily_kg", "kg", "kg", &P::dailyDemand, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, kUnbounded}, Relevance::whenGiven,
     "the demand of the day: every hour's demand is scaled so that the day's adds up to it (not with demand.scale)"},
    {69, "banks.volume_scale", "", "", &P::bankVolumeScale, Conversion::real, Rule::none, ValueKind::number, {}, 1.0, {0.0, kUnbounded, true}, Relevance::always,
     "factor on the volume of every bank of every class"},
    {70, "vehicle.inner_diameter_m", "m", "m", &P::vehicleInnerDiameter, Conversion::real, Rule::none, ValueKind::number, {}, 0.4, {kSmallestTankDimension, 10.0}, Relevance::always,
     "inner diameter of the vehicle tank: the length of its gas's heat transfer and the bore of its wall"},
    {71, "vehicle.inner_length_m", "m", "m", &P::vehicleInnerLength, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {kSmallestTankDimension, 100.0}, Relevance::whenGiven,
     "inner length of the vehicle tank, a cylinder with flat ends, which gives its inner area; without it the area is 0.25 m² per kg of capacity"},
    {72, "vehicle.outer_h_w_per_m2k", "W/(m²·K)", "W/(m²·K)", &P::vehicleOuterHeatTransfer, Conversion::real, Rule::none, ValueKind::number, {}, 10.0, {0.0, 10000.0}, Relevance::always,
     "heat-transfer coefficient from the vehicle tank's outer surface to the air"},
    {73, "vehicle.inlet_bore_m", "m", "m", &P::vehicleInletBore, Conversion::real, Rule::none, ValueKind::number, {}, 0.005, {kNarrowestInletBore, 1.0}, Relevance::always,
     "bore of the vehicle tank's inlet: the length of the jet's Reynolds number"},
    {74, "vehicle.heat_transfer", "code", "code", &P::vehicleHeatTransfer, Conversion::integer, Rule::none, ValueKind::word, kCorrelationWords, 0.0, {0.0, kFillCorrelationCount - 1.0}, Relevance::always,
     "the vehicle gas's coefficient: station (the inlet jet's forced convection blended with natural convection; chosen on the published fills and discharge of validation/), woodfield (the published filling correlation), churchill-chu (its jet with a horizontal cylinder's natural convection) or natural (natural convection alone)"},
    {75, "fill.protocol", "code", "code", &P::fillProtocol, Conversion::integer, Rule::none, ValueKind::word, kProtocolWords, 0.0, {0.0, 1.0}, Relevance::always,
     "fixed-ramp: every fill ramps at fill.ramp_rate_mpa_per_min; table: the ramp rate and end pressure of fill.protocol_table at the ambient temperature"},
    {76, "fill.stop_at_limits", "0/1", "0/1", &P::stopAtLimits, Conversion::integer, Rule::none, ValueKind::flag, {}, 0.0, {0.0, 1.0}, Relevance::always,
     "a fill ends before its gas passes 85 °C or its pressure 125 % of the tank class's nominal working pressure"},
    {77, "day.days", "count", "count", &P::days, Conversion::integer, Rule::none, ValueKind::count, {}, 1.0, {1.0, kMostDays}, Relevance::always,
     "days the run goes on, with everything carried over midnight; the daily limits count each day"},
    {78, "compressors.hp.isentropic_efficiency", "", "", &P::hpCompressorIsentropicEfficiency, Conversion::real, Rule::none, ValueKind::number, {}, 0.88, {0.0, 1.0, true}, Relevance::withHpCompressor,
     "isentropic efficiency of each stage of the compressor, for the energy it spends"},
    {79, "compressors.hp.max_stage_ratio", "", "", &P::hpCompressorMaxStageRatio, Conversion::real, Rule::none, ValueKind::number, {}, 2.1, {1.0, kUnbounded, true}, Relevance::withHpCompressor,
     "largest pressure ratio of one stage: the compressor works in the fewest stages that keep to it, cooled back to the suction temperature between them"},
    {80, "compressors.hp.motor_efficiency", "", "", &P::hpCompressorMotorEfficiency, Conversion::real, Rule::none, ValueKind::number, {}, 0.95, {0.0, 1.0, true}, Relevance::withHpCompressor,
     "efficiency of the compressor's motor and drive"},
    {81, "compressors.hp.heat_capacity_ratio", "", "", &P::hpCompressorHeatCapacityRatio, Conversion::real, Rule::none, ValueKind::number, {}, 1.41, {1.0, 1.67, true}, Relevance::withHpCompressor,
     "ratio of the heat capacities c_p/c_v of the gas in the compression"},
    {82, "compressors.mp.isentropic_efficiency", "", "", &P::mpCompressorIsentropicEfficiency, Conversion::real, Rule::none, ValueKind::number, {}, 0.88, {0.0, 1.0, true}, Relevance::withMpCompressor,
     "isentropic efficiency of each stage of the compressor, for the energy it spends"},
    {83, "compressors.mp.max_stage_ratio", "", "", &P::mpCompressorMaxStageRatio, Conversion::real, Rule::none, ValueKind::number, {}, 2.1, {1.0, kUnbounded, true}, Relevance::withMpCompressor,
     "largest pressure ratio of one stage: the compressor works in the fewest stages that keep to it, cooled back to the suction temperature between them"},
    {84, "compressors.mp.motor_efficiency", "", "", &P::mpCompressorMotorEfficiency, Conversion::real, Rule::none, ValueKind::number, {}, 0.95, {0.0, 1.0, true}, Relevance::withMpCompressor,
     "efficiency of the compressor's motor and drive"},
    {85, "compressors.mp.heat_capacity_ratio", "", "", &P::mpCompressorHeatCapacityRatio, Conversion::real, Rule::none, ValueKind::number, {}, 1.41, {1.0, 1.67, true}, Relevance::withMpCompressor,
     "ratio of the heat capacities c_p/c_v of the gas in the compression"},
    {86, "fill.chiller_cop", "", "", &P::chillerCop, Conversion::real, Rule::none, ValueKind::number, {}, 1.0, {0.0, kUnbounded, true}, Relevance::always,
     "heat the precooling chiller takes from the dispensed gas per unit of electricity it spends"},
    {87, "fill.chiller_standby_kw", "kW", "W", &P::chillerStandbyPower, Conversion::watt, Rule::none, ValueKind::number, {}, 0.0, {0.0, kUnbounded}, Relevance::always,
     "electricity the precooling chiller spends to stay cold in every hour the station is open (an hour with vehicles)"},
    {88, "lh2.pump_energy_kwh_per_kg", "kWh/kg", "J/kg", &P::lh2PumpEnergy, Conversion::joulePerKilogram, Rule::none, ValueKind::number, {}, 0.5, {0.0, kUnbounded}, Relevance::withLh2Delivery,
     "electricity the LH2 pump spends per kg it pumps"},
    {89, "production.energy_kwh_per_kg", "kWh/kg", "J/kg", &P::productionEnergy, Conversion::joulePerKilogram, Rule::none, ValueKind::number, {}, 55.0, {0.0, kUnbounded}, Relevance::withProduction,
     "electricity the on-site production spends per kg it makes"},
    {90, "arrivals.generate", "code", "code", &P::arrivalGenerator, Conversion::integer, Rule::none, ValueKind::word, kArrivalGeneratorWords, std::nullopt, {1.0, 1.0}, Relevance::whenGiven,
     "poisson: the day's vehicles arrive as a Poisson process whose rate in each hour makes their expected fills add up to the hour's demand (not with arrivals.file)"},
    {91, "arrivals.seed", "count", "count", &P::arrivalSeed, Conversion::real, Rule::none, ValueKind::count, {}, std::nullopt, {0.0, kLargestSeed}, Relevance::whenGiven,
     "seed of the generated arrivals, needed with arrivals.generate: the same seed gives the same day on every machine"},
    {92, "arrivals.max_queue", "count", "count", &P::maxQueue, Conversion::real, Rule::none, ValueKind::count, {}, std::nullopt, {0.0, kMostArrivals}, Relevance::whenGiven,
     "vehicles that may wait for a dispenser; one that finds this many waiting leaves at once (not given: no limit)"},
    {93, "arrivals.max_wait_min", "min", "s", &P::maxWait, Conversion::seconds, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, 1440.0}, Relevance::whenGiven,
     "longest wait for a dispenser; a vehicle that has waited this long leaves (not given: no limit)"},
    {94, "day.start", "code", "code", &P::dayStart, Conversion::integer, Rule::none, ValueKind::word, kDayStartWords, 1.0, {0.0, 1.0}, Relevance::always,
     "periodic: the run is repeated from its own end state until every bank's mass at its end is its mass at its start, and that steady run is the one reported; full: the run starts with every bank full (the positional form's start)"},
    {95, "day.start_tolerance_percent", "%", "%", &P::startTolerance, Conversion::real, Rule::none, ValueKind::number, {}, 0.1, {0.0, 100.0, true}, Relevance::always,
     "a periodic start has converged when every bank's mass, and the LH2 tanks', ends within this share of the storage's capacity of where it began; a run of days holds its storage unless it falls by more"},
    {96, "day.start_max_iterations", "count", "count", &P::startMaxIterations, Conversion::integer, Rule::none, ValueKind::count, {}, 30.0, {1.0, kMostStartIterations}, Relevance::always,
     "runs a periodic start makes at most before it reports the last one as not converged"},
    {97, "verdict.max_fill_time_s", "s", "s", &P::maxFillTime, Conversion::real, Rule::none, ValueKind::number, {}, 300.0, {0.0, kUnbounded, true}, Relevance::always,
     "the 95th percentile of the durations of the fills that got gas must not pass it; 300 s is the 3 to 5 minutes of a light-duty fill (the US DOE's technical target for hydrogen fuelling)"},
    {98, "verdict.max_wait_p95_s", "s", "s", &P::maxWaitP95, Conversion::real, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, kUnbounded}, Relevance::whenGiven,
     "with arrivals, the 95th percentile of the waits for a dispenser must not pass it (not given: no limit on the wait)"},
    {99, "verdict.min_vehicles_to_target_percent", "%", "%", &P::minVehiclesToTarget, Conversion::real, Rule::none, ValueKind::number, {}, 100.0, {0.0, 100.0}, Relevance::always,
     "the share of the scheduled (or arriving) vehicles that reach their target must be at least this"},
    {100, "verdict.storage_must_hold", "0/1", "0/1", &P::storageMustHold, Conversion::integer, Rule::none, ValueKind::flag, {}, 1.0, {0.0, 1.0}, Relevance::always,
     "the storage must end the run as full as it began, within day.start_tolerance_percent (and a periodic start must converge)"},
    {101, "verdict.max_gas_temperature_c", "°C", "K", &P::maxGasTemperature, Conversion::kelvin, Rule::none, ValueKind::number, {}, 85.0, {-273.15, 1000.0, true}, Relevance::always,
     "no fill's gas may pass it; 85 °C is the highest gas temperature of a vehicle tank (SAE J2601, UN GTR No. 13)"},
    {102, "verdict.min_gas_temperature_c", "°C", "K", &P::minGasTemperature, Conversion::kelvin, Rule::none, ValueKind::number, {}, -40.0, {-273.15, 1000.0, true}, Relevance::always,
     "no fill's gas may fall below it; -40 °C is the lowest gas temperature of a vehicle tank (SAE J2601, UN GTR No. 13)"},
    {103, "verdict.max_vehicle_pressure_mpa", "MPa", "Pa", &P::maxVehiclePressure, Conversion::pascal, Rule::none, ValueKind::number, {}, std::nullopt, {0.0, kUnbounded, true}, Relevance::whenGiven,
     "no fill's pressure may pass it (not given: 125 % of the tank class's nominal working pressure, the highest a vehicle tank may see in a fill, SAE J2601, UN GTR No. 13)"},
}};
// clang-format on

// Every row is there, at its own position: a row added without raising kParameterTableSize does not
// compile, one left out leaves an empty key.
constexpr bool rowsInPlace() {
  // Both tests are needed. Exchanging rows 41 and 42 leaves all keys filled but puts position 42
  // at index 41, while a row missing at the end leaves a value-initialized entry with position 0
  // and an empty key.
  for (int i = 0; i < kParameterTableSize; ++i)
    if (kParameterTable[i].position != i || kParameterTable[i].key.empty()) return false;
  return true;
}
// Functions here and in the checks use a row's position as an index into the table and into the
// arrays of values without searching. This assertion is what makes that correct, so it must stay
// if the rows are reordered.
static_assert(rowsInPlace(), "each row of the parameter table has its position, and none is missing");

// Gives a full set of values for a reader to write its own over. The rows that have a place in the
// positional file are left at 0.0 even where the table has a default, so the caller has to fill
// those itself.
std::array<double, kParameterTableSize> defaultParameterValues() {
  // Worked out on the first call and constant from then on; the language makes this initialization
  // happen once, even if several threads call at the same time.
  static const std::array<double, kParameterTableSize> defaults = [] {
    std::array<double, kParameterTableSize> values{};
    // A row beyond the positional file that has no default starts as kNotGiven. All such rows have
    // the relevance whenGiven, and a new one needs it too: otherwise isNotGiven would not accept
    // its NaN, and the checks would report a value that is not finite.
    for (const ParameterInfo& info : kParameterTable)
      if (!hasFilePosition(info)) values[info.position] = info.byDefault.value_or(kNotGiven);
    return values;
  }();
  // The array is returned by value, so a caller can change its copy without touching the defaults
  // of the next call.
  return defaults;
}

// The positional rows are the first kParameterCount rows of the table. A key meant for the station
// file alone therefore belongs at the end, where it does not shift the places of the positional
// numbers.
bool hasFilePosition(const ParameterInfo& info) {
  return info.position < kParameterCount;
}

// NaN alone is not enough. For a parameter that must have a value, NaN is an error that
// checkParameterValues reports as not finite; only where the relevance is whenGiven does it mean
// that the value was left out.
bool isNotGiven(const ParameterInfo& info, double value) {
  return info.relevance == Relevance::whenGiven && std::isnan(value);
}

// The keys are compared exactly, case included, in one pass over the table. The pointer refers to
// the table itself and so stays valid for the whole run; an unknown key gives null, which lets a
// caller treat it as ordinary bad input.
const ParameterInfo* findParameter(std::string_view key) {
  for (const ParameterInfo& info : kParameterTable)
    if (info.key == key) return &info;
  return nullptr;
}

// Meant for keys written in the code, where a missing row is a programming error and not a user's
// mistake, hence the logic_error instead of a null result. A key renamed in the table is noticed
// only when a call with the old name runs.
const ParameterInfo& parameterOfKey(std::string_view key) {
  if (const ParameterInfo* info = findParameter(key)) return *info;
  throw std::logic_error("the parameter table has no key " + std::string(key));
}

// Lets code outside read a count exactly as applyParameter will store it. If the checks rounded in
// a way of their own, 2.9999999 banks could be checked as 2 and stored as 3.
int countOfValue(double value) {
  return toInt(value);
}

// The view points into the static word lists, so it outlives the call. A code without a word gives
// an empty view, as does any code of a parameter that has no words, so a caller that prints the
// result should be ready for that.
std::string_view wordOfCode(const ParameterInfo& info, int code) {
  for (const CodeWord& w : info.words)
    if (w.code == code) return w.word;
  return {};
}

// The result is optional because 0 is a genuine code, for example of fixed-ramp or full, and
// cannot also mean that the word is unknown. The comparison is exact, case included.
std::optional<int> codeOfWord(const ParameterInfo& info, std::string_view word) {
  for (const CodeWord& w : info.words)
    if (w.word == word) return w.code;
  return std::nullopt;
}

// The value is compared in the unit of the file, before any conversion, so a stored field must not
// be passed here: 70 MPa is within a limit of 100, its 7e7 Pa is not.
bool inRange(const ParameterInfo& info, double value) {
  const ValueRange& r = info.range;
  if (std::isnan(value)) return false;
  // An excluded limit is itself refused: with a lowest value of 0 excluded, 0 fails and 0.001
  // passes. Quantities that must be positive, such as a tank's volume, use this instead of an
  // invented small minimum.
  const bool aboveLowest = r.lowestExcluded ? value > r.lowest : value >= r.lowest;
  const bool belowHighest = r.highestExcluded ? value < r.highest : value <= r.highest;
  return aboveLowest && belowHighest;
}

// Stores one value and everything that follows from it. Three steps depend on their order: the
// conversion comes first so that the rules work in stored units, the rule then changes the number,
// and the fields derived from it are set only after the write.
void applyParameter(StationParameters& p, int position, double value) {
  // A position outside the table is ignored without a report, and the parameters stay as they
  // were.
  if (position < 0 || position >= kParameterTableSize) return;
  const ParameterInfo& info = kParameterTable[position];
  // This is the supply stored so far. While position 0 itself is applied it is still the old one,
  // which does no harm because that row has no rule; for the LH2 rows the supply must already be
  // in place.
  const bool lh2 = p.supplyMode == SupplyMode::lh2Delivery;
  double stored = converted(info.conversion, value);
  switch (info.rule) {
    case Rule::none:
    // This rule has nothing to change in the number itself. It lowers another field, and does so
    // after the write below.
    case Rule::limitsSwapBankCount:
      break;
    // A larger number is cut down instead of refused, so 120 deliveries are stored as 99 when the
    // value reaches this point.
    case Rule::atMost99:
      stored = std::min(stored, static_cast<double>(kMostGh2Deliveries));
      break;
    // With any other supply the rate is stored as 0, whatever the file says, so a number left over
    // in the file cannot make a station produce.
    case Rule::onlyWithProduction:
      if (p.supplyMode != SupplyMode::onsiteProduction) stored = 0.0;
      break;
    case Rule::onlyWithLh2:
      if (!lh2) stored = 0.0;
      break;
    // Rows 43 and 44 share the field lh2PumpFlow, and this rule belongs to the second. Row 43 has
    // just stored its flow, so 360 and 720 kg/h leave 0.2 kg/s, the larger. Without LH2 delivery
    // the 0.0 also wipes out what row 43 stored. Applying row 43 again on its own would drop the
    // second flow.
    case Rule::largerPumpFlow:
      stored = lh2 ? std::max(p.lh2PumpFlow, stored) : 0.0;
      break;
  }
  // The field is a variant of member pointers, and the lambda is instantiated for each type of
  // field it can point to. Since p.*member is an lvalue, its decltype is a reference, which must
  // be stripped before the types are compared.
  std::visit(
      [&p, stored](auto member) {
        using Field = std::remove_cvref_t<decltype(p.*member)>;
        // Only the branch that fits the type of the field is compiled. An optional field becomes
        // empty on NaN. The last branch is a plain cast, so a row with an int field needs a
        // conversion that ends in truncateToInt; a double outside the range of int would be
        // undefined there.
        if constexpr (std::is_same_v<Field, SupplyMode>)
          p.*member = supplyModeFromCode(static_cast<int>(stored));
        else if constexpr (std::is_same_v<Field, std::optional<double>>)
          p.*member = std::isnan(stored) ? std::nullopt : std::optional<double>(stored);
        else
          p.*member = static_cast<Field>(stored);
      },
      info.field);
  // A swap cannot exchange more banks than its class has, so the number per swap is lowered here.
  // The swap class and swap.bank_count, at positions 1 and 20, have to be stored before the bank
  // counts for this to see them.
  if (info.rule == Rule::limitsSwapBankCount) {
    // The positions 29, 33 and 37 give (0, 4, 8) / 4 + 1, which is class 1, 2 and 3.
    const int classCode = (position - kFirstBankCountPosition) / kParametersPerBankClass + 1;
    const int count = bankCountOfClass(p, classCode);
    // With LP as the swap class, 3 LP banks and 5 banks per swap, the latter becomes 3; with no
    // banks it becomes 0. It is only ever lowered, so applying a larger bank count later does not
    // bring back the 5.
    if (p.swapBankClass == classCode && count < p.swapBankCount) p.swapBankCount = count;
  }
  // The flag follows from the tank count just written, so it is refreshed only when that row is
  // applied. Changing the supply or lh2TankCount by another route leaves it as it was.
  if (info.rule == Rule::onlyWithLh2) p.lh2PumpPresent = lh2 && p.lh2TankCount > 0;
}

// Going upwards is required, not just convenient: the supply at 0 decides the rules at 26, 41 and
// 44, and positions 1 and 20 must precede the bank counts. Positions from values.count on are not
// touched, so those fields keep what the caller put in them.
void applyParameterValues(const ParameterValues& values, StationParameters& parameters) {
  for (int position = 0; position < values.count; ++position)
    applyParameter(parameters, position, values.values[position]);
}

double storedValue(const StationParameters& p, const ParameterInfo& info) {
  // std::visit needs the same return type for each alternative, and the branches produce int and
  // double, so the lambda states double explicitly.
  return std::visit(
      [&p](auto member) -> double {
        using Field = std::remove_cvref_t<decltype(p.*member)>;
        // A scoped enum does not convert by itself, hence the cast to its code. An empty optional
        // comes back as kNotGiven, the marker that defaultParameterValues uses for a value left
        // out.
        if constexpr (std::is_same_v<Field, SupplyMode>)
          return static_cast<int>(p.*member);
        else if constexpr (std::is_same_v<Field, std::optional<double>>)
          return (p.*member).value_or(kNotGiven);
        else
          return p.*member;
      },
      info.field);
}

}  // namespace h2station
