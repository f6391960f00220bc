// The parameter file: numbers by position, converted to SI, with the clamps and the switches that
// depend on earlier parameters.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "day/demand_schedule.h"
#include "parameters/station_parameters.h"
#include "support/test_station.h"

namespace h2station {
namespace {

using P = StationParameters;

StationParameters applied(const std::vector<std::pair<int, double>>& values) {
  StationParameters p;
  for (const auto& [position, value] : values) applyParameter(p, position, value);
  return p;
}

std::string numberLines(int count, const char* value) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(value) + "\n";
  return text;
}

// Every position lands in its own field, in the unit of the simulation.
struct RealField {
  int position;
  double P::*field;
  double given;     // file units
  double expected;  // SI
};

TEST(ApplyParameter, StoresEachRealPositionInItsFieldInSiUnits) {
  const RealField fields[] = {
      {10, &P::gh2TrailerMass, 300, 300},
      {13, &P::gh2MaxFillPressure, 25, 25},  // kept in MPa
      {14, &P::gh2TransferRate, 0.05, 0.05},
      {15, &P::gh2DeliveryDuration, 5400, 5400},
      {16, &P::gh2DeliveryTriggerLevel, 75, 75},
      {17, &P::lh2DeliveryRate, 1.5, 1.5},
      {18, &P::lh2DeliveryTriggerLevel, 40, 40},
      {22, &P::swapTriggerPressure, 8, 8e6},
      {23, &P::pipelinePressure, 25, 25e6},
      {24, &P::pipelineMaxFlow, 36, 0.01},
      {27, &P::productionPressure, 26, 26e6},
      {28, &P::productionTriggerLevel, 85, 85},
      {30, &P::hpBankVolume, 0.25, 0.25},
      {31, &P::hpMinDispensingPressure, 30, 30e6},
      {32, &P::hpBankPressure, 90, 90e6},
      {34, &P::mpBankVolume, 0.4, 0.4},
      {35, &P::mpMinDispensingPressure, 15, 15e6},
      {36, &P::mpBankPressure, 45, 45e6},
      {38, &P::lpBankVolume, 0.8, 0.8},
      {39, &P::lpMinDispensingPressure, 5, 5e6},
      {40, &P::lpBankPressure, 20, 20e6},
      {42, &P::lh2TankVolume, 1.5, 1.5},
      {45, &P::lh2PumpStopPressure, 95, 95e6},
      {47, &P::hpCompressorMinSuction, 10, 10e6},
      {48, &P::hpCompressorMaxDischarge, 95, 95e6},
      {49, &P::hpCompressorUnitCapacity, 18, 0.005},
      {50, &P::hpCompressorRatedSuctionPressure, 21, 21e6},
      {51, &P::hpCompressorRatedSuctionTemperature, 20, 293.15},
      {53, &P::mpCompressorMinSuction, 3, 3e6},
      {54, &P::mpCompressorMaxDischarge, 50, 50e6},
      {55, &P::mpCompressorUnitCapacity, 72, 0.02},
      {56, &P::mpCompressorRatedSuctionPressure, 11, 11e6},
      {57, &P::mpCompressorRatedSuctionTemperature, -20, 253.15},
      {58, &P::precoolTemperature, -40, 233.15},
      {59, &P::vehicleTankCapacity, 5.6, 5.6},
      {60, &P::arrivalPressure, 2, 2e6},
      {61, &P::changeoverTime, 120, 120},
      {62, &P::pressureRampRate, 20, 20},  // kept in MPa/min
      {64, &P::targetSoc, 95, 95},
      {65, &P::bankSwitchMargin, 1.5, 1.5e6},
      {66, &P::ambientTemperature, 15, 288.15},
  };
  for (const RealField& f : fields) {
    SCOPED_TRACE("parameter " + std::to_string(f.position));
    StationParameters p;
    applyParameter(p, f.position, f.given);
    EXPECT_DOUBLE_EQ(p.*f.field, f.expected);
    for (const RealField& other : fields) {
      if (other.field != f.field) {
        EXPECT_EQ(p.*other.field, 0.0) << "parameter " << other.position << " changed";
      }
    }
  }
}

struct IntField {
  int position;
  int P::*field;
};

TEST(ApplyParameter, CountsAndCodesCountANumberAHairBelowAWholeNumberAsThatNumber) {
  const IntField fields[] = {
      {0, &P::supplyMode},
      {1, &P::swapBankClass},
      {2, &P::swapForm},
      {3, &P::hpDispensing},
      {4, &P::mpDispensing},
      {5, &P::lpDispensing},
      {6, &P::refillWhileDispensing},
      {7, &P::variantSelector},
      {8, &P::demandProfileMode},
      {11, &P::gh2MaxDeliveries},
      {12, &P::swapTrailerCount},
      {19, &P::maxTrailerSwaps},
      {20, &P::swapBankCount},
      {21, &P::swapDuration},
      {29, &P::hpBankCount},
      {33, &P::mpBankCount},
      {37, &P::lpBankCount},
      {46, &P::hpCompressorUnits},
      {52, &P::mpCompressorUnits},
      {63, &P::dispenserCount},
  };
  const std::pair<double, int> conversions[] = {{2.9999999, 3}, {3.7, 3}, {-1, 0}, {-1.5, -1}};
  for (const IntField& f : fields) {
    for (const auto& [given, expected] : conversions) {
      SCOPED_TRACE("parameter " + std::to_string(f.position) + " given " + std::to_string(given));
      StationParameters p;
      applyParameter(p, f.position, given);
      EXPECT_EQ(p.*f.field, expected);
      const StationParameters start;
      for (const IntField& other : fields) {
        if (other.field != f.field) {
          EXPECT_EQ(p.*other.field, start.*other.field) << "parameter " << other.position;
        }
      }
    }
  }
}

// Clamps, and rules that depend on parameters read before.
struct RuleCase {
  const char* name;
  std::vector<std::pair<int, double>> given;
  double (*stored)(const StationParameters&);
  double expected;
};

TEST(ApplyParameter, AppliesClampsAndRulesOnEarlierParameters) {
  const RuleCase cases[] = {
      {"11 given 150", {{11, 150}}, [](const P& p) -> double { return p.gh2MaxDeliveries; }, 99},
      {"11 given 99", {{11, 99}}, [](const P& p) -> double { return p.gh2MaxDeliveries; }, 99},
      {"31 given 0.2", {{31, 0.2}}, [](const P& p) { return p.hpMinDispensingPressure; }, 5e5},
      {"31 given 0.7", {{31, 0.7}}, [](const P& p) { return p.hpMinDispensingPressure; }, 7e5},
      {"35 given 0", {{35, 0}}, [](const P& p) { return p.mpMinDispensingPressure; }, 5e5},
      {"39 given -3", {{39, -3}}, [](const P& p) { return p.lpMinDispensingPressure; }, 5e5},
      {"swap class 2 with 3 MP banks",
       {{1, 2}, {20, 5}, {33, 3}},
       [](const P& p) -> double { return p.swapBankCount; },
       3},
      {"swap class 1, 3 MP banks",
       {{1, 1}, {20, 5}, {33, 3}},
       [](const P& p) -> double { return p.swapBankCount; },
       5},
      {"swap class 1 with 4 HP banks",
       {{1, 1}, {20, 5}, {29, 4}, {33, 3}},
       [](const P& p) -> double { return p.swapBankCount; },
       4},
      {"swap class 1 with 6 HP banks",
       {{1, 1}, {20, 5}, {29, 6}},
       [](const P& p) -> double { return p.swapBankCount; },
       5},
      {"swap class 3 with 2 LP banks",
       {{1, 3}, {20, 5}, {29, 1}, {33, 1}, {37, 2}},
       [](const P& p) -> double { return p.swapBankCount; },
       2},
      {"26 given 36 in mode 5", {{0, 5}, {26, 36}}, [](const P& p) { return p.productionRate; }, 0.01},
      {"26 given 36 in mode 4", {{0, 4}, {26, 36}}, [](const P& p) { return p.productionRate; }, 0},
      {"43 = 20, 44 = 30 in mode 2",
       {{0, 2}, {43, 20}, {44, 30}},
       [](const P& p) { return p.lh2PumpFlow; },
       30.0 / 3600},
      {"43 = 30, 44 = 20 in mode 2",
       {{0, 2}, {43, 30}, {44, 20}},
       [](const P& p) { return p.lh2PumpFlow; },
       30.0 / 3600},
      {"43 = 20, 44 = 30 in mode 1",
       {{0, 1}, {43, 20}, {44, 30}},
       [](const P& p) { return p.lh2PumpFlow; },
       0},
      {"25 given 29.9999999",
       {{25, 29.9999999}},
       [](const P& p) -> double { return p.pipelineTriggerLevel; },
       29},
      {"21 given 29.9999999", {{21, 29.9999999}}, [](const P& p) -> double { return p.swapDuration; }, 30},
      {"41 given 2 in mode 1", {{0, 1}, {41, 2}}, [](const P& p) -> double { return p.lh2TankCount; }, 0},
      {"41 given 2 in mode 1: no pump",
       {{0, 1}, {41, 2}},
       [](const P& p) -> double { return p.lh2PumpPresent; },
       0},
      {"41 given 2 in mode 2", {{0, 2}, {41, 2}}, [](const P& p) -> double { return p.lh2TankCount; }, 2},
      {"41 given 2 in mode 2: pump",
       {{0, 2}, {41, 2}},
       [](const P& p) -> double { return p.lh2PumpPresent; },
       1},
      {"41 given 0 in mode 2: no pump",
       {{0, 2}, {41, 0}},
       [](const P& p) -> double { return p.lh2PumpPresent; },
       0},
      {"9 code 1", {{9, 1}}, [](const P& p) { return p.fullTankDensity; }, 40.29},
      {"9 code 2", {{9, 2}}, [](const P& p) { return p.fullTankDensity; }, 31.7},
      {"9 code 3", {{9, 2.9999999}}, [](const P& p) { return p.fullTankDensity; }, 24.02},
      {"9 code 4", {{9, 4}}, [](const P& p) { return p.fullTankDensity; }, 0},
      {"9 code 0", {{9, 0}}, [](const P& p) { return p.fullTankDensity; }, 0},
      {"position 67 ignored", {{67, 5}}, [](const P& p) -> double { return p.supplyMode; }, 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.stored(applied(c.given)), c.expected);
  }
}

TEST(ReadParameterFile, TakesTheLeadingNumberOfEachLineAndSkipsOtherLines) {
  const StationParameters p = testing::parametersFromText(
      "# station\n"
      "\n"
      "3 supplyMode\n"
      "swapBankClass 9\n"
      "   \t \n"
      "1.label\n"
      "\t+0e0 swapForm\n"
      "-2.5\r\n"
      "1");
  EXPECT_EQ(p.supplyMode, 3);
  EXPECT_EQ(p.swapBankClass, 1);
  EXPECT_EQ(p.swapForm, 0);
  EXPECT_EQ(p.hpDispensing, -2);
  EXPECT_EQ(p.mpDispensing, 1);
  EXPECT_EQ(p.parametersRead, 5);
}

TEST(ReadParameterFile, ReadsLongLinesAsPiecesOf511Characters) {
  // "3", blanks, "2": a line of 512 characters gives two numbers, one of 511 characters one number.
  const StationParameters split = testing::parametersFromText("3" + std::string(510, ' ') + "2\n4\n");
  EXPECT_EQ(split.supplyMode, 3);
  EXPECT_EQ(split.swapBankClass, 2);
  EXPECT_EQ(split.swapForm, 4);
  const StationParameters whole = testing::parametersFromText("3" + std::string(509, ' ') + "2\n4\n");
  EXPECT_EQ(whole.supplyMode, 3);
  EXPECT_EQ(whole.swapBankClass, 4);
  EXPECT_EQ(whole.swapForm, -1);
}

TEST(ReadParameterFile, LeavesParametersTheFileDoesNotGiveAtTheirStartValues) {
  const StationParameters forty = testing::parametersFromText(numberLines(40, "1"));
  EXPECT_EQ(forty.parametersRead, 40);
  EXPECT_DOUBLE_EQ(forty.lpMinDispensingPressure, 1e6);  // parameter 39, the last one given
  EXPECT_EQ(forty.lpBankPressure, 0.0);
  EXPECT_EQ(forty.lh2TankCount, 0);
  EXPECT_EQ(forty.dispenserCount, 0);
  EXPECT_EQ(forty.ambientTemperature, 0.0);
  EXPECT_EQ(forty.swapForm, 1);

  EXPECT_EQ(testing::parametersFromText("").swapForm, -1);
  EXPECT_EQ(testing::parametersFromText("not a number\n").parametersRead, 0);
  EXPECT_EQ(testing::parametersFromText(numberLines(2, "1")).swapForm, -1);
  EXPECT_EQ(testing::parametersFromText(numberLines(2, "1") + "0\n").swapForm, 0);

  const StationParameters beyond = testing::parametersFromText(numberLines(67, "1") + "7\n8\n");
  EXPECT_EQ(beyond.parametersRead, 67);
  EXPECT_DOUBLE_EQ(beyond.ambientTemperature, 274.15);
  EXPECT_EQ(beyond.supplyMode, 1);
}

}  // namespace
}  // namespace h2station
