// The station file: keys with units and words, defaults, settings over the file, the demand and the
// tables it names, and every problem reported at its place; the writer that converts a parameter file.
#include "io/station_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "io/station_file_writer.h"
#include "parameters/parameter_table.h"
#include "station/station.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// The banks-only example with every key that has a default left out, except those it changes.
const std::string kSmallStation = R"(supply = "none"

[banks.hp]
count = 2
volume_m3 = 0.25
min_dispensing_pressure_mpa = 30
pressure_mpa = 90

[banks.mp]
count = 2
volume_m3 = 0.4
min_dispensing_pressure_mpa = 15
pressure_mpa = 45

[banks.lp]
count = 3
volume_m3 = 0.8
min_dispensing_pressure_mpa = 5
pressure_mpa = 20

[dispensers]
count = 1

[fill]
precool_c = -40
changeover_s = 120
ramp_rate_mpa_per_min = 20
target_soc_percent = 95
bank_switch_margin_mpa = 1.5

[vehicle]
tank_class = "H70"
capacity_kg = 5
arrival_pressure_mpa = 2

[day]
ambient_c = 20
)";

// Comparing bits tells -0.0 from 0.0, which == takes for equal, and allows no rounding at all.
std::uint64_t bitsOf(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// Writes the text as station.toml, so paths inside it are relative to the scratch directory. A
// second call with the same directory writes the file anew, which is why tests can resolve several
// variants one after the other.
ResolvedStation resolvedText(const testing::ScratchDirectory& directory, const std::string& text,
                             const std::vector<std::string>& settings = {}) {
  return resolveStationFile(directory.write("station.toml", text), settings);
}

// Errors and notes alike, one line each in the order they were reported; tests compare this text
// whole or print it when they fail.
std::string allProblems(const ResolvedStation& station) {
  std::string lines;
  for (const StationProblem& problem : station.problems) lines += problemLine(problem) + "\n";
  return lines;
}

// Goes through the whole parameter table, so a parameter added later is covered without a change
// here: it must match the full example, have a default or be irrelevant to this station.
TEST(StationFile, ASmallFileTakesTheDefaultsAndGivesTheStationOfTheFullExample) {
  const testing::ScratchDirectory directory;
  const ResolvedStation station = resolvedText(directory, kSmallStation);
  ASSERT_TRUE(station.problems.empty()) << allProblems(station);
  const ParameterValues example = testing::exampleValues("bank-only");
  for (const ParameterInfo& info : kParameterTable) {
    // Values and sources are indexed by the parameter's position, the same index for both.
    const double value = station.values.values[info.position];
    const ValueOrigin origin = station.sources[info.position].origin;
    // A parameter that does not matter to this station may differ from the example, for instance
    // one of a supply it does not have.
    if (isRelevant(info, station.values)) {
      EXPECT_EQ(value, example.values[info.position]) << info.key;
    }
    if (info.byDefault && origin == ValueOrigin::byDefault) {
      EXPECT_EQ(value, *info.byDefault) << info.key;
    }
    // Holds in both directions: a parameter without a default that the station does not need must
    // be absent, and nothing else may be. A relevant one that came out absent would mean that a
    // missing key went unreported.
    EXPECT_EQ(origin == ValueOrigin::absent, !info.byDefault && !isRelevant(info, station.values))
        << info.key;
  }
  EXPECT_EQ(station.sources[findParameter("banks.hp.count")->position].place,
            directory.path("station.toml") + ":4:9");
  EXPECT_EQ(station.demand, kBuiltinHourlyDemand);
  EXPECT_EQ(station.tableDirectory, defaultTableDirectory());
  EXPECT_NE(station.properties, nullptr);
}

TEST(StationFile, SettingsReplaceTheValuesOfTheFileAndTheLastOneWins) {
  const testing::ScratchDirectory directory;
  // The settings mix the forms that are accepted: with and without spaces around the =, a bare
  // word, a word in TOML quotes, a flag and a negative number. banks.hp.count comes twice, 3 and
  // then 4, with another key between, so the later one must win even when they are not neighbours.
  const ResolvedStation station =
      resolvedText(directory, kSmallStation,
                   {"banks.hp.count=3", "vehicle.tank_class=H35", "banks.hp.count = 4",
                    "banks.lp.dispensing=false", "fill.precool_c=-33.5", "supply=\"none\""});
  ASSERT_TRUE(station.problems.empty()) << allProblems(station);
  // The result of findParameter is not checked, so a misspelt key here would dereference a null
  // pointer instead of failing an expectation.
  const auto valueOf = [&station](const char* key) {
    return station.values.values[findParameter(key)->position];
  };
  EXPECT_EQ(valueOf("banks.hp.count"), 4);
  // Words are kept as their codes: H70 is 1, H50 is 2 and H35 is 3. A flag is kept as 0 or 1, as
  // the next line shows.
  EXPECT_EQ(valueOf("vehicle.tank_class"), 3);
  EXPECT_EQ(valueOf("banks.lp.dispensing"), 0);
  EXPECT_EQ(valueOf("fill.precool_c"), -33.5);
  const ValueSource& source = station.sources[findParameter("banks.hp.count")->position];
  EXPECT_EQ(source.origin, ValueOrigin::setting);
  // The place of a setting is the bare option; it does not tell which of several settings gave the
  // value.
  EXPECT_EQ(source.place, "--set");
}

TEST(StationFile, TheDemandIsBuiltInAProfileOrHourlyValuesScaled) {
  HourlyDemand fromProfile{};
  fromProfile[7] = 12.5;
  fromProfile[8] = 30;
  HourlyDemand hourly{};
  // Even hours take 10 kg and odd ones 2.5 kg, the same pattern that hourlyText spells out as 24
  // numbers below; the two have to be changed together.
  for (int h = 0; h < kHoursPerDay; ++h) hourly[h] = h % 2 == 0 ? 10 : 2.5;
  HourlyDemand builtInTwice = kBuiltinHourlyDemand;
  // The factors 2 and 0.5 are powers of two, so scaling is exact and the demands can be compared
  // with == in the loop.
  for (double& kg : builtInTwice) kg *= 2;
  HourlyDemand profileHalf = fromProfile;
  for (double& kg : profileHalf) kg *= 0.5;
  std::string zeros = "0";
  for (int h = 1; h < kHoursPerDay; ++h) zeros += ", 0";
  const std::string hourlyText =
      "hourly_kg = [10, 2.5, 10, 2.5, 10, 2.5, 10, 2.5, 10, 2.5, 10, 2.5, 10, 2.5, 10, 2.5, 10, 2.5, 10, "
      "2.5, "
      "10, 2.5, 10, 2.5]\n";
  // Naming a file is enough to choose the profile, as the fourth case does without a source: its
  // hour 7 is 12.5 times 0.5, so 6.25 kg. 24 zeros are a legal demand and give a day without
  // vehicles.
  const struct {
    const char* name;
    std::string demandSection;
    HourlyDemand expected;
  } cases[] = {
      {"built-in by default", "", kBuiltinHourlyDemand},
      {"built-in, scaled", "[demand]\nscale = 2\n", builtInTwice},
      {"a profile beside the station file", "[demand]\nsource = \"profile\"\nfile = \"profiles/day.csv\"\n",
       fromProfile},
      {"a profile, the source taken from the file", "[demand]\nfile = \"profiles/day.csv\"\nscale = 0.5\n",
       profileHalf},
      {"hourly values", "[demand]\n" + hourlyText, hourly},
      {"no demand at all", "[demand]\nhourly_kg = [" + zeros + "]\n", HourlyDemand{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory directory;
    // The folder has to exist before the profile is written into it. It lies below the station
    // file, so the relative path must be taken from that file and not from the working directory.
    std::filesystem::create_directories(directory.root / "profiles");
    directory.write("profiles/day.csv", "hour,kg\n7,12.5\n8,30\n");
    // kSmallStation ends with a line end inside [day], so the demand section can simply follow it.
    const ResolvedStation station = resolvedText(directory, kSmallStation + c.demandSection);
    ASSERT_TRUE(station.problems.empty()) << allProblems(station);
    EXPECT_EQ(station.demand, c.expected);
  }
}

// The keys of the station file alone are read, placed and listed like the others.
TEST(StationFile, TakesTheKeysThatOnlyAStationFileHas) {
  const testing::ScratchDirectory directory;
  // [banks] comes after [banks.hp] and its siblings, which TOML allows: a parent table may be
  // opened after its children as long as it was not opened before.
  const ResolvedStation station =
      resolvedText(directory, kSmallStation + "[banks]\nvolume_scale = 2.5\n[demand]\ndaily_kg = 600\n");
  ASSERT_TRUE(station.problems.empty()) << allProblems(station);
  const ParameterInfo& volumeScale = parameterOfKey("banks.volume_scale");
  const ParameterInfo& daily = parameterOfKey("demand.daily_kg");
  const ParameterInfo& scale = parameterOfKey("demand.scale");
  EXPECT_EQ(station.values.values[volumeScale.position], 2.5);
  EXPECT_EQ(station.values.values[daily.position], 600);
  EXPECT_EQ(station.values.values[scale.position], 1);
  EXPECT_EQ(station.sources[volumeScale.position].origin, ValueOrigin::file);
  const auto dailyLine = std::count(kSmallStation.begin(), kSmallStation.end(), '\n') + 4;
  EXPECT_EQ(station.sources[daily.position].place,
            directory.path("station.toml") + ":" + std::to_string(dailyLine) + ":12");
  // With daily_kg given, demand.scale keeps its default of 1; a scale given in the same file would
  // be refused, as the problem cases further down show.
  EXPECT_EQ(station.sources[scale.position].origin, ValueOrigin::byDefault);

  const ResolvedStation without = resolvedText(directory, kSmallStation);
  // A key without a default still has a slot in the values, filled with a mark for "not given".
  // isNotGiven tests for that mark; the number must not be read as kg.
  EXPECT_TRUE(isNotGiven(daily, without.values.values[daily.position]));
  EXPECT_EQ(without.sources[daily.position].origin, ValueOrigin::absent);
  EXPECT_EQ(without.values.values[volumeScale.position], 1);
}

// demand.daily_kg scales whichever demand the station has so that its hours, summed in order, give
// exactly that many kg, in the shape of the demand it scales.
TEST(StationFile, ADailyDemandGivesExactlyThatDemandOfTheDay) {
  // The daily amounts are chosen to be awkward for binary fractions (0.1, 1234.5678, 1000/3), and
  // the hourly values mix 7 kg with 1e-9 kg, so that plain scaling could leave the sum off by a
  // last digit. A demand of 0 must empty the day without a division going wrong.
  const struct {
    std::string demandSection;
    double daily;
  } cases[] = {
      {"", 600},
      {"", 0.1},
      {"", 1234.5678},
      {"hourly_kg = [0.3, 0, 0, 0, 0, 0, 0, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e-9, 0]\n", 250},
      {"file = \"day.csv\"\n", 1000.0 / 3},
      {"", 0},
  };
  for (const auto& c : cases) {
    // The section alone would not tell the cases apart, as several have an empty one; the daily
    // amount is added to the trace.
    SCOPED_TRACE(c.demandSection + numberText(c.daily));
    const testing::ScratchDirectory directory;
    directory.write("day.csv", "hour,kg\n3,12.5\n17,30.25\n");
    // The same station without daily_kg gives the shape that the scaled hours are compared with.
    const ResolvedStation unscaled = resolvedText(directory, kSmallStation + "[demand]\n" + c.demandSection);
    // numberText writes the amount so that it reads back as the same double; with fewer digits the
    // exact comparison below could fail for 1000/3 though the scaling is right.
    const ResolvedStation station = resolvedText(directory, kSmallStation + "[demand]\n" + c.demandSection,
                                                 {"demand.daily_kg=" + numberText(c.daily)});
    ASSERT_TRUE(station.problems.empty()) << allProblems(station);
    // Starts at 0.0 and adds hour 0 first. Floating-point sums depend on the order, so the total
    // is exact for this order and may differ in the last digit for another.
    EXPECT_EQ(std::accumulate(station.demand.begin(), station.demand.end(), 0.0), c.daily);
    const double total = std::accumulate(unscaled.demand.begin(), unscaled.demand.end(), 0.0);
    // The hours may be off by rounding, since they are adjusted to make the sum exact; the sum may
    // not. In the profile, hour 3 has 12.5 of 42.75 kg, so 1000/3 kg a day gives it about 97.47
    // kg. For a daily demand of 0 the tolerance is 0 too, and each hour must be exactly 0.
    for (int h = 0; h < kHoursPerDay; ++h)
      EXPECT_NEAR(station.demand[h], unscaled.demand[h] / total * c.daily, 1e-12 * c.daily) << "hour " << h;
  }
}

// banks.volume_scale sizes every bank of every class at that many times its volume: at the start of
// the day each holds that many times the hydrogen, at the same pressure.
TEST(StationFile, AVolumeScaleOfTwoDoublesTheHydrogenInEveryBankAtTheStart) {
  const testing::ScratchDirectory directory;
  // Builds the station up to the start of the day and runs nothing, so mass and pressure are the
  // initial fill.
  const auto startOf = [&directory](const std::vector<std::string>& settings) {
    const ResolvedStation station = resolvedText(directory, kSmallStation, settings);
    // EXPECT and not ASSERT: the lambda returns a station, and ASSERT can be used only where a
    // function returns void.
    EXPECT_TRUE(station.problems.empty()) << allProblems(station);
    StationParameters parameters;
    applyParameterValues(station.values, parameters);
    return testing::makeStation(parameters, DayForm{}, station.demand);
  };
  testing::TestStation single = startOf({});
  testing::TestStation doubled = startOf({"banks.volume_scale=2"});
  // The volume parameter keeps the number the user gave; the scale is applied when the banks are
  // made. Storing the scaled volume here as well would apply it twice.
  EXPECT_EQ(doubled->parameters.hpBankVolume, single->parameters.hpBankVolume);  // as given
  // Counts the banks compared. With 2 HP, 2 MP and 3 LP banks it must reach 7; without this check
  // a station without banks would pass, because the loops would not run.
  int banks = 0;
  for (int c = 0; c < 3; ++c) {
    const BankClass& one = single->classes[c];
    const BankClass& two = doubled->classes[c];
    ASSERT_EQ(one.count, two.count);
    // Banks are numbered from 1 up to and including count.
    for (int b = 1; b <= one.count; ++b, ++banks) {
      // Equality is exact because doubling changes the exponent of a double and not its digits; a
      // factor such as 3 could need a tolerance.
      EXPECT_EQ(two.banks[b].mass, 2 * one.banks[b].mass) << "class " << c << " bank " << b;
      EXPECT_EQ(two.banks[b].pressure, one.banks[b].pressure);
    }
  }
  EXPECT_EQ(banks, 7);
  EXPECT_EQ(doubled->storage.initialStoredMass, 2 * single->storage.initialStoredMass);
}

TEST(StationFile, ThePropertyTablesAreFoundRelativeToTheStationFile) {
  const testing::ScratchDirectory directory;
  std::filesystem::create_directories(directory.root / "tables");
  // The name is appended straight to the directory, so defaultTableDirectory() must end in a
  // slash. The expected directory below has one as well.
  for (const char* name : {"Darray.csv", "Tarray.csv", "Earray.csv", "Parray.csv"})
    std::filesystem::copy_file(defaultTableDirectory() + name, directory.root / "tables" / name);
  // The line is appended while [day] is still the open section, so the key it sets is day.tables.
  const ResolvedStation station = resolvedText(directory, kSmallStation + "tables = \"tables\"\n");
  ASSERT_TRUE(station.problems.empty()) << allProblems(station);
  EXPECT_EQ(station.tableDirectory, directory.path("tables") + "/");
  EXPECT_NE(station.properties, nullptr);
}

// Every problem of a station file is reported, each at its place: the file, the line and the column of
// the value (or of the section that lacks a key), the key and what is wrong.
TEST(StationFile, EveryProblemIsReportedAtItsPlaceWithItsKey) {
  // 24 zeros as text, from which cases cut their own arrays: substr(1) drops the first 0 and
  // leaves ", 0" 23 times to follow another value, and substr(3) drops "0, " and leaves 23 values.
  std::string zeros = "0";
  for (int h = 1; h < kHoursPerDay; ++h) zeros += ", 0";
  // The numbers sit just beyond what is allowed. A scale of 1e308 makes hour 0 2 kg times 1e308,
  // more than a double holds, while 1e306 stays finite and is refused because the day cannot
  // schedule it. A volume scale of 100000 turns 0.25 m³ into 25000 m³, above the 10000 m³ a bank
  // may have.
  const struct {
    const char* name;
    // `from` must be long enough to hit the right section: "count = 2" alone also stands under
    // [banks.mp], and the first match is taken. Where both are empty the text stays as it is and a
    // setting brings the problem.
    std::string from, to;  // the first `from` of the small station is replaced by `to`
    std::vector<std::string> settings;
    // Searched for in the text after the replacement, so it names the changed line. For a missing
    // key it is the header of the section that lacks it.
    std::string at;  // text that begins the line of the problem; empty: a problem without a line
    // Counted from 1 at the value, or at the key when the key itself is wrong. An unknown section
    // is placed at its name, column 2 after the bracket, and a section that lacks a key at the
    // bracket, column 1. For an array it may be the bad element: in "ambient_c = [61" the 61 is at
    // 14.
    int column;
    std::string key;
    // A part is enough, so the cases need not repeat the whole message; the place and the key in
    // front of it are compared in full.
    std::string says;  // part of the message
  } cases[] = {
      {"unknown key",
       "count = 2\nvolume_m3 = 0.25",
       "cuont = 2\nvolume_m3 = 0.25",
       {},
       "cuont",
       1,
       "banks.hp.cuont",
       "unknown key; did you mean banks.hp.count?"},
      {"unknown section",
       "[dispensers]",
       "[dispenser]",
       {},
       "[dispenser]",
       2,
       "dispenser",
       "unknown section; did you mean dispensers?"},
      {"a number of the wrong type",
       "volume_m3 = 0.25",
       "volume_m3 = \"big\"",
       {},
       "volume_m3",
       13,
       "banks.hp.volume_m3",
       "must be a number in m³, not the text \"big\""},
      {"a count with a fraction",
       "count = 1",
       "count = 1.5",
       {},
       "count = 1.5",
       9,
       "dispensers.count",
       "must be a whole number"},
      {"a flag as a number",
       "[banks.lp]\n",
       "[banks.lp]\ndispensing = 1\n",
       {},
       "dispensing",
       14,
       "banks.lp.dispensing",
       "must be true or false"},
      {"a word that names nothing",
       "supply = \"none\"",
       "supply = \"gh2_delivery\"",
       {},
       "supply",
       10,
       "supply",
       "did you mean \"gh2-delivery\"?"},
      {"a section where a value belongs",
       "supply = \"none\"",
       "supply = \"none\"\ncompressors = 1",
       {},
       "compressors",
       15,
       "compressors",
       "is a section of keys such as compressors.hp.units"},
      {"a required key missing",
       "capacity_kg = 5\n",
       "",
       {},
       "[vehicle]",
       1,
       "vehicle.capacity_kg",
       "is missing; this station needs it: hydrogen mass of a full vehicle tank, in kg"},
      {"a value outside its range",
       "target_soc_percent = 95",
       "target_soc_percent = 120",
       {},
       "target_soc",
       22,
       "fill.target_soc_percent",
       "is 120 %; it must be above 0 and at most 100"},
      {"trailer groups without a bank per trailer",
       "supply = \"none\"",
       "supply = \"trailer-swap\"\n[swap]\nform = \"trailer-groups\"\nmax_swaps = 3\nbank_count = 0\n"
       "duration_s = 600\ntrigger_pressure_mpa = 8",
       {},
       "bank_count",
       14,
       "swap.bank_count",
       "trailer groups need at least one bank per trailer"},
      {"hourly demand of two hours",
       "[day]",
       "[demand]\nhourly_kg = [1, 1]\n[day]",
       {},
       "hourly_kg",
       13,
       "demand.hourly_kg",
       "holds 2 values; it must hold 24"},
      {"a profile that cannot be opened",
       "[day]",
       "[demand]\nfile = \"missing.csv\"\n[day]",
       {},
       "file",
       8,
       "demand.file",
       "missing.csv: No such file or directory"},
      {"a profile without a profile",
       "[day]",
       "[demand]\nsource = \"profile\"\n[day]",
       {},
       "source",
       10,
       "demand.source",
       "neither demand.file nor demand.hourly_kg is given"},
      {"tables that are not there",
       "ambient_c = 20",
       "ambient_c = 20\ntables = \"nowhere\"",
       {},
       "tables",
       10,
       "day.tables",
       "is not a directory"},
      {"a syntax error",
       "bank_switch_margin_mpa = 1.5",
       "bank_switch_margin_mpa = ",
       {},
       "bank_switch",
       26,
       "fill.bank_switch_margin_mpa",
       "has no value; write one after the ="},
      {"a setting of no number",
       "",
       "",
       {"banks.hp.count=x"},
       "",
       0,
       "banks.hp.count",
       "must be a whole number, not the text \"x\""},
      {"a setting of an unknown key",
       "",
       "",
       {"banks.hp.cuont=3"},
       "",
       0,
       "banks.hp.cuont",
       "did you mean banks.hp.count?"},
      {"a setting outside its range",
       "",
       "",
       {"fill.target_soc_percent=0"},
       "",
       0,
       "fill.target_soc_percent",
       "it must be above 0"},
      {"a setting without a value", "", "", {"banks.hp.count"}, "", 0, "", "is not KEY=VALUE"},
      {"a header of 17 parts",
       "[dispensers]",
       "[a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q]",
       {},
       "[a.b",
       2,
       "",
       "a key of more than 16 dotted parts"},
      {"values nested five deep",
       "count = 1",
       "count = [[[[[1]]]]]",
       {},
       "count = [[",
       13,
       "",
       "nested more than 4 deep"},
      {"a setting nested five deep",
       "",
       "",
       {"banks.hp.count={a={b={c={d={e=1}}}}}"},
       "",
       0,
       "banks.hp.count",
       "nested more than 4 deep"},
      {"a setting of a key of 17 parts",
       "",
       "",
       {"banks.hp.count={a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q=1}"},
       "",
       0,
       "banks.hp.count",
       "a key of more than 16 dotted parts"},
      {"a daily demand beside a demand scale",
       "[day]",
       "[demand]\nscale = 2\ndaily_kg = 600\n[day]",
       {},
       "daily_kg",
       12,
       "demand.daily_kg",
       "is given together with demand.scale = 2; give one of them"},
      {"a daily demand of a day without demand",
       "[day]",
       "[demand]\nhourly_kg = [" + zeros + "]\ndaily_kg = 600\n[day]",
       {},
       "daily_kg",
       12,
       "demand.daily_kg",
       "the demand it scales adds up to 0 kg in the day"},
      {"a daily demand that is no number",
       "",
       "",
       {"demand.daily_kg=nan"},
       "",
       0,
       "demand.daily_kg",
       "is not a finite number"},
      {"a negative demand scale",
       "",
       "",
       {"demand.scale=-1"},
       "",
       0,
       "demand.scale",
       "is -1; it must be at least 0"},
      {"a demand scale that makes the demand infinite",
       "[day]",
       "[demand]\nscale = 1e308\n[day]",
       {},
       "scale",
       9,
       "demand.scale",
       "is 1e+308: the demand of hour 0 (2 kg) scaled by it is not a finite number of kg"},
      {"a demand scale of a demand the schedule cannot take",
       "[day]",
       "[demand]\nscale = 1e306\n[day]",
       {},
       "scale",
       9,
       "demand.scale",
       "gives a demand the day cannot schedule: hour 0 needs"},
      {"hourly values the schedule cannot take",
       "[day]",
       "[demand]\nhourly_kg = [1e306" + zeros.substr(1) + "]\n[day]",
       {},
       "hourly_kg",
       13,
       "demand.hourly_kg",
       "gives a demand the day cannot schedule: hour 0 needs"},
      {"a daily demand the schedule cannot take",
       "",
       "",
       {"demand.daily_kg=1e9"},
       "",
       0,
       "demand.daily_kg",
       "gives a demand the day cannot schedule"},
      {"a volume scale of 0",
       "",
       "",
       {"banks.volume_scale=0"},
       "",
       0,
       "banks.volume_scale",
       "is 0; it must be above 0"},
      {"a run of more days than a year",
       "ambient_c = 20",
       "ambient_c = 20\ndays = 367",
       {},
       "days = 367",
       8,
       "day.days",
       "is 367; it must be at least 1 and at most 366"},
      {"hourly ambients of too few hours",
       "ambient_c = 20",
       "ambient_c = [20, 21]",
       {},
       "ambient_c",
       13,
       "day.ambient_c",
       "holds 2 values; it must hold 24, one for each hour from 0 to 23"},
      {"an hourly ambient beyond 60 °C",
       "ambient_c = 20",
       "ambient_c = [61, " + zeros.substr(3) + "]",
       {},
       "ambient_c",
       14,
       "day.ambient_c",
       "the value of hour 0 is 61 °C; it must be a number of °C from -60 to 60"},
      {"a day's factor below 0",
       "[day]",
       "[demand]\ndaily_scale = [1, -1]\n\n[day]",
       {},
       "daily_scale",
       19,
       "demand.daily_scale",
       "the factor of day 2 is -1; it must be a finite number of at least 0"},
      {"a day's factor that is text",
       "",
       "",
       {"demand.daily_scale=[1, \"x\"]"},
       "",
       0,
       "demand.daily_scale",
       "the factor of day 2 is the text \"x\"; it must be a finite number of at least 0"},
      {"more factors than days of a year",
       "",
       "",
       {"demand.daily_scale=[" + std::string(366 * 3, ' ') + "1" +
        [] {
          std::string more;
          // Adds 366 values to the leading "1", which makes 367, one more than allowed. The spaces
          // in front of the 1 are blanks inside the array and do not count as values.
          for (int d = 1; d < 367; ++d) more += ", 1";
          return more;
        }() +
        "]"},
       "",
       0,
       "demand.daily_scale",
       "holds 367 values; it must hold 1 to 366"},
      {"a day's factor that makes the demand infinite",
       "",
       "",
       {"demand.scale=1e300", "demand.daily_scale=[1, 1e300]", "day.days=2"},
       "",
       0,
       "demand.daily_scale",
       "gives day 2 a demand in hour 0 that is not a finite number of kg"},
      {"the ambient and a weather file in one file",
       "ambient_c = 20",
       "ambient_c = 20\nweather_file = \"weather.csv\"",
       {},
       "ambient_c",
       13,
       "day.ambient_c",
       "is given together with day.weather_file; give one of them"},
      {"a volume scale beyond the volume a bank may have",
       "[banks.hp]",
       "[banks]\nvolume_scale = 100000\n[banks.hp]",
       {},
       "volume_scale",
       16,
       "banks.volume_scale",
       "the HP banks of 0.25 m³ would hold 25000 m³; a bank's volume must be at least 0.01 and at most 10000 "
       "m³"},
      {"a vehicle layer of no thickness",
       "[day]",
       "[[vehicle.layers]]\nthickness_m = 0\ndensity_kg_per_m3 = 2700\nheat_capacity_j_per_kgk = "
       "900\nconductivity_w_per_mk = 167\nnodes = 20\n[day]",
       {},
       "thickness_m = 0",
       15,
       "vehicle.layers.1.thickness_m",
       "is 0 m; it must be at least 1e-05 and at most 1 m"},
      {"an unknown key of a vehicle layer",
       "[day]",
       "[[vehicle.layers]]\nthickness_m = 0.004\ndensity_kg_per_m3 = 2700\nheat_capacity_j_per_kgk = "
       "900\nconductivity_w_per_mk = 167\nnodes = 20\nnode_count = 3\n[day]",
       {},
       "node_count",
       1,
       "vehicle.layers.1.node_count",
       "unknown key"},
      {"vehicle layers of a setting",
       "",
       "",
       {"vehicle.layers=[{thickness_m = 0.01}]"},
       "",
       0,
       "vehicle.layers.1.density_kg_per_m3",
       "is missing; a layer needs it, in kg/m³"},
      {"an inlet as wide as the tank",
       "",
       "",
       {"vehicle.inlet_bore_m=0.4"},
       "",
       0,
       "vehicle.inlet_bore_m",
       "is 0.4 m, not narrower than the tank's inner diameter of 0.4 m"},
      {"a table protocol without its table",
       "",
       "",
       {"fill.protocol=table"},
       "",
       0,
       "fill.protocol",
       "is \"table\", but fill.protocol_table is not given"},
      {"an unknown protocol",
       "",
       "",
       {"fill.protocol=tabel"},
       "",
       0,
       "fill.protocol",
       "did you mean \"table\"?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that a file written for one cannot serve another.
    const testing::ScratchDirectory directory;
    std::string text = kSmallStation;
    if (!c.from.empty()) {
      const std::size_t at = text.find(c.from);
      // Catches a case whose `from` no longer occurs after kSmallStation was edited; replace would
      // otherwise throw out_of_range and end the test without naming the text.
      ASSERT_NE(at, std::string::npos);
      text.replace(at, c.from.size(), c.to);
    }
    const ResolvedStation station = resolvedText(directory, text, c.settings);
    ASSERT_TRUE(station.refused());
    // The place of a problem that has no line in the file, because a setting brought it.
    std::string place = "--set";
    if (!c.at.empty()) {
      // With a line end in front, the first line can be found in the same way as the others:
      // "\nsupply" matches at 0. It also keeps `at` from matching in the middle of a line.
      const std::string lines = "\n" + text;  // each line after a line end
      const std::size_t at = lines.find("\n" + c.at);
      ASSERT_NE(at, std::string::npos) << c.at;
      const auto line = std::count(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, '\n');
      place = directory.path("station.toml") + ":" + std::to_string(line) + ":" + std::to_string(c.column);
    }
    // Some problems have no key, such as a header of 17 parts or a setting without a value; their
    // message follows the place directly.
    const std::string expected = place + ": " + (c.key.empty() ? "" : c.key + ": ");
    // Looks for the expected line among all problems instead of demanding that it is the only one:
    // a misspelt key, for instance, can also leave the proper key missing.
    bool found = false;
    for (const StationProblem& problem : station.problems) {
      const std::string line = problemLine(problem);
      // A note with the same place and words does not count; the problem has to be an error.
      if (problem.severity == Severity::error && line.rfind(expected, 0) == 0 &&
          line.find(c.says) != std::string::npos)
        found = true;
    }
    EXPECT_TRUE(found) << "expected " << expected << "... " << c.says << "\ngot:\n" << allProblems(station);
  }
}

TEST(StationFile, TakesTheVehicleTankAndTheFillProtocol) {
  const testing::ScratchDirectory directory;
  directory.write("protocol.csv",
                  "# by ambient\nambient_c,ramp_mpa_per_min,end_pressure_mpa\n0,28.5,81\n40,11.5,84\n");
  const std::string text = kSmallStation +
                           "inner_diameter_m = 0.358\ninner_length_m = 1.23\nouter_h_w_per_m2k = 8\n"
                           "inlet_bore_m = 0.004\nheat_transfer = \"woodfield\"\n"
                           "[[vehicle.layers]]\nthickness_m = 0.004\ndensity_kg_per_m3 = 2700\n"
                           "heat_capacity_j_per_kgk = 900\nconductivity_w_per_mk = 167\nnodes = 20\n"
                           "[[vehicle.layers]]\nthickness_m = 0.015\ndensity_kg_per_m3 = 1500\n"
                           "heat_capacity_j_per_kgk = 1494\nconductivity_w_per_mk = 1\nnodes = 60\n";
  // The vehicle keys follow [day]: move them under [vehicle].
  std::string file = text;
  // Copied before the erase below, which cuts the same part off the end. The layers go along,
  // since they too follow inner_diameter_m.
  const std::string vehicleKeys = file.substr(file.find("inner_diameter_m"));
  file.erase(file.find("inner_diameter_m"));
  // The 25 is the length of "arrival_pressure_mpa = 2" with its line end, so the keys land right
  // after that line, still under [vehicle]. The [[vehicle.layers]] tables come last in the moved
  // part and are closed by the [day] header that follows.
  file.insert(file.find("arrival_pressure_mpa = 2\n") + 25, vehicleKeys);
  const ResolvedStation station = resolvedText(
      directory, file, {"fill.protocol=table", "fill.protocol_table=" + directory.path("protocol.csv")});
  ASSERT_FALSE(station.refused()) << allProblems(station);
  Station filled;
  // The layers and the protocol table are not single parameter values, so they are checked on a
  // filled station and not in station.values.
  fillStation(station, filled);
  const StationParameters& p = filled.parameters;
  EXPECT_EQ(p.vehicleInnerDiameter, 0.358);
  EXPECT_EQ(p.vehicleInnerLength, 1.23);
  EXPECT_EQ(p.vehicleOuterHeatTransfer, 8.0);
  EXPECT_EQ(p.vehicleInletBore, 0.004);
  // The code of "woodfield"; the protocol below is likewise the code of "table". A change in the
  // order of the words would change these numbers.
  EXPECT_EQ(p.vehicleHeatTransfer, 1);
  EXPECT_EQ(p.fillProtocol, 1);
  ASSERT_EQ(filled.vehicleLayers.size(), 2u);
  EXPECT_EQ(filled.vehicleLayers[1].density, 1500.0);
  EXPECT_EQ(filled.vehicleLayers[1].nodes, 60);
  ASSERT_EQ(filled.protocolTable.size(), 2u);
  // 40 °C plus 273.15 is 313.15 K. The ramp next to it goes from 11.5 MPa per minute to 11.5e6 /
  // 60, about 191667 Pa per second. Both conversions can round, hence the tolerances.
  EXPECT_NEAR(filled.protocolTable[1].ambientTemperature, 313.15, 1e-12);
  EXPECT_NEAR(filled.protocolTable[1].rampRate, 11.5e6 / 60.0, 1e-9);
  EXPECT_EQ(filled.protocolTable[1].endPressure, 84e6);
  // A cylinder of 0.358 m by 1.23 m holds 0.124 m³, the 5 kg H70 tank's volume: no note. A shorter one
  // is noted; a table the fixed ramp does not read, too.
  EXPECT_TRUE(station.problems.empty()) << allProblems(station);
  // At 0.5 m the cylinder holds about 0.05 m³ instead of 0.124 m³. fill.protocol is not set this
  // time, so it falls back to the fixed ramp and the table is left without a use: two notes from
  // one station.
  const ResolvedStation noted =
      resolvedText(directory, file, {"vehicle.inner_length_m=0.5", "fill.protocol_table=protocol.csv"});
  EXPECT_FALSE(noted.refused()) << allProblems(noted);
  EXPECT_NE(allProblems(noted).find("note: vehicle.inner_length_m: the cylinder of 0.358 m by 0.5 m holds"),
            std::string::npos)
      << allProblems(noted);
  EXPECT_NE(allProblems(noted).find(
                "--set: note: fill.protocol_table: is not used: fill.protocol is \"fixed-ramp\""),
            std::string::npos)
      << allProblems(noted);
}

// The table's own line belongs to the message, while the problem's place stays the key in the
// station file that names the table, as that is where a reader starts looking.
TEST(StationFile, AProtocolTableNamesItsLineInTheKeysProblem) {
  const struct {
    const char* name;
    std::string table;
    std::string says;
  } cases[] = {
      {"repeated ambients", "ambient_c,ramp_mpa_per_min,end_pressure_mpa\n0,28.5,81\n0,20,81\n",
       "protocol.csv:3: the ambient temperature 0 °C is not above the 0 °C of the row before"},
      {"unsorted ambients", "ambient_c,ramp_mpa_per_min,end_pressure_mpa\n25,18.5,81\n0,28.5,81\n",
       "protocol.csv:3: the ambient temperature 0 °C is not above the 25 °C of the row before"},
      {"a ramp of nothing", "ambient_c,ramp_mpa_per_min,end_pressure_mpa\n0,0,81\n",
       "protocol.csv:2: the ramp rate is 0 MPa/min; it must be above 0 and at most 100 MPa/min"},
      {"an end pressure beyond the tables", "ambient_c,ramp_mpa_per_min,end_pressure_mpa\n0,20,120\n",
       "protocol.csv:2: the end pressure is 120 MPa; it must be above 0 MPa and at most 100 MPa"},
      {"other columns", "ambient,ramp,end\n0,20,81\n",
       "protocol.csv:1: the column titles must be ambient_c,ramp_mpa_per_min,end_pressure_mpa"},
      {"no rows", "ambient_c,ramp_mpa_per_min,end_pressure_mpa\n", "protocol.csv: holds no row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory directory;
    directory.write("protocol.csv", c.table);
    std::string text = kSmallStation;
    // Goes in front of a key of [fill], so both new keys belong to that section and the rest of it
    // stays intact.
    text.insert(text.find("bank_switch_margin_mpa"),
                "protocol = \"table\"\nprotocol_table = \"protocol.csv\"\n");
    const ResolvedStation station = resolvedText(directory, text);
    // One problem for a bad table: the first bad line ends the matter, and the station does not
    // also complain that it has no protocol.
    ASSERT_EQ(station.problems.size(), 1u) << allProblems(station);
    const std::string line = problemLine(station.problems[0]);
    const std::string lines = "\n" + text;
    const auto lineNumber =
        std::count(lines.begin(), lines.begin() + 1 + lines.find("\nprotocol_table"), '\n');
    // directory.path("") closes the expected text, so the message must go on with a path into the
    // scratch directory, which shows that the relative name was resolved from the station file.
    EXPECT_EQ(line.rfind(directory.path("station.toml") + ":" + std::to_string(lineNumber) +
                             ":18: fill.protocol_table: " + directory.path(""),
                         0),
              0u)
        << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
  }
}

TEST(StationFile, AllProblemsAreReportedInTheOrderOfTheFileThenTheSettings) {
  const testing::ScratchDirectory directory;
  std::string text = kSmallStation;
  // 15 is the length of "volume_m3 = 0.4", which occurs under [banks.mp] alone. The next line
  // relies on the dispensers' count being the first "count = 1" in the text.
  text.replace(text.find("volume_m3 = 0.4"), 15, "volume_m3 = -1");
  text.replace(text.find("count = 1"), 9, "count = true");
  // Lands in [day], the last section, so the unknown key is day.colour.
  text += "colour = \"red\"\n";
  // The settings bring a problem of banks.hp.count, which stands above the others in the file, and
  // of supply, its first key. They still come last, so the order is not that of the keys.
  const ResolvedStation station = resolvedText(directory, text, {"banks.hp.count=2.5", "supply=pipe"});
  std::vector<std::string> keys;
  for (const StationProblem& problem : station.problems) keys.push_back(problem.key);
  // Compares the whole list, so a missing, an additional or a swapped problem fails.
  EXPECT_EQ(keys, (std::vector<std::string>{"banks.mp.volume_m3", "dispensers.count", "day.colour",
                                            "banks.hp.count", "supply"}))
      << allProblems(station);
}

TEST(StationFile, OddButLegalStationsAreNotedAndNotRefused) {
  const testing::ScratchDirectory directory;
  // Each setting is valid by itself. It is the combination that is odd: MP banks at 95 MPa above
  // HP banks at 90 MPa, and hourly values beside a source that does not read them.
  const ResolvedStation station =
      resolvedText(directory, kSmallStation,
                   {"banks.mp.pressure_mpa=95", "demand.source=built-in",
                    "demand.hourly_kg=[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]"});
  EXPECT_FALSE(station.refused()) << allProblems(station);
  // The entire text is compared: these two notes in this order and nothing else.
  EXPECT_EQ(
      allProblems(station),
      "--set: note: banks.mp.pressure_mpa: is 95 MPa, above the 90 MPa of the HP banks: the MP class is at "
      "the higher pressure\n"
      "--set: note: demand.hourly_kg: is not used: demand.source is \"built-in\"\n");
}

TEST(StationFile, AFileThatCannotBeReadIsOneProblemNamingIt) {
  const testing::ScratchDirectory directory;
  // Opening a pipe for reading waits until someone writes to it. The file's kind must therefore be
  // checked before it is read, or this test would hang instead of failing.
  ASSERT_EQ(mkfifo(directory.path("pipe.toml").c_str(), 0600), 0);
  // One long comment line takes the file past 1 MiB. The text is otherwise the valid small
  // station, so its size is the sole reason to refuse it.
  const std::string large = directory.write("large.toml", kSmallStation + std::string(kMebibyte, '#'));
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {directory.path("none.toml"), "No such file or directory"},
      {directory.root.string(), "Is a directory"},
      {directory.path("pipe.toml"), "it is a named pipe, not a regular file"},
      {"/dev/zero", "it is a device, not a regular file"},
      {large, "it holds more than 1 MiB, the most a station file may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // /dev/zero has no end, so a reader that went on until the end of the file would not return
    // from this call.
    const ResolvedStation station = resolveStationFile(c.file, {});
    ASSERT_EQ(station.problems.size(), 1u);
    // No line or column follows the file name, because nothing in the file was read.
    EXPECT_EQ(problemLine(station.problems[0]), c.file + ": cannot read the station file: " + c.reason);
  }
}

TEST(StationFile, AnUnknownKeyIsShownEscapedAndAVeryLongOneShortAndWithoutAHint) {
  const testing::ScratchDirectory directory;
  // "count" plus 300 letters is 305 bytes; under [banks.hp] the prefix "banks.hp." makes it 314.
  // Its start resembles a real key, so the absence of a hint comes from the length.
  const std::string longKey = "count" + std::string(300, 'x');
  std::string text = kSmallStation;
  text.replace(text.find("count = 2\nvolume_m3 = 0.25"), 0, "\"cou\\nnt\" = 2\n" + longKey + " = 2\n");
  const ResolvedStation station = resolvedText(directory, text, {longKey + "=1"});
  // A long key is cut to its first 64 characters: 14 of "banks.hp.count" and 50 x here, and 5 of
  // "count" and 59 x for the setting.
  const std::string shownLong = "banks.hp.count" + std::string(50, 'x') + "... (314 bytes): unknown key";
  EXPECT_EQ(allProblems(station), directory.path("station.toml") +
                                      ":4:1: banks.hp.cou\\nnt: unknown key; did you mean banks.hp.count?\n" +
                                      directory.path("station.toml") + ":5:1: " + shownLong + "\n" +
                                      "--set: count" + std::string(59, 'x') +
                                      "... (305 bytes): unknown key\n");
}

// A profile of lines that are not hour,kg (another separator, say) is not taken for a day without
// demand; lines skipped beside used ones are noted.
TEST(StationFile, AProfileThatGivesNoDemandIsRefusedAndOneWithSkippedLinesIsNoted) {
  const struct {
    const char* name;
    std::string profile;
    Severity severity;
    std::string says;  // after "demand.file: "
  } cases[] = {
      {"semicolons", "hour;kg\n0;5\n1;7\n", Severity::error,
       "$ gives no demand: its lines 2 and 3 are not hour,kg with an hour from 0 to 23; a line such as "
       "7,12.5 "
       "gives 12.5 kg in hour 7"},
      {"one line skipped", "hour,kg\n0,5\n24,7\n", Severity::note,
       "$ line 3 is not hour,kg with an hour from 0 to 23 (skipped)"},
      {"a demand that is not a number", "0,5\n1,nan\n", Severity::error,
       "$ line 2: the demand of hour 1 is nan kg; it must be a finite number of at least 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory directory;
    const std::string profile = directory.write("demand.csv", c.profile);
    std::string text = kSmallStation;
    text.replace(text.find("[day]"), 5, "[demand]\nfile = \"demand.csv\"\n[day]");
    const ResolvedStation station = resolvedText(directory, text);
    ASSERT_EQ(station.problems.size(), 1u) << allProblems(station);
    EXPECT_EQ(station.problems[0].severity, c.severity);
    std::string says = c.says;
    // Puts the profile's full path in place of the one "$"; each case has it, so the result of
    // find is not checked.
    says.replace(says.find('$'), 1, profile);
    // Key and message are compared in full, with the severity and the number of problems checked
    // before.
    EXPECT_EQ(station.problems[0].key + ": " + station.problems[0].message, "demand.file: " + says);
    if (c.severity == Severity::note) {
      // The line that could be read is still in force beside the skipped one.
      EXPECT_EQ(station.demand[0], 5);
    }
  }
}

// A weather file that cannot give every hour of the run is refused in one line naming its line; a
// profile by day that gives no demand, or one a daily demand would scale, too.
TEST(StationFile, AWeatherFileOrAProfileByDayThatCannotServeTheRunIsRefusedAtItsLine) {
  std::string twoDays = "hour,ambient_c\n";
  // Hours 0 to 47, one line each: a correct file that is too short for the three days its case
  // asks for.
  for (int h = 0; h < 2 * kHoursPerDay; ++h) twoDays += std::to_string(h) + ",12\n";
  const struct {
    const char* name;
    std::string file;  // weather.csv, or demand.csv when the settings name it
    std::vector<std::string> settings;
    std::string says;  // the message, $ the file
  } cases[] = {
      {"a missing hour",
       "hour,ambient_c\n0,15\n1,16\n3,17\n",
       {},
       "$ line 4: hour 2 is missing: the hours count from 0 at the run's start, one line each, in order"},
      {"hours missing", "0,15\n4,16\n", {}, "$ line 2: hour 1 to 3 are missing"},
      {"a repeated hour", "0,15\n1,16\n\n1,17\n", {}, "$ line 4: hour 1 is repeated"},
      {"an hour that is not whole",
       "0,15\n1.5,16\n",
       {},
       "$ line 2: the hour 1.5 is not a whole number of hours from the run's start"},
      {"a temperature that is not a number",
       "0,15\n1,nan\n",
       {},
       "$ line 2: the ambient temperature of hour 1 is nan °C; it must be a finite number from -60 to 60 °C"},
      {"a temperature below -60 °C", "0,-61\n", {}, "$ line 1: the ambient temperature of hour 0 is -61 °C"},
      {"a line that is no hour", "hour,ambient_c\n0,15\nnoon,30\n", {}, "$ line 3: is not hour,ambient_c"},
      {"no hour at all", "hour,ambient_c\n", {}, "$ gives no hour"},
      {"fewer hours than the run",
       twoDays,
       {"day.days=3"},
       "$ gives 48 hours; a run of 3 days needs 72 (hours 0 to 71 from its start)"},
      {"a day profile that gives no line",
       "day,hour,kg\n",
       {"demand.source=\"profile\"", "demand.file=demand.csv"},
       "$ gives no demand: it has no line"},
      {"a day profile of a day beyond a year",
       "Day, Hour, kg\n367,1,5\n",
       {"demand.source=\"profile\"", "demand.file=demand.csv"},
       "$ gives no demand: its line 2 is not day,hour,kg with a day from 1 to 366 and an hour from 0 to 23"},
      {"a day profile scaled to a daily demand",
       "day,hour,kg\n1,5,10\n2,5,12\n",
       {"demand.source=\"profile\"", "demand.file=demand.csv", "demand.daily_kg=100"},
       "scales one day's demand, but the profile gives each day its own (day,hour,kg): scale it with "
       "demand.scale or demand.daily_scale"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory directory;
    // Judged by the last setting of the case, so the order in `settings` matters: {"day.days=3"}
    // makes a weather case, and a profile case has to end with a demand key.
    const bool profile = !c.settings.empty() && c.settings.back().find("demand") != std::string::npos;
    const std::string file = directory.write(profile ? "demand.csv" : "weather.csv", c.file);
    std::vector<std::string> settings = c.settings;
    // The cases cannot know the scratch directory when the table is built, so the bare name is a
    // mark that is swapped for the full path here. The match is on the whole setting, so it must
    // be spelt exactly so.
    for (std::string& setting : settings)
      if (setting == "demand.file=demand.csv") setting = "demand.file=" + file;
    if (!profile) settings.push_back("day.weather_file=" + file);
    std::string text = kSmallStation;
    // Removes the 14 characters of "ambient_c = 20" and leaves an empty line under [day].
    if (!profile) text.erase(text.find("ambient_c = 20"), 14);  // the weather file gives it
    const ResolvedStation station = resolvedText(directory, text, settings);
    ASSERT_TRUE(station.refused());
    std::string says = c.says;
    // The last case has no "$": its problem is the daily demand and not a line of the file.
    if (const std::size_t dollar = says.find('$'); dollar != std::string::npos) says.replace(dollar, 1, file);
    int errors = 0;
    for (const StationProblem& problem : station.problems) {
      // Notes are passed over here, so the count below is of errors alone.
      if (problem.severity != Severity::error) continue;
      ++errors;
      // The file was named by a setting, so that is the place; the line in the file stands in the
      // message.
      EXPECT_EQ(problem.place, "--set");
      EXPECT_NE(problem.message.find(says), std::string::npos) << problemLine(problem);
    }
    // One bad line must not bring a row of errors, such as one for each hour after a gap.
    EXPECT_EQ(errors, 1) << allProblems(station);
  }
}

// Each day of a run takes its demand from a profile by day (repeated from its first day when the run
// is longer) or the one day's, times demand.scale and the day's factor (repeated likewise); the ambient
// of the hours is day.ambient_c's 24 values or the weather file's, in kelvin.
TEST(StationFile, EachDayOfARunTakesItsDemandAndEveryHourItsAmbient) {
  const testing::ScratchDirectory directory;
  directory.write("days.csv", "day,hour,kg\n1,5,10\n2,5,20\n3,6,30\n");
  directory.write("one.csv", "hour,kg\n5,10\n");
  std::string weather;
  // A temperature of h % 7 does not repeat with the day, since 24 is no multiple of 7; taking an
  // hour from the wrong day would show.
  for (int h = 0; h < 3 * kHoursPerDay; ++h)
    weather += std::to_string(h) + "," + std::to_string(h % 7) + "\n";
  directory.write("weather.csv", weather);
  const auto hourFive = [](double kg) {
    HourlyDemand demand{};
    demand[5] = kg;
    return demand;
  };
  HourlyDemand sixThirty{};
  sixThirty[6] = 30;
  const struct {
    const char* name;
    std::vector<std::string> settings;
    // The run has 5 days. Factors of 1 and 2 give 10, 20, 10, 20, 10 kg; a profile of three days
    // goes on with its first day on day 4. The third profile day uses hour 6 instead of 5, so its
    // place in the row is easy to tell.
    std::vector<HourlyDemand> days;  // empty: every day the station's demand
    // demand.scale is already in it and daily_scale is not: scale = 0.5 gives 5, while daily_scale
    // = [2] leaves it at 10 though the first day of the plan has 20.
    double firstDay;                 // kg in hour 5 of the station's demand: its first day before its factor
  } cases[] = {
      {"one profile day, no factors", {"demand.file=\"one.csv\""}, {}, 10},
      {"factors repeated over the days",
       {"demand.file=\"one.csv\"", "demand.daily_scale=[1, 2]"},
       {hourFive(10), hourFive(20), hourFive(10), hourFive(20), hourFive(10)},
       10},
      {"a profile by day, repeated, scaled",
       {"demand.file=\"days.csv\"", "demand.scale=0.5"},
       {hourFive(5), hourFive(10),
        [&] {
          // A copy, so that sixThirty stays as it is for the next case; 30 kg times the scale of
          // 0.5 is 15.
          HourlyDemand half = sixThirty;
          half[6] = 15;
          return half;
        }(),
        hourFive(5), hourFive(10)},
       5},
      {"a profile by day and factors",
       {"demand.file=\"days.csv\"", "demand.daily_scale=[2]"},
       {hourFive(20), hourFive(40),
        [&] {
          HourlyDemand twice = sixThirty;
          twice[6] = 60;
          return twice;
        }(),
        hourFive(20), hourFive(40)},
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = kSmallStation + "[demand]\nsource = \"profile\"\n";
    std::vector<std::string> settings = c.settings;
    // Swaps the quoted name for a full path. "demand.file=" has 12 characters and the quote is the
    // 13th, so the name starts at index 13 and is 14 shorter than the setting: for one.csv, 21 -
    // 14 = 7 characters.
    for (std::string& setting : settings)
      if (setting.rfind("demand.file=", 0) == 0)
        setting = "demand.file=" + directory.path(setting.substr(13, setting.size() - 14));
    settings.push_back("day.days=5");
    const ResolvedStation station = resolvedText(directory, text, settings);
    ASSERT_FALSE(station.refused()) << allProblems(station);
    // An empty list says that all days share station.demand, which is how a run without factors or
    // a profile by day must come out, even with 5 days.
    EXPECT_EQ(station.plan.dayDemands, c.days);
    EXPECT_EQ(station.demand, hourFive(c.firstDay));
    // With a single ambient for the station the plan holds no hourly values.
    EXPECT_TRUE(station.plan.ambient.empty());
  }

  std::string text = kSmallStation;
  text.erase(text.find("ambient_c = 20"), 14);
  const ResolvedStation weathered =
      resolvedText(directory, text, {"day.weather_file=" + directory.path("weather.csv"), "day.days=3"});
  ASSERT_FALSE(weathered.refused()) << allProblems(weathered);
  ASSERT_EQ(weathered.plan.ambient.size(), 72u);
  // The weather file's values run on through the whole run. The flag is true when 24 values repeat
  // each day, as in the last part of this test.
  EXPECT_FALSE(weathered.plan.ambientEachDay);
  // 50 % 7 is 1, so hour 50 is at 274.15 K.
  EXPECT_EQ(weathered.plan.ambient[50], 273.15 + 50 % 7);
  // The single ambient value equals that of hour 0 in the file, 0 °C; with the hourly values below
  // it is their first, -10 °C.
  EXPECT_EQ(weathered.values.values[parameterOfKey("day.ambient_c").position], 0.0);
  // Hours 0 to 71 exist. Asking for hour 72, at the very end of the run, must give the last value
  // and not read past the end.
  EXPECT_EQ(ambientOfHour(weathered.plan, 0.0, 72), weathered.plan.ambient[71]) << "the run's last steps";

  std::string hourly = "day.ambient_c=[";
  // Hour h gets h - 10 °C, from -10 to 13. The closing bracket is added where the setting is
  // passed.
  for (int h = 0; h < kHoursPerDay; ++h) hourly += (h > 0 ? ", " : "") + std::to_string(h - 10);
  const ResolvedStation each = resolvedText(directory, kSmallStation, {hourly + "]", "day.days=2"});
  ASSERT_FALSE(each.refused()) << allProblems(each);
  EXPECT_TRUE(each.plan.ambientEachDay);
  EXPECT_EQ(each.values.values[parameterOfKey("day.ambient_c").position], -10.0);
  // Hour 37 of the run is hour 13 of the second day: 13 - 10 = 3 °C, or 276.15 K.
  EXPECT_EQ(ambientOfHour(each.plan, 0.0, 24 + 13), 273.15 + 3);
}

// ---------------------------------------------------------------------------------------------------
// Writing

TEST(StationFileWriter, NumbersReadBackAsTheSameDouble) {
  // The list has the values on which number texts tend to go wrong: the smallest positive double,
  // whole numbers too large for a 64-bit integer (9.5e18, 1e20) or with more digits than a double
  // keeps, the negative zero, a third, the largest double and both infinities.
  const double numbers[] = {0.1,
                            0.25,
                            -40.0,
                            1e-7,
                            5e-324,
                            1e20,
                            123456789012345678.0,
                            9.5e18,
                            -0.0,
                            1.0 / 3,
                            300,
                            2e15,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  // Serves here as a plain number with a fraction and a sign. Whether the station would be refused
  // for such a temperature is not checked; the value must be read all the same.
  const ParameterInfo& number = *findParameter("fill.precool_c");
  for (const double value : numbers) {
    SCOPED_TRACE(numberText(value));
    const testing::ScratchDirectory directory;
    const ResolvedStation station =
        resolvedText(directory, kSmallStation, {"fill.precool_c=" + numberText(value)});
    EXPECT_EQ(bitsOf(station.values.values[number.position]), bitsOf(value));
  }
  // Checked as text alone: the loop above compares bits, and NaN has many bit patterns.
  EXPECT_EQ(numberText(std::nan("")), "nan");
}

TEST(StationFileWriter, RefusesValuesTheFileCannotExpress) {
  // A value close to a legal one is not rounded to it: 0.9999999 is no flag. 1e300 is a whole
  // number as a double and is still refused, so being whole is not enough; it also has to be
  // within what the file can hold.
  const struct {
    const char* key;
    double value;
    const char* says;
  } cases[] = {
      {"banks.hp.dispensing", 2, "a flag is 0 (false) or 1 (true)"},
      {"banks.hp.dispensing", 0.9999999, "a flag is 0"},
      {"supply", 7, "a code that names nothing"},
      {"vehicle.tank_class", 0, "the codes are 1 (\"H70\"), 2 (\"H50\"), 3 (\"H35\")"},
      {"form", 1.5, "a code that names nothing"},
      {"banks.hp.count", 2.5, "takes a whole number"},
      {"swap.duration_s", 1e300, "takes a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + numberText(c.value));
    std::string problem;
    // valueText reports failure by returning nothing and fills `problem` with the reason;
    // stationFileText below must turn the same failure into a problem of its own.
    EXPECT_FALSE(valueText(*findParameter(c.key), c.value, &problem).has_value());
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    ParameterValues values = testing::exampleValues("bank-only");
    // The rest of the example is valid, so the one changed value accounts for the single problem
    // expected below.
    values.values[findParameter(c.key)->position] = c.value;
    const StationFileText text = stationFileText(values, "", "test");
    // One bad value leaves no text at all, so an incomplete station file cannot be written out.
    EXPECT_EQ(text.text, "");
    ASSERT_EQ(text.problems.size(), 1u);
    // The number in the message is the parameter's position, the index used for the values.
    EXPECT_EQ(text.problems[0].rfind(
                  "parameter " + std::to_string(findParameter(c.key)->position) + " (" + c.key + ") is ", 0),
              0u)
        << text.problems[0];
  }
}

TEST(StationFileWriter, EveryKeyIsInASectionOfTheFile) {
  // The writer goes through the parameters in this order, so a position missing from it would be a
  // key that is silently not written.
  std::vector<int> positions = positionsInSectionOrder();
  std::sort(positions.begin(), positions.end());
  std::vector<int> all(kParameterTableSize);
  for (int i = 0; i < kParameterTableSize; ++i) all[i] = i;
  // After sorting, the list must be 0, 1, 2 and so on without a gap. A position that is listed
  // twice or left out shifts the rest, and the comparison fails.
  EXPECT_EQ(positions, all);
}

// A converted example reads back as the same 67 values and demand file, without a problem.
TEST(StationFileWriter, AConvertedStationReadsBackAsTheSameValues) {
  for (const char* example :
       {"bank-only", "gh2-delivery", "lh2-pump", "trailer-swap", "pipeline", "onsite-production",
        "booster-compressor", "booster-lh2-pump", "trailer-groups", "booster-trailer-groups"}) {
    SCOPED_TRACE(example);
    const testing::ScratchDirectory directory;
    const ParameterValues values = testing::exampleValues(example);
    // The code 1 of demand.source is the profile, which needs a file; the other examples get an
    // empty name.
    const bool profile = values.values[findParameter("demand.source")->position] == 1;
    // Must exist before the converted text is resolved, since the writer puts in the name and
    // reading the station opens the file.
    if (profile) directory.write("demand.csv", "hour,kg\n5,40\n");
    const StationFileText converted = stationFileText(values, profile ? "demand.csv" : "", "test");
    ASSERT_TRUE(converted.problems.empty()) << converted.problems[0];
    const ResolvedStation station = resolvedText(directory, converted.text);
    // Not even a note is allowed: the writer must not put in a key that the reader then calls
    // unused.
    ASSERT_TRUE(station.problems.empty()) << allProblems(station);
    // Runs to kParameterCount and not to kParameterTableSize: the table goes on with keys that
    // only a station file has, and a parameter file gives no value for those.
    for (int p = 0; p < kParameterCount; ++p) {
      EXPECT_EQ(bitsOf(station.values.values[p]), bitsOf(values.values[p])) << kParameterTable[p].key;
      // Each value must come from the file, including those equal to their default. A default that
      // changes later then leaves converted stations as they were.
      EXPECT_EQ(station.sources[p].origin, ValueOrigin::file) << kParameterTable[p].key;
    }
    if (profile) {
      EXPECT_EQ(station.demandFile, directory.path("demand.csv"));
      EXPECT_EQ(station.demand[5], 40);
    }
  }
}

}  // namespace
}  // namespace h2station
