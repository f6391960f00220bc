// The result files: their columns, the event details, the summary's keys and its text, escaping and
// numbers that are not finite.
#include "io/result_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "observers/verdict.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// The writers take a FILE pointer, so the text goes through a temporary file and is read back
// whole. The handle closes the file when it goes out of scope, and a file from tmpfile is deleted
// at that moment.
std::string fillsText(const DayResults& results) {
  const testing::TestFile file(std::tmpfile(), &std::fclose);
  writeFillsCsv(file.get(), results);
  return testing::writtenText(file.get());
}

// One connected fill that stalled below the target, and one vehicle that was never connected.
DayResults twoVehicles() {
  // Values are in SI units, chosen so that the output shows each conversion: 60.5e6 Pa must read
  // 60.500 MPa, and 363.15 K must read 90.000 °C. The start of 64800 s is 18 · 3600, the record's
  // hour. The waiting vehicle keeps the defaults for its fill number, times and peaks, which the
  // CSV must show as empty fields and not as zeros. Its final values equal the initial ones, as it
  // got no gas.
  DayResults results;
  FillRecord stalled;
  stalled.fill = 7;
  stalled.hour = 18;
  stalled.position = 2;
  stalled.startTime = 64800.0;
  stalled.endTime = 64990.0;
  stalled.mass = 1.25;
  stalled.initialPressure = 2e6;
  stalled.finalPressure = 60.5e6;
  stalled.initialSoc = 4.0;
  stalled.finalSoc = 70.0;
  stalled.peakGasTemperature = 273.15 + 90.0;
  stalled.peakPressure = 61e6;
  stalled.endReason = FillEndReason::stalled;
  stalled.neededMass = 4.5;
  stalled.overTemperature = true;
  FillRecord waiting;
  waiting.hour = 18;
  waiting.position = 3;
  waiting.initialPressure = 2e6;
  waiting.finalPressure = 2e6;
  waiting.initialSoc = 4.0;
  waiting.finalSoc = 4.0;
  waiting.endReason = FillEndReason::notConnected;
  waiting.neededMass = 4.5;
  results.fills = {stalled, waiting};
  return results;
}

TEST(FillsFile, OneRowPerVehicleWithTheColumnsInOrder) {
  // The whole text is compared, so a change in a column's name, place or decimals fails here. The
  // duration is derived, 64990 - 64800 = 190 s. In the second row the fill number, times and peaks
  // are empty, while the mass is a written 0.000000: that no gas was given is known, but a start
  // that did not happen has no time.
  EXPECT_EQ(fillsText(twoVehicles()),
            "fill,hour,position,start_s,end_s,duration_s,mass_kg,initial_pressure_mpa,final_pressure_mpa,"
            "initial_soc_percent,final_soc_percent,peak_gas_temperature_c,peak_pressure_mpa,reached_target,"
            "end_reason,needed_kg,over_temperature,over_pressure\n"
            "7,18,2,64800,64990,190,1.250000,2.000,60.500,4.000,70.000,90.000,61.000,false,stalled,4.500000,"
            "true,false\n"
            ",18,3,,,,0.000000,2.000,2.000,4.000,4.000,,,false,not-connected,4.500000,false,false\n");
}

TEST(EventsFile, DetailsNameTheEquipmentAndTheBanks) {
  struct Case {
    EventRecord event;
    std::string detail;
  };
  // Builds an event from its kind and two bank names. A bank name is a class and a number, with
  // class 1 for HP, 2 for MP and 3 for LP, so {2, 1} reads MP1. An empty {} names no bank: as the
  // target of a compressor or pump it reads vehicle, and as the source of a feed it is left out.
  auto event = [](EventKind kind, BankName from, BankName to) {
    EventRecord e;
    e.kind = kind;
    e.from = from;
    e.to = to;
    return e;
  };
  EventRecord swap;
  swap.kind = EventKind::swapComplete;
  swap.number = 2;
  swap.swapClass = 3;
  // One bit for each bank, the lowest for bank 1: 0b101 has bits 0 and 2 set, which with class 3
  // reads LP1 LP3. The count below is a separate field and here agrees with the two set bits.
  swap.swappedBanks = 0b101;
  swap.swappedBankCount = 2;
  swap.removedMass = 3.5;
  EventRecord group = swap;
  group.kind = EventKind::swapStart;
  group.trailerGroup = 1;
  EventRecord delivery;
  delivery.kind = EventKind::gh2DeliveryEnd;
  delivery.number = 4;
  delivery.atDayEnd = true;
  EventRecord switching = event(EventKind::pipelineFeedStop, {}, {3, 2});
  switching.changes = 5;
  // An HP compressor that draws from an LP bank is called HP booster: source {3, 4} gives that
  // name, source {2, 1} does not. A swap's start leaves out the 3.5 kg it copied from the finished
  // swap. The events are copied into the table, so what is set on swap afterwards does not reach
  // it.
  const std::vector<Case> cases = {
      {event(EventKind::hpCompressorStart, {2, 1}, {1, 2}), "HP compressor MP1->HP2"},
      {event(EventKind::hpCompressorStop, {3, 4}, {}), "HP booster LP4->vehicle"},
      {event(EventKind::mpCompressorStart, {3, 5}, {2, 3}), "MP compressor LP5->MP3"},
      {event(EventKind::pipelineFeedStart, {}, {3, 2}), "pipeline LP2"},
      {event(EventKind::productionFeedStart, {}, {1, 1}), "production HP1"},
      {event(EventKind::lh2PumpStart, {}, {}), "LH2 pump vehicle"},
      {switching, "pipeline LP2 after 5 changes"},
      {swap, "swap 2 LP1 LP3 removed 3.500000 kg"},
      {group, "swap 2 trailer 1 LP1 LP3"},
      {delivery, "trailer 4 at day end"},
  };
  for (const Case& c : cases) EXPECT_EQ(eventDetail(c.event), c.detail);

  DayResults results;
  swap.time = 900.0;
  // The event's own mass fills the last column, while the 3.5 kg removed stays in the detail; two
  // different numbers show that they are not mixed up.
  swap.mass = 23.25;
  results.events = {swap};
  const testing::TestFile file(std::tmpfile(), &std::fclose);
  writeEventsCsv(file.get(), results);
  EXPECT_EQ(testing::writtenText(file.get()),
            "time_s,kind,detail,mass_kg\n900,swap-complete,swap 2 LP1 LP3 removed 3.500000 kg,23.250000\n");
}

TEST(SummaryJson, HoldsEveryDocumentedKey) {
  DayResults results = twoVehicles();
  results.summary.overTemperatureFills = {7};
  const std::string json = summaryJson(results);
  // The search is for the key with its colon anywhere in the text, so it tells neither where a key
  // stands nor how often. A name that several objects share, such as fill or hour, passes on its
  // first place. The checks after the loop and the next test pin down some places and values.
  for (const char* key : {"schema_version",
                          "verdict",
                          "passed",
                          "reasons",
                          "vehicles_to_target_percent",
                          "dispensers",
                          "target_soc_percent",
                          "demand_kg",
                          "needed_kg",
                          "dispensed_kg",
                          "served_percent",
                          "vehicles_scheduled",
                          "vehicles_served_to_target",
                          "vehicles_below_target",
                          "vehicles_without_gas",
                          "fills",
                          "fill_duration_s",
                          "min",
                          "median",
                          "max",
                          "peak_gas_temperature_c",
                          "peak_vehicle_pressure_mpa",
                          "hours",
                          "hour",
                          "vehicles",
                          "served_to_target",
                          "below_target",
                          "without_gas",
                          "safety",
                          "gas_temperature_limit_c",
                          "tank_class",
                          "pressure_limit_mpa",
                          "over_temperature_fills",
                          "over_pressure_fills",
                          "below_target_fills",
                          "unserved_vehicles",
                          "position",
                          "fill",
                          "end_reason",
                          "lowest_bank_pressure_mpa",
                          "HP",
                          "MP",
                          "LP",
                          "supply",
                          "mode",
                          "gh2_delivered_kg",
                          "gh2_deliveries",
                          "gh2_delivery_limit",
                          "gh2_delivery_limit_reached",
                          "lh2_delivered_kg",
                          "lh2_deliveries",
                          "lh2_pumped_kg",
                          "pipeline_kg",
                          "produced_kg",
                          "swapped_in_kg",
                          "swapped_out_kg",
                          "swaps_started",
                          "swaps_completed",
                          "swap_limit",
                          "swap_limit_reached",
                          "compressors",
                          "hp",
                          "mp",
                          "running_hours",
                          "starts",
                          "pair_changes",
                          "moved_kg",
                          "hp_is_booster",
                          "storage_start_kg",
                          "storage_end_kg",
                          "balance_error_kg",
                          "events_recorded",
                          "events_not_recorded",
                          "wall_time_s"})
    EXPECT_NE(json.find(std::string("\"").append(key).append("\": ")), std::string::npos) << key;
  EXPECT_NE(json.find("\"over_temperature_fills\": [7]"), std::string::npos);
  EXPECT_NE(json.find("{\"hour\": 18, \"position\": 3, \"fill\": null, \"end_reason\": \"not-connected\"}"),
            std::string::npos);
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.substr(json.size() - 2), "}\n");
}

TEST(SummaryJson, BeginsWithItsSchemaVersionAndTheVerdict) {
  DayResults results;
  DaySummary& s = results.summary;
  // 84 of 96 vehicles are 87.5 %, below the 100 % asked for, and the 459 s set below are above 300
  // s: two reasons, in this order. The peak of 300 K, about 27 °C, is low enough for temperature
  // to give no third one.
  s.vehiclesScheduled = 96;
  s.servedToTarget = 84;
  s.belowTarget = 12;
  s.fills = 96;
  s.fillDurationP95 = 459.0;
  s.peakGasTemperature = 300.0;
  s.lowestGasTemperature = 290.0;
  // The limits come from a station with default parameters, so a change of those defaults changes
  // the 100 and 300 expected below. The second argument is the storage tolerance in kg.
  s.thresholds = verdictThresholds(StationParameters{}, 0.5);
  const std::string json = summaryJson(results);
  // With position 0, rfind can match at the very start alone, so the comparison with 0 tests that
  // the text begins with this and not merely contains it. A criterion without a limit, here
  // vehicles_turned_away, is written as null.
  EXPECT_EQ(json.rfind(
                "{\n"
                "  \"schema_version\": 3,\n"
                "  \"verdict\": {\n"
                "    \"passed\": false,\n"
                "    \"reasons\": [\n"
                "      {\"criterion\": \"vehicles_to_target_percent\", \"threshold\": 100, \"figure\": 87.5, "
                "\"text\": \"vehicles to target 87.5 % below 100.0 %\"},\n"
                "      {\"criterion\": \"fill_time_p95_s\", \"threshold\": 300, \"figure\": 459, "
                "\"text\": \"fill time p95 459 s above 300 s\"}\n"
                "    ],\n"
                "    \"thresholds\": {\n"
                "      \"vehicles_to_target_percent\": 100,\n"
                "      \"vehicles_turned_away\": null,\n",
                0),
            0u)
      << json;
  EXPECT_NE(json.find("\"storage\": {\n    \"start_kg\": 0,\n    \"end_kg\": 0,\n    \"change_kg\": 0,\n"),
            std::string::npos)
      << json;
  // s refers to the summary inside results, so the same results now describe a day on which all 96
  // vehicles reach the target and 250 s is within the 300 s. The reasons then shrink to [] on one
  // line.
  s.servedToTarget = 96;
  s.belowTarget = 0;
  s.fillDurationP95 = 250.0;
  EXPECT_NE(summaryJson(results).find("  \"verdict\": {\n    \"passed\": true,\n    \"reasons\": [],\n"),
            std::string::npos)
      << summaryJson(results);
}

TEST(SummaryJson, EscapesTextAndWritesNullForNumbersThatAreNotFinite) {
  DayResults results;
  results.summary.tankClass = "a\"b\\c\nd\x01";
  // JSON has no literal for NaN or infinity, so printing them as numbers would make the file
  // unreadable to a strict parser; null keeps the key in place.
  results.summary.wallTime = std::nan("");
  results.summary.balanceError = INFINITY;
  results.summary.demand = 0.1;
  const std::string json = summaryJson(results);
  EXPECT_NE(json.find("\"tank_class\": \"a\\\"b\\\\c\\nd\\u0001\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"wall_time_s\": null"), std::string::npos);
  EXPECT_NE(json.find("\"balance_error_kg\": null"), std::string::npos);
  EXPECT_NE(json.find("\"demand_kg\": 0.1,"), std::string::npos) << "the shortest text that reads back";
  EXPECT_NE(json.find("\"peak_gas_temperature_c\": null"), std::string::npos) << "no fill, no peak";
}

TEST(SummaryTable, NamesTheFlaggedFillsAndTheHoursWithoutGas) {
  DayResults results;
  DaySummary& s = results.summary;
  s.dispensers = 2;
  s.vehiclesScheduled = 10;
  s.servedToTarget = 6;
  s.belowTarget = 2;
  s.withoutGas = 2;
  s.hours[20].withoutGas = 2;
  s.fills = 4;
  // Lists and counts are set independently, and the table prints both as given: it says 2 below
  // target although one fill is listed.
  s.overTemperatureFills = {3, 4};
  s.belowTargetFills = {4};
  s.tankClass = "H35";
  s.pressureLimit = 43.75e6;
  // 90 °C is above the limit of 85 °C, which makes it the second reason of the verdict after 6 of
  // 10 vehicles, 60 %.
  s.peakGasTemperature = 273.15 + 90.0;
  s.lowestGasTemperature = 273.15 + 20.0;
  s.storageTolerance = 0.5;
  s.lastDayHeld = true;
  s.thresholds = verdictThresholds(StationParameters{}, s.storageTolerance);
  const std::string table = formatSummaryTable(results);
  // The first text spans four lines and so fixes their order: verdict, start, storage, day
  // summary. The others may stand anywhere, but their line end is part of the search, so nothing
  // may follow the last fill number.
  for (const char* line :
       {"Verdict: failed: vehicles to target 60.0 % below 100.0 %, peak gas temperature 90.0 C above 85.0 C\n"
        "Start: full banks (day.start = \"full\")\nStorage: 0.00 -> 0.00 kg (+0.00 kg), held within 0.50 kg\n"
        "Day summary (2 dispensers; masses and vehicles count all)\n",
        "  vehicles                 10 scheduled: 6 to target, 2 below target, 2 without gas\n",
        "  without gas, by hour     20 h: 2\n", "  over 85 C                fills 3 4\n",
        "  over pressure limit      (H35, 43.75 MPa) none\n", "  below target SOC         fills 4\n"})
    EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
  // A long list names its first twelve fills and counts the rest.
  s.belowTargetFills.clear();
  // 54 fills less the 12 named leave 42 to be counted. The list is cleared first, or the earlier
  // fill 4 would head it.
  for (int fill = 1; fill <= 54; ++fill) s.belowTargetFills.push_back(fill);
  EXPECT_NE(formatSummaryTable(results).find(
                "  below target SOC         fills 1 2 3 4 5 6 7 8 9 10 11 12 and 42 more\n"),
            std::string::npos);
}

TEST(SummaryTable, BeginsWithTheVerdict) {
  DayResults results;
  results.summary.vehiclesScheduled = 3;
  results.summary.servedToTarget = 3;
  results.summary.storageTolerance = 0.5;
  results.summary.thresholds = verdictThresholds(StationParameters{}, 0.5);
  EXPECT_EQ(formatSummaryTable(results).rfind("Verdict: passed\nStart: ", 0), 0u);
  results.summary.servedToTarget = 2;
  results.summary.withoutGas = 1;
  EXPECT_EQ(
      formatSummaryTable(results).rfind("Verdict: failed: vehicles to target 66.7 % below 100.0 %\n", 0), 0u);
  // A day whose storage fell beyond its tolerance names the fall, for one day as for many.
  results.summary.servedToTarget = 3;
  results.summary.withoutGas = 0;
  // The fall is 112.9 - 80.5 = 32.4 kg against a tolerance of 0.5 kg. All three vehicles reach
  // their target again, so the storage alone fails the day, and the 100.0 % of vehicles appears in
  // brackets, not as a reason. The last day's change and the trend are set by hand because the
  // table takes them from the summary.
  results.summary.storageStart = 112.9;
  results.summary.storageEnd = 80.5;
  results.summary.lastDayStorageChange = 80.5 - 112.9;
  results.summary.storageTrend = results.summary.lastDayStorageChange;  // of one day, its change
  results.summary.start = {true, 3, true, 32.4};  // a full start's one day falls from full by design
  const std::string table = formatSummaryTable(results);
  EXPECT_EQ(table.rfind("Verdict: failed: storage fell 32.40 kg a day, beyond 0.50 kg (100.0 % of vehicles "
                        "to target)\nStart: periodic, steady after 3 runs (4 days run)\n"
                        "Storage: 112.90 -> 80.50 kg (-32.40 kg), did not hold within 0.50 kg\n",
                        0),
            0u)
      << table;
}

TEST(SummaryTable, GivesADailyLimitAsOneDaysOverSeveralDays) {
  DayResults results;
  DaySummary& s = results.summary;
  s.supplyMode = SupplyMode::gh2Delivery;
  s.gh2Delivered = 500.0;
  s.gh2Deliveries = 6;
  s.gh2DeliveryLimit = 6;
  s.gh2DeliveryLimitReached = true;
  EXPECT_NE(formatSummaryTable(results).find("GH2 500.00 kg in 6 of 6 deliveries (limit reached)\n"),
            std::string::npos);
  // Over three days up to 3 · 6 = 18 deliveries are possible, so 14 of 6 would make no sense. The
  // text gives the limit for a day instead and counts the days that reached it from results.days,
  // here the first and the third. The run's own flag, still set from above, cannot give that
  // number.
  s.days = 3;
  s.gh2Deliveries = 14;
  results.days.resize(3);
  results.days[0].gh2DeliveryLimitReached = results.days[2].gh2DeliveryLimitReached = true;
  EXPECT_NE(formatSummaryTable(results).find(
                "GH2 500.00 kg in 14 deliveries (at most 6 a day, reached on 2 days)\n"),
            std::string::npos)
      << formatSummaryTable(results);
}

TEST(SummaryTable, GivesTheElectricityAndTheCostOfAKilogramWhenTheDayHadThem) {
  DayResults results;
  results.summary.dispensed = 200.0;
  EXPECT_EQ(formatSummaryTable(results).find("electricity"), std::string::npos);
  EXPECT_EQ(formatSummaryTable(results).find("levelised cost"), std::string::npos);
  results.energy.observed = true;
  results.energy.total.hpCompressor = 360e6;  // J: 100 kWh
  results.energy.total.precooling = 36e6;
  // Some parts are added up when printed: labour and rent give the fixed operation, 0.50,
  // electricity and demand charge 0.25, hydrogen and deliveries 8.00. The station's share is 1.50
  // + 0.10 + 0.50 + 0.25 = 2.35 and the total 10.35. Hydrogen and unserved demand stay outside
  // that share, so the 0.40 added later raises the total alone.
  DayCost cost;
  cost.currency = "USD";
  cost.perKgDefined = true;
  cost.perKg.capital = 1.5;
  cost.perKg.replacements = 0.1;
  cost.perKg.labour = 0.3;
  cost.perKg.rent = 0.2;
  cost.perKg.electricity = 0.2;
  cost.perKg.demandCharge = 0.05;
  cost.perKg.hydrogen = 7.0;
  cost.perKg.deliveries = 1.0;
  results.cost = cost;
  const std::string table = formatSummaryTable(results);
  for (const char* line :
       {"  electricity              110.00 kWh, 0.550 kWh/kg dispensed\n",
        "  levelised cost           10.35 USD/kg needed: station 2.35 (capital 1.50, replacements "
        "0.10, fixed operation 0.50, electricity 0.25), hydrogen 8.00, unserved 0.00\n"})
    EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
  // A failed verdict says so beside the cost, which carries the unserved kilograms at their penalty.
  results.summary.vehiclesScheduled = 10;
  results.summary.servedToTarget = 8;
  results.summary.thresholds = verdictThresholds(StationParameters{}, 0.5);
  results.cost->perKg.unserved = 0.4;
  EXPECT_NE(
      formatSummaryTable(results).find("  levelised cost           10.75 USD/kg needed (station fails its "
                                       "verdict): station 2.35 "),
      std::string::npos)
      << formatSummaryTable(results);
  EXPECT_NE(formatSummaryTable(results).find("hydrogen 8.00, unserved 0.40\n"), std::string::npos);
  // The cost object is still there and its parts keep their values, but this flag decides: without
  // a defined figure per kilogram none of them may be printed.
  results.cost->perKgDefined = false;
  EXPECT_NE(formatSummaryTable(results).find("  levelised cost           none: nothing was needed\n"),
            std::string::npos);
}

TEST(EnergyFile, HoldsEachHoursKilowattHoursByConsumerAndTheirTotal) {
  DayResults results;
  // The index is the hour of the day. Twenty-four rows and the column titles make the 25 line ends
  // counted below, so hours without any use are written too.
  results.energy.hours.resize(24);
  results.energy.hours[3].hpCompressor = 3.6e6;  // J: 1 kWh
  results.energy.hours[3].precooling = 7.2e6;
  results.energy.hours[23].production = 0.36e6;
  const testing::TestFile file(std::tmpfile(), &std::fclose);
  writeEnergyCsv(file.get(), results);
  const std::string text = testing::writtenText(file.get());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "hour,hp_compressor_kwh,mp_compressor_kwh,precooling_kwh,lh2_pump_kwh,production_kwh,total_kwh");
  // The line end in front ties the search to the start of a row; without it, a search for hour 3
  // could begin inside 13 or 23. The last column is the row's sum, 1 + 2 = 3 kWh for hour 3.
  EXPECT_NE(text.find("\n0,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("\n3,1.000000,0.000000,2.000000,0.000000,0.000000,3.000000\n"), std::string::npos);
  EXPECT_NE(text.find("\n23,0.000000,0.000000,0.000000,0.000000,0.100000,0.100000\n"), std::string::npos);
}

// The energy and the cost each take one line; what a day did not observe or price, or a figure per kg of
// a day that dispensed nothing, is null.
TEST(SummaryJson, GivesTheEnergyAndTheCostOnALineEachOrNull) {
  DayResults results;
  std::string json = summaryJson(results);
  EXPECT_NE(json.find("\n  \"energy\": null,\n  \"cost\": null,\n"), std::string::npos) << json;

  results.energy.observed = true;
  results.energy.total.hpCompressor = 36e6;
  results.energy.total.precooling = 3.6e6;
  results.summary.dispensed = 20.0;
  DayCost cost;
  cost.currency = "EUR";
  cost.operatingDays = 300.0;
  cost.perKgDefined = true;
  cost.utilisation = 0.8;
  // 1 + 0.5 + 0.25 + 8 + 2 = 11.75 a kilogram, of which 1.75 is the station's, without hydrogen
  // and unserved. Maintenance shows twice: within fixed_operation in the breakdown and by itself
  // in parts_per_kg.
  cost.perKg.capital = 1.0;
  cost.perKg.maintenance = 0.5;
  cost.perKg.electricity = 0.25;
  cost.perKg.hydrogen = 8.0;
  cost.perKg.unserved = 2.0;
  results.cost = cost;
  json = summaryJson(results);
  EXPECT_NE(
      json.find(
          "\n  \"energy\": {\"hp_compressor_kwh\": 10, \"mp_compressor_kwh\": 0, \"precooling_kwh\": 1, "
          "\"lh2_pump_kwh\": 0, \"production_kwh\": 0, \"total_kwh\": 11, \"kwh_per_kg_dispensed\": "
          "0.55},\n"),
      std::string::npos)
      << json;
  EXPECT_NE(json.find("\n  \"cost\": {\"currency\": \"EUR\", "), std::string::npos) << json;
  EXPECT_NE(
      json.find("\"utilisation\": 0.8, \"levelised_cost_per_kg\": 11.75, \"station_share_per_kg\": 1.75, "
                "\"breakdown_per_kg\": {\"capital\": 1, \"replacements\": 0, \"fixed_operation\": 0.5, "
                "\"electricity\": 0.25, \"hydrogen\": 8, \"unserved\": 2}, \"parts_per_kg\": {\"labour\": 0, "
                "\"maintenance\": 0.5, "),
      std::string::npos)
      << json;

  // Nothing can be divided by zero kilograms, so null is expected. The two figures depend on
  // different things: the energy's on the kilograms dispensed, the cost's on perKgDefined,
  // whatever perKg still holds.
  results.summary.dispensed = 0.0;
  results.cost->perKgDefined = false;
  json = summaryJson(results);
  EXPECT_NE(json.find("\"kwh_per_kg_dispensed\": null}"), std::string::npos) << json;
  EXPECT_NE(
      json.find("\"levelised_cost_per_kg\": null, \"station_share_per_kg\": null, \"breakdown_per_kg\": "
                "{\"capital\": null"),
      std::string::npos)
      << json;
}

TEST(ResultFiles, FiveFilesInTheDirectoryOrTheOneThatFailed) {
  const testing::ScratchDirectory scratch;
  const DayResults results = twoVehicles();
  EXPECT_EQ(writeResultFiles(scratch.root, results), std::nullopt);
  for (const char* name : {"fills.csv", "events.csv", "energy.csv", "summary.json", "summary.txt"})
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch.root / name)) << name;
  EXPECT_EQ(testing::readFile(scratch.root / "fills.csv"), fillsText(results));
  EXPECT_EQ(testing::readFile(scratch.root / "summary.json"), summaryJson(results));
  // The directory is not created, and the path given back is that of fills.csv, not of the
  // directory.
  EXPECT_EQ(writeResultFiles(scratch.root / "missing", results),
            (scratch.root / "missing" / "fills.csv").string());
}

// A run of two days of the two vehicles above, the second day's vehicles one day later.
DayResults twoDaysOfTwoVehicles() {
  DayResults results = twoVehicles();
  // Goes over a second, fresh set of vehicles, because push_back into results.fills could
  // invalidate the iterators of a loop over that same vector. Each record is a copy, so changing
  // it leaves the first day alone.
  for (FillRecord fill : twoVehicles().fills) {
    fill.day = 2;
    // The vehicle without a connection has no number and no times, and must stay that way. The
    // other moves on by a day: fill 17, starting at 64800 + 86400 = 151200 s.
    if (fill.fill > 0) {
      fill.fill += 10;
      fill.startTime += 86400.0;
      fill.endTime += 86400.0;
    }
    results.fills.push_back(fill);
  }
  EventRecord delivery;
  delivery.time = 90000.0;
  delivery.day = 2;
  delivery.kind = EventKind::gh2DeliveryStart;
  delivery.number = 7;
  results.events = {delivery};
  EnergyUse firstDay, secondDay;
  firstDay.hpCompressor = 3.6e6;  // J: 1 kWh
  secondDay.precooling = 7.2e6;
  results.energy.days = {firstDay, secondDay};
  DayRecord first;
  first.demand = 9.5;
  first.needed = 9.0;
  first.dispensed = 1.25;
  first.servedPercent = 1.25 / 9.0 * 100.0;
  first.belowTarget = 1;
  first.withoutGas = 1;
  first.vehiclesScheduled = 2;
  first.storageStart = 120.0;
  first.storageEnd = 100.5;
  // HP, MP and LP in this order, in Pa. The NaN for MP becomes an empty field in the CSV and a
  // dash in the text table.
  first.lowestPressure = {55e6, std::nan(""), 4.25e6};
  first.peakGasTemperature = 273.15 + 90.0;
  // Starts as a copy of the first day, so what is not set again, such as demand and vehicles, is
  // equal in both rows. Its storage begins at the 100.5 kg with which the first day ended, as the
  // two days share a midnight.
  DayRecord second = first;
  second.day = 2;
  second.deliveries = 1;
  second.supplied = 300.0;
  second.storageStart = 100.5;
  second.storageEnd = 99.0;
  second.balanceError = 1e-12;
  results.days = {first, second};
  results.summary.days = 2;
  // Expected below as -1.5 kg a day, which is 99.0 - 100.5: the first day's fall from 120.0 to
  // 100.5 kg does not enter the trend of this run.
  results.summary.storageTrend = storageTrend(results.days);
  return results;
}

// A run of several days names the day of each fill and event after its first column, and writes a row
// per day; one of one day has neither, nor the run's keys in its summary.
TEST(ResultFiles, ARunOfSeveralDaysHasItsDaysAndOneDayKeepsItsFiles) {
  const DayResults days = twoDaysOfTwoVehicles();
  const std::string fills = fillsText(days);
  EXPECT_EQ(fills.substr(0, fills.find('\n')),
            "fill,day,hour,position,start_s,end_s,duration_s,mass_kg,initial_pressure_mpa,final_pressure_mpa,"
            "initial_soc_percent,final_soc_percent,peak_gas_temperature_c,peak_pressure_mpa,reached_target,"
            "end_reason,needed_kg,over_temperature,over_pressure");
  EXPECT_NE(fills.find("\n17,2,18,2,151200,151390,190,1.250000,"), std::string::npos) << fills;
  EXPECT_NE(fills.find("\n,2,18,3,,,,0.000000,"), std::string::npos) << fills;
  const testing::TestFile events(std::tmpfile(), &std::fclose);
  writeEventsCsv(events.get(), days);
  EXPECT_EQ(testing::writtenText(events.get()),
            "time_s,day,kind,detail,mass_kg\n90000,2,gh2-delivery-start,trailer 7,0.000000\n");
  const testing::TestFile table(std::tmpfile(), &std::fclose);
  writeDaysCsv(table.get(), days);
  // The energy column comes from results.energy.days, in the same order as results.days: 3.6e6 J
  // and 7.2e6 J give 1 and 2 kWh. The balance error of 1e-12 kg is too small for nine decimals and
  // must read as zero, not in exponent form.
  EXPECT_EQ(
      testing::writtenText(table.get()),
      "day,demand_kg,needed_kg,dispensed_kg,served_percent,vehicles_to_target,vehicles_below_target,"
      "vehicles_without_gas,deliveries,swaps,supplied_kg,storage_start_kg,storage_end_kg,"
      "lowest_hp_pressure_mpa,lowest_mp_pressure_mpa,lowest_lp_pressure_mpa,peak_gas_temperature_c,"
      "vehicles_scheduled,balance_error_kg,energy_kwh\n"
      "1,9.500000,9.000000,1.250000,13.889,0,1,1,0,0,0.000000,120.000000,100.500000,55.000,,4.250,90.000,2,"
      "0.000000000,1.000000\n"
      "2,9.500000,9.000000,1.250000,13.889,0,1,1,1,0,300.000000,100.500000,99.000000,55.000,,4.250,90.000,2,"
      "0.000000000,2.000000\n");
  const std::string json = summaryJson(days);
  EXPECT_NE(json.find("\"days\": 2,\n  \"steady_state\": {\n    \"storage_trend_kg_per_day\": -1.5,\n"
                      "    \"last_day_held\": false\n  },"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"day\": 2, \"hour\": 18, \"position\": 3"), std::string::npos) << json;
  const std::string text = formatSummaryTable(days);
  EXPECT_NE(text.find("\nRun of 2 days\n"), std::string::npos) << text;
  EXPECT_NE(text.find("storage trend            -1.50 kg/day over the days after the first: did not hold; "
                      "the last day 100.50 -> 99.00 kg"),
            std::string::npos)
      << text;
  // The lowest LP pressure of 4.25 MPa prints as 4.2: at one decimal it lies exactly halfway and
  // goes to the even digit.
  EXPECT_NE(text.find("\n  2              9.50       1.25     13.9         0/2      1      0    100.50 ->    "
                      "99.00           "
                      "55.0/-/4.2    90.0\n"),
            std::string::npos)
      << text;
  const testing::ScratchDirectory scratch;
  EXPECT_EQ(writeResultFiles(scratch.root, days), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch.root / "days.csv"));

  DayResults one = twoVehicles();
  // One day's record is present, so the searches below test that a single entry adds nothing, not
  // merely that an empty list does. They look for the column title and for JSON keys that begin
  // with day.
  one.days.resize(1);
  for (const std::string& file : {fillsText(one), summaryJson(one), formatSummaryTable(one)}) {
    EXPECT_EQ(file.find("day,"), std::string::npos) << file;
    EXPECT_EQ(file.find("\"day"), std::string::npos) << file;
    EXPECT_EQ(file.find("steady_state"), std::string::npos) << file;
    EXPECT_EQ(file.find("storage trend"), std::string::npos) << file;
  }
  const testing::ScratchDirectory single;
  EXPECT_EQ(writeResultFiles(single.root, one), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(single.root / "days.csv"));
}

// The storage's trend is the least-squares slope of the storage at every midnight of the run.
TEST(SteadyState, TheTrendIsTheSlopeOfTheStorageAtEveryMidnight) {
  // Turns a list of midnights into one day fewer, each ending where the next begins; {100} gives
  // no day at all. The loop starts at 1, so d is both the day's number and the index of the
  // midnight that ends it.
  const auto days = [](std::vector<double> midnights) {
    std::vector<DayRecord> records;
    for (std::size_t d = 1; d < midnights.size(); ++d) {
      DayRecord day;
      day.day = static_cast<int>(d);
      day.storageStart = midnights[d - 1];
      day.storageEnd = midnights[d];
      records.push_back(day);
    }
    return records;
  };
  // For the dip, the day ends 60, 60, 30, 60 lie -1.5, -0.5, 0.5 and 1.5 days from their middle;
  // the weighted sum is -90 - 30 + 15 + 90 = -15 and the squares add up to 5, so the slope is -3.
  // With the opening 60 included it is -30 / 10, the same. A run of one day has just its own
  // change, 88 - 100 = -12, and one without days has 0.
  const struct {
    const char* name;
    std::vector<double> midnights;  // kg at the start of day 1, then at each day's end
    double trend;
  } cases[] = {
      {"no day", {100}, 0.0},
      {"one day", {100, 88}, -12.0},
      {"steady", {50, 50, 50, 50}, 0.0},
      {"falling evenly", {100, 90, 80, 70}, -10.0},
      {"a weekend dip that recovers", {60, 60, 60, 30, 60}, -3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(storageTrend(days(c.midnights)), c.trend, 1e-12);
  }
}

}  // namespace
}  // namespace h2station
