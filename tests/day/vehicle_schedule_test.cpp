// The day's demand: the profile file, and the vehicle schedule built from the hourly demand.
#include "day/vehicle_schedule.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "io/demand_profile.h"
#include "physics/property_lookups.h"
#include "station/demand_schedule.h"
#include "station/station.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// The hour is the whole part of the first number, so 7.9 sets hour 7 and 23.99 sets hour 23. The
// header, the empty line, "9;1" and "11" do not give two numbers split by a comma, and 24, -1 and
// 1000000 lie outside the day. Such lines are skipped without failing the read, and hours that no
// line sets stay at 0.
TEST(ReadDemandProfile, SetsTheHoursOfTheLinesThatGiveTwoNumbers) {
  const testing::ScratchDirectory directory;
  const std::string file = directory.write("profile.csv",
                                           "hour,demand kg\n"
                                           "0,2.5\n"
                                           "\n"
                                           "7.9,12\n"
                                           "5, 4\n"
                                           "5,6\n"
                                           "23.99,3\n"
                                           "24,99\n"
                                           "-1,88\n"
                                           "1000000,77\n"
                                           "9;1\n"
                                           "11\n");
  const std::optional<HourlyDemand> demand = readDemandProfile(file);
  ASSERT_TRUE(demand);
  HourlyDemand expected{};
  expected[0] = 2.5;
  expected[5] = 6;  // a later line replaces an earlier one
  expected[7] = 12;
  expected[23] = 3;
  EXPECT_EQ(*demand, expected);
  // A file that cannot be opened gives no value at all, so a caller can tell it from a profile
  // whose demand is 0 all day.
  EXPECT_FALSE(readDemandProfile(directory.path("missing.csv")));
}

TEST(ReadDemandProfile, SkipsAByteOrderMarkSoThatHourZeroIsKept) {
  const testing::ScratchDirectory directory;
  // The mark stands in a literal of its own because a hex escape takes in every hex digit that
  // follows: "\xBF0" would be read as one escape and swallow the hour.
  const std::optional<HourlyDemand> demand = readDemandProfile(directory.write("profile.csv",
                                                                               "\xEF\xBB\xBF"
                                                                               "0,2.5\n1,3\n"));
  ASSERT_TRUE(demand);
  EXPECT_EQ((*demand)[0], 2.5);
  EXPECT_EQ((*demand)[1], 3.0);
}

TEST(ReadDemandProfile, RefusesADemandThatIsNotAFiniteNumberOfAtLeastZero) {
  const testing::ScratchDirectory directory;
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"3,nan", "nan"}, {"3,inf", "inf"}, {"3,-inf", "-inf"}, {"3,-0.5", "-0.5"}, {"3.7,1e999", "inf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file =
        directory.write("profile.csv", std::string("hour,kg\n0,1\n") + c.line + "\n4,1\n");
    std::string problem;
    EXPECT_FALSE(readDemandProfile(file, &problem));
    EXPECT_EQ(problem, file + " line 3: the demand of hour 3 is " + c.shown +
                           " kg; it must be a finite number of at least 0.");
  }
  // An hour outside the day is skipped before its demand is looked at.
  EXPECT_TRUE(readDemandProfile(directory.write("profile.csv", "24,nan\n-1,-5\n")));
  std::string problem;
  // A directory is refused with a message of its own. On Linux, fopen can open a directory for
  // reading and only the reads fail, which could pass for an empty profile.
  EXPECT_FALSE(readDemandProfile(directory.root.string(), &problem));
  EXPECT_EQ(problem, directory.root.string() + " is a directory; a file is expected here.");
}

// A station whose vehicles take 4 kg in a full fill: the arrival mass is 0.25 kg and the capacity
// 4.25 kg, both exact in binary.
struct FourKilogramStation {
  StationParameters parameters;
  double tankVolume = 0.0;
  FourKilogramStation() {
    parameters.dispenserCount = 1;
    parameters.arrivalPressure = 2e6;
    parameters.ambientTemperature = 293.15;
    parameters.changeoverTime = 120;
    parameters.targetSoc = 100;
    parameters.vehicleTankCapacity = 4.25;
    parameters.keepFullVehicles = 1;  // the specified schedule, which the positional form keeps
    tankVolume = 0.25 / densityAt(testing::committedProperties().tables, 2e6, 293.15);
    parameters.fullTankDensity = parameters.vehicleTankCapacity / tankVolume;
  }
  DemandSchedule schedule(const HourlyDemand& demand = kBuiltinHourlyDemand) const {
    DemandSchedule s;
    s.tankVolume = tankVolume;
    buildDemandSchedule(s, parameters, testing::committedProperties().tables, demand);
    return s;
  }
};

// The limit holds for each dispenser, after the demand is shared among them. With 4 kg a vehicle,
// 14400 kg makes exactly 3600 vehicles and passes, while 14400.5 kg needs a 3601st. Two dispensers
// take 28800 kg, but 28808 kg is 3601 vehicles at each.
TEST(BuildDemandSchedule, RefusesAnHourOfMoreVehiclesThanCanArriveAtADispenser) {
  FourKilogramStation station;
  const double capacity = station.parameters.vehicleTankCapacity;  // a vehicle takes 4 kg
  const struct {
    double demand;  // kg in hour 5
    int dispensers;
    bool refused;
    double takes = 4.0;  // kg a vehicle takes
  } cases[] = {{4.0 * 3600, 1, false},
               {4.0 * 3600 + 0.5, 1, true},
               {4.0 * 3600 * 2, 2, false},
               {4.0 * 3601 * 2, 2, true},
               {1e300, 1, true},
               // too many vehicles to count: refused, not taken for a day without vehicles
               {std::numeric_limits<double>::max(), 1, true, 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.demand) + " kg at " + std::to_string(c.takes) + " kg a vehicle");
    station.parameters.dispenserCount = c.dispensers;
    // The arrival mass stays at 0.25 kg, so the capacity alone sets what a vehicle takes. At 0.25
    // kg a vehicle, the largest double divided by it overflows to infinity, a ratio for which
    // vehiclesForDemand returns 0.
    station.parameters.vehicleTankCapacity = capacity - 4.0 + c.takes;
    HourlyDemand demand{};
    demand[5] = c.demand;
    DemandSchedule s;
    s.tankVolume = station.tankVolume;
    const std::optional<std::string> problem =
        buildDemandSchedule(s, station.parameters, testing::committedProperties().tables, demand);
    EXPECT_EQ(problem.has_value(), c.refused);
    if (problem) {
      EXPECT_EQ(problem->rfind("hour 5 needs ", 0), 0u) << *problem;
      EXPECT_NE(problem->find("at most 3600 can arrive in an hour"), std::string::npos) << *problem;
    } else {
      EXPECT_EQ(s.vehiclesPerHour[5], 3600);
    }
  }
}

// Hour 15 has 29.2 kg: seven vehicles take 4 kg each, and the eighth takes the remaining 1.2 kg by
// arriving with 3.05 kg. Vehicles are numbered from 1.
TEST(BuildDemandSchedule, SplitsAnHourIntoFullFillsAndOneFullerLastVehicle) {
  FourKilogramStation station;
  const DemandSchedule one = station.schedule();
  ASSERT_EQ(one.arrivalMass[15], 0.25);
  ASSERT_EQ(one.massPerVehicle[15], 4.0);
  EXPECT_DOUBLE_EQ(one.hourlyDemand[15], 29.2);
  ASSERT_EQ(one.vehiclesPerHour[15], 8);
  for (int j = 1; j <= 7; ++j) EXPECT_EQ(one.initialMass[15][j], 0.25) << "vehicle " << j;
  EXPECT_NEAR(one.initialMass[15][8], 4.25 - 1.2, 1e-12);
  // 2640 s of the hour without changeovers, shared in proportion to the mass each vehicle takes.
  EXPECT_EQ(one.nominalFillTime[15][1], 362.0);
  EXPECT_EQ(one.nominalFillTime[15][8], 108.0);

  // The schedule is that of one dispenser: each serves 14.6 kg with four vehicles, the last taking
  // 2.6 kg. Four changeovers leave 3120 s, so the times are 854.8 and 555.6 s before rounding.
  station.parameters.dispenserCount = 2;
  const DemandSchedule two = station.schedule();
  EXPECT_DOUBLE_EQ(two.hourlyDemand[15], 14.6);
  ASSERT_EQ(two.vehiclesPerHour[15], 4);
  EXPECT_NEAR(two.initialMass[15][4], 4.25 - 2.6, 1e-12);
  EXPECT_EQ(two.nominalFillTime[15][1], 855.0);
  EXPECT_EQ(two.nominalFillTime[15][4], 556.0);
}

TEST(BuildDemandSchedule, CountsVehiclesFromTheDemandOfEachHour) {
  HourlyDemand demand{};
  // Even 0.01 kg brings a vehicle, which arrives almost full at 4.25 - 0.01 kg.
  demand[1] = 0.01;
  demand[2] = 28;   // an exact multiple of 4 kg
  demand[3] = 100;  // more vehicles than an hour of 15 slots would hold
  const DemandSchedule s = FourKilogramStation().schedule(demand);
  EXPECT_EQ(s.vehiclesPerHour[0], 0);
  ASSERT_EQ(s.vehiclesPerHour[1], 1);
  EXPECT_NEAR(s.initialMass[1][1], 4.24, 1e-12);
  // An exact multiple makes the last vehicle an ordinary full fill, with no eighth vehicle that
  // would take nothing.
  ASSERT_EQ(s.vehiclesPerHour[2], 7);
  for (int j = 1; j <= 7; ++j) EXPECT_EQ(s.initialMass[2][j], 0.25) << "vehicle " << j;
  ASSERT_EQ(s.vehiclesPerHour[3], 25);
  EXPECT_EQ(s.initialMass[3][25], 0.25);
  for (int h = 4; h < kHoursPerDay; ++h) EXPECT_EQ(s.vehiclesPerHour[h], 0) << "hour " << h;
}

TEST(BuildDemandSchedule, FillTimesShareTheHourWithoutChangeoversInWholeSeconds) {
  FourKilogramStation station;
  const DemandSchedule full = station.schedule();
  station.parameters.targetSoc = 90;
  const DemandSchedule partial = station.schedule();
  for (int h = 0; h < kHoursPerDay; ++h) {
    SCOPED_TRACE("hour " + std::to_string(h));
    const int n = full.vehiclesPerHour[h];
    ASSERT_GT(n, 0);
    EXPECT_EQ(partial.vehiclesPerHour[h], n);  // counts use the capacity, not the target
    double total = 0.0;
    for (int j = 1; j <= n; ++j) {
      EXPECT_EQ(full.nominalFillTime[h][j], std::round(full.nominalFillTime[h][j]));
      EXPECT_LT(partial.nominalFillTime[h][j], full.nominalFillTime[h][j]);
      total += full.nominalFillTime[h][j];
    }
    // Rounding moves each fill time by at most half a second, so the sum may be off by 0.5 s a
    // vehicle. In hour 15, 7 × 362 + 108 = 2642 s against 2640 s, within the 4 s allowed.
    EXPECT_NEAR(total, 3600.0 - n * 120.0, 0.5 * n);
  }
}

TEST(BuildDemandSchedule, RoundsFillTimesHalfAwayFromZero) {
  // No gas on arrival, a 4 kg tank of 0.25 m³, one vehicle of 1 kg in hour 0 and 1024 s of fill time:
  // the target mass sets the nominal time to exactly ±2.5 s.
  StationParameters p;
  p.dispenserCount = 1;
  p.ambientTemperature = 293.15;
  p.vehicleTankCapacity = 4;
  p.changeoverTime = 3600 - 1024;
  p.targetSoc = 100;
  p.keepFullVehicles = 1;
  HourlyDemand demand{};
  demand[0] = 1;
  const std::pair<double, double> cases[] = {{12.009765625, 3.0}, {11.990234375, -3.0}};
  for (const auto& [fullTankDensity, expected] : cases) {
    p.fullTankDensity = fullTankDensity;
    DemandSchedule s;
    s.tankVolume = 0.25;
    buildDemandSchedule(s, p, testing::committedProperties().tables, demand);
    ASSERT_EQ(s.arrivalMass[0], 0.0);
    ASSERT_EQ(s.vehiclesPerHour[0], 1);
    EXPECT_EQ(s.nominalFillTime[0][1], expected) << "target mass " << s.targetMass;
  }
}

// A vehicle would take 0 kg at the first capacity and -0.05 kg at the second, so no count of
// vehicles can meet the demand and every hour must stay empty.
TEST(BuildDemandSchedule, GivesNoVehicleWhenArrivingVehiclesNeedNoGas) {
  FourKilogramStation station;
  for (const double capacity : {0.25, 0.2}) {  // the arrival mass, and more than the capacity
    SCOPED_TRACE(capacity);
    station.parameters.vehicleTankCapacity = capacity;
    EXPECT_EQ(station.schedule().vehiclesPerHour, (std::array<int, kHoursPerDay>{}));
  }
}

// The hour's last vehicle brings the rest of the hour's demand; at a 95 % target, one that arrives
// fuller than the target needs nothing and is no vehicle, unless demand.full_vehicles keeps it. Hour 0
// asks 4 vehicles of 4 kg and 0.1 kg more: the fifth arrives at 4.15 of 4.25 kg.
TEST(BuildDemandSchedule, LeavesOutTheHoursLastVehicleWhenItNeedsNothingUnlessKept) {
  FourKilogramStation station;
  station.parameters.targetSoc = 95;
  HourlyDemand demand{};
  demand[0] = 16.1;  // the fifth would need nothing
  demand[1] = 17.0;  // the fifth arrives at 3.25 kg and needs 0.79 kg
  for (const int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    station.parameters.keepFullVehicles = keep;
    const DemandSchedule s = station.schedule(demand);
    EXPECT_EQ(s.vehiclesPerHour[0], keep == 1 ? 5 : 4);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(s.initialMass[0][j], s.arrivalMass[0]) << "vehicle " << j;
    EXPECT_NEAR(s.leftOutDemand[0], keep == 1 ? 0.0 : 0.1, 1e-9);  // stays in the hour's demand
    EXPECT_EQ(s.leftOutDemand[1], 0.0);
    EXPECT_EQ(s.vehiclesPerHour[1], 5);
    EXPECT_LT(s.initialMass[1][5], s.targetMass);
    if (keep == 1) {
      EXPECT_GE(s.initialMass[0][5], s.targetMass);
    }
  }
}

// A positive ratio is rounded up: 29.2 / 4 = 7.3 gives 8 vehicles. Zero divisors make the ratio
// infinite or NaN, and converting either to int is undefined in C++, so they must be caught before
// the conversion.
TEST(VehiclesForDemand, IsZeroUnlessTheRatioIsAPositiveFiniteNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double demand, massPerVehicle;
    int expected;
  } cases[] = {{29.2, 4, 8}, {28, 4, 7}, {0.01, 4, 1}, {0, 4, 0},   {-3, 4, 0},
               {10, 0, 0},   {0, 0, 0},  {10, -1, 0},  {nan, 4, 0}, {10, nan, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(vehiclesForDemand(c.demand, c.massPerVehicle), c.expected)
        << c.demand << " / " << c.massPerVehicle;
}

TEST(BuildDemandSchedule, KeepsFillTimesDefinedWhenChangeoversFillTheHour) {
  FourKilogramStation station;
  const DemandSchedule usual = station.schedule();
  // One changeover of 3600 s already uses up the hour, and a few of 1e308 s overflow to infinity,
  // from which further arithmetic can produce NaN. Only NaN is ruled out here; the sign and size
  // of the times are left open.
  for (const double changeover : {3600.0, 1e6, 1e308}) {
    SCOPED_TRACE(changeover);
    station.parameters.changeoverTime = changeover;
    const DemandSchedule s = station.schedule();
    EXPECT_EQ(s.vehiclesPerHour, usual.vehiclesPerHour);
    for (int h = 0; h < kHoursPerDay; ++h)
      for (int j = 1; j <= s.vehiclesPerHour[h]; ++j) EXPECT_FALSE(std::isnan(s.nominalFillTime[h][j]));
  }
}

}  // namespace
}  // namespace h2station
