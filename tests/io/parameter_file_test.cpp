// The parameter file: numbers by position, converted to SI, with the clamps and the switches that
// depend on earlier parameters.
#include "io/parameter_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "day/vehicle_schedule.h"
#include "parameters/parameter_table.h"
#include "parameters/station_parameters.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

using P = StationParameters;

// Applies values by key, in the order given (file order where the rules depend on it).
StationParameters applied(const std::vector<std::pair<std::string, double>>& values) {
  // Starts from a fresh set of start values, so a key that is not listed keeps the value a short
  // parameter file would leave it.
  StationParameters p;
  // The order of the list matters. With swap class 1 and 5 swap banks, a later count of 4 HP banks
  // lowers the swap banks to 4, and the count of 3 MP banks after that leaves them at 4. The
  // result of findParameter is used unchecked, so a key must exist in the parameter table.
  for (const auto& [key, value] : values) applyParameter(p, findParameter(key)->position, value);
  return p;
}

// How many numbers the parameter file of `text` gives (at most 67).
int numbersIn(const std::string& text) {
  // The reader takes an open C stream, so the text goes through a temporary file that is removed
  // when it is closed.
  std::FILE* file = std::tmpfile();
  std::fputs(text.c_str(), file);
  // Reading has to begin at the start of the text, and C requires a repositioning or a flush
  // between writing to a stream and reading from it.
  std::rewind(file);
  const int count = readParameterValues(file).count;
  std::fclose(file);
  return count;
}

// The key must be one the table knows; the lookup is used without a check.
int positionOf(const std::string& key) {
  return findParameter(key)->position;
}

// Builds a file body in which the n-th line is the n-th parameter, all with the same value; a
// count of 0 gives an empty text.
std::string numberLines(int count, const char* value) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(value) + "\n";
  return text;
}

// Every position lands in its own field, in the unit of the simulation.
struct RealField {
  std::string key;
  // A pointer to member lets one loop set a parameter by key and then look at its field in a
  // chosen StationParameters object.
  double P::*field;
  double given;     // file units
  double expected;  // SI
};

// Parameters whose stored value depends on an earlier one, such as the production rate, are left
// to the rules test below.
TEST(ApplyParameter, StoresEachRealPositionInItsFieldInSiUnits) {
  // The conversions are easy to check by hand: 36 kg/h / 3600 = 0.01 kg/s, 20 °C + 273.15 = 293.15
  // K, and 20 MPa/min is 20e6 / 60 Pa/s. Percentages and seconds stay as given. The three minimum
  // dispensing pressures lie above the 0.5 MPa floor, so no clamp interferes.
  const RealField fields[] = {
      {"gh2.trailer_mass_kg", &P::gh2TrailerMass, 300, 300},
      {"gh2.max_fill_pressure_mpa", &P::gh2MaxFillPressure, 25, 25e6},
      {"gh2.transfer_rate_kg_per_s", &P::gh2TransferRate, 0.05, 0.05},
      {"gh2.delivery_duration_s", &P::gh2DeliveryDuration, 5400, 5400},
      {"gh2.trigger_level_percent", &P::gh2DeliveryTriggerLevel, 75, 75},
      {"lh2.delivery_rate_kg_per_s", &P::lh2DeliveryRate, 1.5, 1.5},
      {"lh2.trigger_level_percent", &P::lh2DeliveryTriggerLevel, 40, 40},
      {"swap.trigger_pressure_mpa", &P::swapTriggerPressure, 8, 8e6},
      {"pipeline.pressure_mpa", &P::pipelinePressure, 25, 25e6},
      {"pipeline.max_flow_kg_per_h", &P::pipelineMaxFlow, 36, 0.01},
      {"production.pressure_mpa", &P::productionPressure, 26, 26e6},
      {"production.trigger_level_percent", &P::productionTriggerLevel, 85, 85},
      {"banks.hp.volume_m3", &P::hpBankVolume, 0.25, 0.25},
      {"banks.hp.min_dispensing_pressure_mpa", &P::hpMinDispensingPressure, 30, 30e6},
      {"banks.hp.pressure_mpa", &P::hpBankPressure, 90, 90e6},
      {"banks.mp.volume_m3", &P::mpBankVolume, 0.4, 0.4},
      {"banks.mp.min_dispensing_pressure_mpa", &P::mpMinDispensingPressure, 15, 15e6},
      {"banks.mp.pressure_mpa", &P::mpBankPressure, 45, 45e6},
      {"banks.lp.volume_m3", &P::lpBankVolume, 0.8, 0.8},
      {"banks.lp.min_dispensing_pressure_mpa", &P::lpMinDispensingPressure, 5, 5e6},
      {"banks.lp.pressure_mpa", &P::lpBankPressure, 20, 20e6},
      {"lh2.tank_volume_m3", &P::lh2TankVolume, 1.5, 1.5},
      {"lh2.pump_stop_pressure_mpa", &P::lh2PumpStopPressure, 95, 95e6},
      {"compressors.hp.min_suction_pressure_mpa", &P::hpCompressorMinSuction, 10, 10e6},
      {"compressors.hp.max_discharge_pressure_mpa", &P::hpCompressorMaxDischarge, 95, 95e6},
      {"compressors.hp.unit_capacity_kg_per_h", &P::hpCompressorUnitCapacity, 18, 0.005},
      {"compressors.hp.rated_suction_pressure_mpa", &P::hpCompressorRatedSuctionPressure, 21, 21e6},
      {"compressors.hp.rated_suction_temperature_c", &P::hpCompressorRatedSuctionTemperature, 20, 293.15},
      {"compressors.mp.min_suction_pressure_mpa", &P::mpCompressorMinSuction, 3, 3e6},
      {"compressors.mp.max_discharge_pressure_mpa", &P::mpCompressorMaxDischarge, 50, 50e6},
      {"compressors.mp.unit_capacity_kg_per_h", &P::mpCompressorUnitCapacity, 72, 0.02},
      {"compressors.mp.rated_suction_pressure_mpa", &P::mpCompressorRatedSuctionPressure, 11, 11e6},
      {"compressors.mp.rated_suction_temperature_c", &P::mpCompressorRatedSuctionTemperature, -20, 253.15},
      {"fill.precool_c", &P::precoolTemperature, -40, 233.15},
      {"vehicle.capacity_kg", &P::vehicleTankCapacity, 5.6, 5.6},
      {"vehicle.arrival_pressure_mpa", &P::arrivalPressure, 2, 2e6},
      {"fill.changeover_s", &P::changeoverTime, 120, 120},
      {"fill.ramp_rate_mpa_per_min", &P::pressureRampRate, 20, 20e6 / 60},
      {"fill.target_soc_percent", &P::targetSoc, 95, 95},
      {"fill.bank_switch_margin_mpa", &P::bankSwitchMargin, 1.5, 1.5e6},
      {"day.ambient_c", &P::ambientTemperature, 15, 288.15},
  };
  for (const RealField& f : fields) {
    SCOPED_TRACE(f.key);
    // A new object for each key, so that a value stored by an earlier round cannot hide a wrong
    // store in this one.
    StationParameters p;
    applyParameter(p, positionOf(f.key), f.given);
    EXPECT_DOUBLE_EQ(p.*f.field, f.expected);
    for (const RealField& other : fields) {
      if (other.field != f.field) {
        // Catches a position that writes to a second field of the table. It relies on these fields
        // starting at 0, so a real parameter with another start value would need a different
        // comparison.
        EXPECT_EQ(p.*other.field, 0.0) << other.key << " changed";
      }
    }
  }
}

struct IntField {
  std::string key;
  int P::*field;
};

// The pipeline's trigger level is not in this list although it is stored whole: it drops the
// fraction without the allowance, as the rules test shows with 29.9999999 giving 29.
TEST(ApplyParameter, CountsAndCodesCountANumberAHairBelowAWholeNumberAsThatNumber) {
  const IntField fields[] = {
      {"swap.bank_class", &P::swapBankClass},
      {"swap.form", &P::swapForm},
      {"banks.hp.dispensing", &P::hpDispensing},
      {"banks.mp.dispensing", &P::mpDispensing},
      {"banks.lp.dispensing", &P::lpDispensing},
      {"banks.refill_while_dispensing", &P::refillWhileDispensing},
      {"form", &P::variantSelector},
      {"demand.source", &P::demandProfileMode},
      {"gh2.max_deliveries", &P::gh2MaxDeliveries},
      {"swap.trailer_count", &P::swapTrailerCount},
      {"swap.max_swaps", &P::maxTrailerSwaps},
      {"swap.bank_count", &P::swapBankCount},
      {"swap.duration_s", &P::swapDuration},
      {"banks.hp.count", &P::hpBankCount},
      {"banks.mp.count", &P::mpBankCount},
      {"banks.lp.count", &P::lpBankCount},
      {"compressors.hp.units", &P::hpCompressorUnits},
      {"compressors.mp.units", &P::mpCompressorUnits},
      {"dispensers.count", &P::dispenserCount},
  };
  // The four pairs fit adding a hair and then cutting towards zero: 2.9999999 passes 3, 3.7 is cut
  // to 3, -1 moves just above -1 and is cut to 0, and -1.5 becomes -1. Rounding to the nearest
  // number would fail on 3.7, and rounding down would fail on -1.
  const std::pair<double, int> conversions[] = {{2.9999999, 3}, {3.7, 3}, {-1, 0}, {-1.5, -1}};
  for (const IntField& f : fields) {
    for (const auto& [given, expected] : conversions) {
      SCOPED_TRACE(f.key + " given " + std::to_string(given));
      StationParameters p;
      applyParameter(p, positionOf(f.key), given);
      EXPECT_EQ(p.*f.field, expected);
      // Compared with a fresh object and not with 0, because some of these fields start elsewhere;
      // swapForm starts at -1.
      const StationParameters start;
      for (const IntField& other : fields) {
        if (other.field != f.field) {
          EXPECT_EQ(p.*other.field, start.*other.field) << other.key;
        }
      }
    }
  }
}

// Clamps, and rules that depend on parameters read before.
struct RuleCase {
  const char* name;
  // Applied from first to last, so a parameter that a rule depends on has to stand before the one
  // the rule acts on.
  std::vector<std::pair<std::string, double>> given;
  // A lambda without captures converts to this function pointer only if it returns exactly double,
  // which is why the cases that read an int field state their return type.
  double (*stored)(const StationParameters&);
  double expected;
};

// The number that begins many case names is the parameter's position in the file.
TEST(ApplyParameter, AppliesClampsAndRulesOnEarlierParameters) {
  // The swap bank count is capped by the banks of the chosen class: 5 wanted with 3 MP banks in
  // class 2 gives 3, while 6 HP banks in class 1 leave 5. Minimum dispensing pressures are raised
  // to 0.5 MPa, so 0.2 and -3 both give 5e5 Pa. In mode 2 the larger of the two pump flows is kept
  // in either order, 30 / 3600 kg/s; in mode 1 the flow, the tank count and the pump stay 0. A
  // vehicle tank class outside 1 to 3 gives a density of 0.
  const RuleCase cases[] = {
      {"11 given 150",
       {{"gh2.max_deliveries", 150}},
       [](const P& p) -> double { return p.gh2MaxDeliveries; },
       99},
      {"11 given 99",
       {{"gh2.max_deliveries", 99}},
       [](const P& p) -> double { return p.gh2MaxDeliveries; },
       99},
      {"31 given 0.2",
       {{"banks.hp.min_dispensing_pressure_mpa", 0.2}},
       [](const P& p) { return p.hpMinDispensingPressure; },
       5e5},
      {"31 given 0.7",
       {{"banks.hp.min_dispensing_pressure_mpa", 0.7}},
       [](const P& p) { return p.hpMinDispensingPressure; },
       7e5},
      {"35 given 0",
       {{"banks.mp.min_dispensing_pressure_mpa", 0}},
       [](const P& p) { return p.mpMinDispensingPressure; },
       5e5},
      {"39 given -3",
       {{"banks.lp.min_dispensing_pressure_mpa", -3}},
       [](const P& p) { return p.lpMinDispensingPressure; },
       5e5},
      {"swap class 2 with 3 MP banks",
       {{"swap.bank_class", 2}, {"swap.bank_count", 5}, {"banks.mp.count", 3}},
       [](const P& p) -> double { return p.swapBankCount; },
       3},
      {"swap class 1, 3 MP banks",
       {{"swap.bank_class", 1}, {"swap.bank_count", 5}, {"banks.mp.count", 3}},
       [](const P& p) -> double { return p.swapBankCount; },
       5},
      {"swap class 1 with 4 HP banks",
       {{"swap.bank_class", 1}, {"swap.bank_count", 5}, {"banks.hp.count", 4}, {"banks.mp.count", 3}},
       [](const P& p) -> double { return p.swapBankCount; },
       4},
      {"swap class 1 with 6 HP banks",
       {{"swap.bank_class", 1}, {"swap.bank_count", 5}, {"banks.hp.count", 6}},
       [](const P& p) -> double { return p.swapBankCount; },
       5},
      {"swap class 3 with 2 LP banks",
       {{"swap.bank_class", 3},
        {"swap.bank_count", 5},
        {"banks.hp.count", 1},
        {"banks.mp.count", 1},
        {"banks.lp.count", 2}},
       [](const P& p) -> double { return p.swapBankCount; },
       2},
      {"26 given 36 in mode 5",
       {{"supply", 5}, {"production.rate_kg_per_h", 36}},
       [](const P& p) { return p.productionRate; },
       0.01},
      {"26 given 36 in mode 4",
       {{"supply", 4}, {"production.rate_kg_per_h", 36}},
       [](const P& p) { return p.productionRate; },
       0},
      {"43 = 20, 44 = 30 in mode 2",
       {{"supply", 2}, {"lh2.pump_flow_kg_per_h", 20}, {"lh2.second_pump_flow_kg_per_h", 30}},
       [](const P& p) { return p.lh2PumpFlow; },
       30.0 / 3600},
      {"43 = 30, 44 = 20 in mode 2",
       {{"supply", 2}, {"lh2.pump_flow_kg_per_h", 30}, {"lh2.second_pump_flow_kg_per_h", 20}},
       [](const P& p) { return p.lh2PumpFlow; },
       30.0 / 3600},
      {"43 = 20, 44 = 30 in mode 1",
       {{"supply", 1}, {"lh2.pump_flow_kg_per_h", 20}, {"lh2.second_pump_flow_kg_per_h", 30}},
       [](const P& p) { return p.lh2PumpFlow; },
       0},
      {"25 given 29.9999999",
       {{"pipeline.trigger_level_percent", 29.9999999}},
       [](const P& p) -> double { return p.pipelineTriggerLevel; },
       29},
      {"21 given 29.9999999",
       {{"swap.duration_s", 29.9999999}},
       [](const P& p) -> double { return p.swapDuration; },
       30},
      {"41 given 2 in mode 1",
       {{"supply", 1}, {"lh2.tank_count", 2}},
       [](const P& p) -> double { return p.lh2TankCount; },
       0},
      {"41 given 2 in mode 1: no pump",
       {{"supply", 1}, {"lh2.tank_count", 2}},
       [](const P& p) -> double { return p.lh2PumpPresent; },
       0},
      {"41 given 2 in mode 2",
       {{"supply", 2}, {"lh2.tank_count", 2}},
       [](const P& p) -> double { return p.lh2TankCount; },
       2},
      {"41 given 2 in mode 2: pump",
       {{"supply", 2}, {"lh2.tank_count", 2}},
       [](const P& p) -> double { return p.lh2PumpPresent; },
       1},
      {"41 given 0 in mode 2: no pump",
       {{"supply", 2}, {"lh2.tank_count", 0}},
       [](const P& p) -> double { return p.lh2PumpPresent; },
       0},
      {"9 code 1", {{"vehicle.tank_class", 1}}, [](const P& p) { return p.fullTankDensity; }, 40.29},
      {"9 code 2", {{"vehicle.tank_class", 2}}, [](const P& p) { return p.fullTankDensity; }, 31.7},
      {"9 code 3", {{"vehicle.tank_class", 2.9999999}}, [](const P& p) { return p.fullTankDensity; }, 24.02},
      {"9 code 4", {{"vehicle.tank_class", 4}}, [](const P& p) { return p.fullTankDensity; }, 0},
      {"9 code 0", {{"vehicle.tank_class", 0}}, [](const P& p) { return p.fullTankDensity; }, 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.stored(applied(c.given)), c.expected);
  }
}

TEST(ReadParameterFile, TakesTheLeadingNumberOfEachLineAndSkipsOtherLines) {
  // Five of the nine lines begin with a number, after optional blanks: 3, "1." before label, +0e0,
  // -2.5 and the closing 1. The line "swapBankClass 9" is skipped because its number does not
  // lead, and a skipped line does not use up a position.
  const std::string text =
      "# station\n"
      "\n"
      "3 supplyMode\n"
      "swapBankClass 9\n"
      "   \t \n"
      "1.label\n"
      "\t+0e0 swapForm\n"
      "-2.5\r\n"
      "1";
  const StationParameters p = testing::parametersFromText(text);
  EXPECT_EQ(p.supplyMode, SupplyMode::trailerSwap);
  EXPECT_EQ(p.swapBankClass, 1);
  // The start value is -1, so 0 shows that "+0e0" was read and not passed over.
  EXPECT_EQ(p.swapForm, 0);
  // The carriage return after -2.5 does no harm, and the fraction is cut towards zero.
  EXPECT_EQ(p.hpDispensing, -2);
  // The last line has no line end and still counts.
  EXPECT_EQ(p.mpDispensing, 1);
  EXPECT_EQ(numbersIn(text), 5);
}

TEST(ReadParameterFile, SkipsAByteOrderMarkBeforeTheFirstNumber) {
  // The literal is split after the mark because a hexadecimal escape takes in as many hex digits
  // as follow; joined together, the 3 would become part of the last escape.
  const StationParameters p = testing::parametersFromText(
      "\xEF\xBB\xBF"
      "3\n1\n");
  // If the mark kept the first line from being read as a number, the 1 would move up to the supply
  // mode.
  EXPECT_EQ(p.supplyMode, SupplyMode::trailerSwap);
  EXPECT_EQ(p.swapBankClass, 1);
  EXPECT_EQ(numbersIn("\xEF\xBB\xBF"
                      "3\n1\n"),
            2);
}

// More than 67 numbers are accepted and the count stays at 67, while one fewer is refused. A
// comment line does not make up for a missing number, and the message says "1 number" in the
// singular.
TEST(LoadParameterValues, RefusesAFileOfFewerThan67NumbersNamingHowManyItHolds) {
  const testing::ScratchDirectory directory;
  const struct {
    std::string text;
    std::optional<std::string> problem;  // after the file's name
  } cases[] = {
      {numberLines(67, "1"), std::nullopt},
      {numberLines(70, "1"), std::nullopt},
      {numberLines(66, "1") + "# the last one missing\n",
       " holds 66 numbers; a parameter file gives all 67 parameters, one number a line."},
      {"1\n", " holds 1 number; a parameter file gives all 67 parameters, one number a line."},
      {"", " holds 0 numbers; a parameter file gives all 67 parameters, one number a line."},
  };
  for (const auto& c : cases) {
    const std::string file = directory.write("station.txt", c.text);
    ParameterValues values;
    const std::optional<std::string> problem = loadParameterValues(file, values);
    // The problem begins with the path just as it was passed in; no problem at all is expected for
    // the complete files.
    EXPECT_EQ(problem, c.problem ? std::optional(file + *c.problem) : std::nullopt);
    if (!problem) {
      EXPECT_EQ(values.count, 67);
    }
  }
}

TEST(ReadParameterFile, ReadsLongLinesAsPiecesOf511Characters) {
  // "3", blanks, "2": a line of 512 characters gives two numbers, one of 511 characters one number.
  const StationParameters split = testing::parametersFromText("3" + std::string(510, ' ') + "2\n4\n");
  EXPECT_EQ(split.supplyMode, SupplyMode::trailerSwap);
  EXPECT_EQ(split.swapBankClass, 2);
  EXPECT_EQ(split.swapForm, 4);
  // 1 + 509 + 1 = 511 characters: the 2 is still in the first piece, where only the leading 3
  // counts. The line end left over gives no number, so 4 becomes the second parameter and the
  // third is not given.
  const StationParameters whole = testing::parametersFromText("3" + std::string(509, ' ') + "2\n4\n");
  EXPECT_EQ(whole.supplyMode, SupplyMode::trailerSwap);
  EXPECT_EQ(whole.swapBankClass, 4);
  EXPECT_EQ(whole.swapForm, -1);
}

TEST(ReadParameterFile, LeavesParametersTheFileDoesNotGiveAtTheirStartValues) {
  const StationParameters forty = testing::parametersFromText(numberLines(40, "1"));
  EXPECT_EQ(numbersIn(numberLines(40, "1")), 40);
  EXPECT_DOUBLE_EQ(forty.lpMinDispensingPressure, 1e6);  // parameter 39, the last one given
  EXPECT_EQ(forty.lpBankPressure, 0.0);
  // Position 41, the first one beyond the forty numbers.
  EXPECT_EQ(forty.lh2TankCount, 0);
  EXPECT_EQ(forty.dispenserCount, 0);
  // A temperature that is not given stays at plain 0 and not at 273.15, since the conversion is
  // applied to given values only.
  EXPECT_EQ(forty.ambientTemperature, 0.0);
  EXPECT_EQ(forty.swapForm, 1);

  EXPECT_EQ(testing::parametersFromText("").swapForm, -1);
  EXPECT_EQ(numbersIn("not a number\n"), 0);
  // swapForm is the third parameter. Two numbers leave it at -1 and a third number of 0 sets it to
  // 0, so a form that was not given can be told from form 0.
  EXPECT_EQ(testing::parametersFromText(numberLines(2, "1")).swapForm, -1);
  EXPECT_EQ(testing::parametersFromText(numberLines(2, "1") + "0\n").swapForm, 0);

  // Numbers after the 67th are dropped. The ambient temperature keeps 1 + 273.15 = 274.15 K and
  // the supply mode keeps the 1 of the first line, so the 7 and 8 neither overwrite the end nor
  // start again from the top.
  const StationParameters beyond = testing::parametersFromText(numberLines(67, "1") + "7\n8\n");
  EXPECT_EQ(numbersIn(numberLines(69, "1")), 67);
  EXPECT_DOUBLE_EQ(beyond.ambientTemperature, 274.15);
  EXPECT_EQ(beyond.supplyMode, SupplyMode::gh2Delivery);
}

}  // namespace
}  // namespace h2station
