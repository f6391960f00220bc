// The day's results: every example station's fills, events and summary agree with its time series and
// its supply records, observing the day changes none of its files, and the screening flags what it must.
#include "observers/day_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "day/day_form.h"
#include "day/day_loop.h"
#include "io/demand_profile.h"
#include "io/result_files.h"
#include "io/station_file.h"
#include "observers/console.h"
#include "observers/hourly_rows.h"
#include "observers/verdict.h"
#include "station/station.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(H2STATION_SOURCE_DIR) / "examples";
constexpr double kPrintedTenth = 0.005 + 1e-9;  // half the unit of a value printed with two decimals

// Splits on commas with no notion of quoting, so a cell must not hold a comma itself. An empty
// line becomes a row without fields, and text without commas gives one field per line, which the
// progress test relies on.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, ',');) fields.push_back(field);
    // getline yields nothing after a trailing comma: "a,b," gives only a and b. The empty last
    // cell is added here, so the row keeps as many fields as its titles.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// The title must match exactly. A missing one gives -1, which callers have to rule out before
// using the result as an index.
int columnOf(const std::vector<std::string>& titles, const std::string& title) {
  const auto at = std::find(titles.begin(), titles.end(), title);
  return at == titles.end() ? -1 : static_cast<int>(at - titles.begin());
}

// A finished day: the station in its end state and the text of both its files, for comparing one
// run with another. The results stay empty when the day was run without collecting them.
struct ObservedDay {
  testing::TestStation station;
  DayResults results;
  std::string timeSeries;
  std::string hourly;
};

// The changes go into the example's text before it is parsed, so a changed value takes the same
// way in as one written in the file.
StationParameters exampleParameters(const std::string& example, const testing::ParameterChanges& changes) {
  return testing::parametersFromText(testing::exampleText(example, changes));
}

// Only profile mode 1 reads the example's own demand.csv. If that read gives no value, the day
// runs on a default-constructed demand and nothing fails here, so the checks on the day have to
// notice it.
HourlyDemand exampleDemand(const std::string& example, const StationParameters& parameters) {
  if (parameters.demandProfileMode != 1) return kBuiltinHourlyDemand;
  return readDemandProfile((kExamples / example / "demand.csv").string()).value_or(HourlyDemand{});
}

DayForm formOf(const StationParameters& parameters) {
  return dayFormOf(chooseDayForm(parameters)).value_or(DayForm{});
}

// The example's day, run in memory; with `observe`, its results are collected.
ObservedDay runExample(const std::string& example, bool observe,
                       const testing::ParameterChanges& changes = {}) {
  const StationParameters parameters = exampleParameters(example, changes);
  ObservedDay day{
      testing::makeStation(parameters, formOf(parameters), exampleDemand(example, parameters)), {}, {}, {}};
  // The collector is built in either case but joins the observers only on request, so the two
  // kinds of run differ in nothing but its being called.
  ResultsObserver collector(day.results);
  std::vector<DayObserver*> observers{day.station.rows.get()};
  if (observe) observers.push_back(&collector);
  runDay(*day.station, observers);
  // The hourly file is written from the station's state after the last step, so it has to follow
  // runDay and come before the text is read back.
  writeHourlyFile(day.station.hourly.get(), *day.station);
  day.timeSeries = testing::writtenText(day.station.timeSeries.get());
  day.hourly = testing::writtenText(day.station.hourly.get());
  return day;
}

// Takes the events through the real CSV writer and a temporary file, so the checks also cover how
// the rows are printed. The text is copied out before the file closes on return.
std::string eventsText(const DayResults& results) {
  const testing::TestFile file(std::tmpfile(), &std::fclose);
  writeEventsCsv(file.get(), results);
  return testing::writtenText(file.get());
}

// The examples that hold `file`: station.txt (also the positional form) or station.toml (all).
std::vector<std::string> exampleNames(const char* file = "station.txt") {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kExamples))
    if (fs::exists(entry.path() / file)) names.push_back(entry.path().filename().string());
  // A directory iterator promises no order; sorting keeps the order of the tests the same on every
  // machine.
  std::sort(names.begin(), names.end());
  return names;
}

class ExampleResults : public ::testing::TestWithParam<std::string> {};

// Runs the same example twice, with and without the collector, then checks the collected results
// against three independent sources: the printed time series, the station's own end state and the
// written events.
TEST_P(ExampleResults, AgreeWithTheTimeSeriesAndTheSupplyRecordsAndLeaveTheDayAsItWas) {
  const ObservedDay observed = runExample(GetParam(), true);
  const ObservedDay plain = runExample(GetParam(), false);
  EXPECT_TRUE(observed.timeSeries == plain.timeSeries) << "observing the day changed its time series";
  EXPECT_TRUE(observed.hourly == plain.hourly) << "observing the day changed its hourly file";

  const Station& station = *observed.station.station;
  const DayResults& results = observed.results;
  const DaySummary& summary = results.summary;
  const int dispensers = station.parameters.dispenserCount;

  // The fills, read from the time series: the rows of each vehicle number.
  const std::vector<std::vector<std::string>> rows = csvRows(observed.timeSeries);
  ASSERT_GT(rows.size(), 1u);
  const std::vector<std::string>& titles = rows[0];
  const int vehicleColumn = columnOf(titles, "Vehicle #");
  const int pressureColumn = columnOf(titles, "Active vehicle press");
  const int temperatureColumn = columnOf(titles, "Active vehicle temp");
  const int dispensedColumn = columnOf(titles, "Mass Dispensed");
  ASSERT_TRUE(vehicleColumn >= 0 && pressureColumn >= 0 && temperatureColumn >= 0 && dispensedColumn >= 0);
  // Rebuilt from the printed rows alone, so it shares no code with the collector that found the
  // peaks in the records.
  std::map<int, std::pair<double, double>> shownPeaks;  // fill: largest temperature (C), pressure (MPa)
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const int vehicle = std::atoi(rows[r][vehicleColumn].c_str());
    // Rows with vehicle number 0 belong to no fill.
    if (vehicle == 0) continue;
    // try_emplace leaves an existing entry as it is, so the peaks carry over from row to row. The
    // start of -1e300 lets the first row win even with a temperature below zero.
    auto [peak, added] = shownPeaks.try_emplace(vehicle, -1e300, -1e300);
    peak->second.first = std::max(peak->second.first, std::atof(rows[r][temperatureColumn].c_str()));
    peak->second.second = std::max(peak->second.second, std::atof(rows[r][pressureColumn].c_str()));
  }

  double fillMass = 0.0;
  int connected = 0;
  int previousFill = 0;
  for (const FillRecord& fill : results.fills) {
    fillMass += fill.mass;
    // A record with fill number 0 is a scheduled vehicle that was never connected. It took no gas
    // and has no rows in the time series, so it skips the checks below.
    if (fill.fill == 0) {
      EXPECT_EQ(fill.endReason, FillEndReason::notConnected);
      EXPECT_EQ(fill.mass, 0.0);
      continue;
    }
    ++connected;
    EXPECT_GT(fill.fill, previousFill) << "fills in order of connection";
    previousFill = fill.fill;
    // Must stop the test here: the lookups below use operator[], which would insert a missing fill
    // and so change the size compared after the loop.
    ASSERT_TRUE(shownPeaks.count(fill.fill)) << "fill " << fill.fill << " has no time-series row";
    // The record is in kelvin and the series in °C with two decimals. A peak of 357.287 K is
    // 84.137 °C and prints as 84.14, which is 0.003 away and within the 0.005 allowed.
    EXPECT_NEAR(fill.peakGasTemperature - 273.15, shownPeaks[fill.fill].first, kPrintedTenth)
        << "fill " << fill.fill;
    EXPECT_NEAR(fill.peakPressure / 1e6, shownPeaks[fill.fill].second, kPrintedTenth) << "fill " << fill.fill;
    // A fill counts as full from 1e-4 below the target: with a target of 0.95, a final state of
    // charge of 0.9499 is enough.
    EXPECT_EQ(fill.reachedTarget, fill.finalSoc >= station.parameters.targetSoc - 1e-4)
        << "fill " << fill.fill;
    EXPECT_NE(fill.endReason, FillEndReason::none) << "fill " << fill.fill;
  }
  EXPECT_EQ(connected, station.state.fillingEvents);
  // Each connected record was found in the series and their numbers strictly rise, so equal counts
  // mean that the series holds no fill without a record.
  EXPECT_EQ(shownPeaks.size(), static_cast<std::size_t>(connected));
  int scheduled = 0;
  for (int vehicles : station.demand.vehiclesPerHour) scheduled += vehicles;
  // The records describe one dispenser, while the summary counts vehicles over all of them: 100
  // scheduled vehicles at 2 dispensers make 100 records and 200 vehicles.
  EXPECT_EQ(results.fills.size(), static_cast<std::size_t>(scheduled));
  EXPECT_EQ(summary.vehiclesScheduled, scheduled * dispensers);
  // Each vehicle falls into exactly one of the three groups, so a vehicle counted twice or left
  // out shows up here.
  EXPECT_EQ(summary.servedToTarget + summary.belowTarget + summary.withoutGas, summary.vehiclesScheduled);

  // All dispensers fill alike: the fills' masses times the dispensers are the day's dispensed total.
  const std::string& shown = rows.back()[dispensedColumn];
  // The tolerance follows the decimals actually printed: "1234.567" has 8 characters with the
  // point at index 4, so 3 decimals and a unit of 0.001. The text needs a decimal point for this.
  // The count is cast before it is negated because it is unsigned.
  const double shownUnit = std::pow(10.0, -static_cast<double>(shown.size() - shown.find('.') - 1));
  EXPECT_NEAR(fillMass * dispensers, std::atof(shown.c_str()), 0.5 * shownUnit + 1e-9);
  // The added 1 keeps the tolerance above zero on a day that dispensed nothing.
  EXPECT_NEAR(summary.dispensed, station.state.dispensedTotal, 1e-9 * (1.0 + summary.dispensed));
  EXPECT_LT(std::abs(summary.balanceError), 1e-6);

  // The events add up to the supply totals.
  std::map<std::string, int> counts;
  // Looking up a kind that never occurred gives 0, so the same comparisons hold for stations that
  // lack that supply.
  std::map<std::string, double> masses;
  const std::vector<std::vector<std::string>> events = csvRows(eventsText(results));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], (std::vector<std::string>{"time_s", "kind", "detail", "mass_kg"}));
  for (std::size_t r = 1; r < events.size(); ++r) {
    ASSERT_EQ(events[r].size(), 4u) << "event row " << r;
    ++counts[events[r][1]];
    masses[events[r][1]] += std::atof(events[r][3].c_str());
  }
  EXPECT_EQ(summary.eventsNotRecorded, 0);
  // Each row's mass may be off by half of 1e-6 kg through printing, and the errors can add up.
  // With 200 rows the sums may differ by about 1e-4 kg.
  const double printed = 0.5e-6 * static_cast<double>(events.size()) + 1e-9;
  EXPECT_EQ(counts["gh2-delivery-start"], station.gh2Delivery.count);
  EXPECT_EQ(counts["gh2-delivery-end"], station.gh2Delivery.count);
  EXPECT_NEAR(masses["gh2-delivery-end"], station.gh2Delivery.deliveredTotal, printed);
  EXPECT_EQ(counts["lh2-delivery-start"], summary.lh2Deliveries);
  EXPECT_NEAR(masses["lh2-delivery-end"], station.lh2Delivery.deliveredTotal, printed);
  // The swap number runs one ahead of the swaps begun: after three starts it is 4, and without any
  // it is 1.
  EXPECT_EQ(counts["swap-start"], station.trailerSwap.swapNumber - 1);
  EXPECT_EQ(counts["swap-complete"], summary.swapsCompleted);
  EXPECT_NEAR(masses["swap-complete"], station.trailerSwap.swappedTotal, printed);
  // The mass is summed from the stop rows, so a feed still running when the day ends needs a
  // closing stop row too, or the sum falls short of the total.
  EXPECT_NEAR(masses["pipeline-feed-stop"], station.pipeline.suppliedTotal, printed);
  EXPECT_NEAR(masses["production-feed-stop"], station.production.producedTotal, printed);
  EXPECT_NEAR(masses["lh2-pump-stop"], summary.lh2Pumped, printed + 1e-9 * summary.lh2Pumped);
  EXPECT_EQ(counts["hp-compressor-start"], summary.hpCompressor.starts);
  // As many stops as starts: a compressor run still open at the end of the day has to be closed in
  // the events as well.
  EXPECT_EQ(counts["hp-compressor-stop"], summary.hpCompressor.starts);
  EXPECT_NEAR(masses["hp-compressor-stop"], summary.hpCompressor.mass, printed);
  EXPECT_NEAR(masses["mp-compressor-stop"], summary.mpCompressor.mass, printed);
  // The title row alone makes a size of 1, so a station with a supply must have recorded at least
  // one event.
  if (station.parameters.supplyMode != SupplyMode::none) {
    EXPECT_GT(events.size(), 1u);
  }
}

// The names come from the examples directory, so a new example with a station.txt is tested
// without a change here.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleResults, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, so bank-only becomes bank_only. Two examples must not differ in
                           // just that character.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Watches every step's ledger: the most entries and events one step posted, and the steps in which
// two movers drew on one bank (several dispensers drawing on one are one mover).
class LedgerWatch final : public DayObserver {
 public:
  void stepEnded(const Station& station) override {
    const StepLedger& ledger = station.ledger;
    mostEntries = std::max(mostEntries, ledger.entries.size());
    mostEvents = std::max(mostEvents, ledger.events.size());
    // Copied, not summed: after the day this is the ledger's count as of the last step.
    lost = ledger.lost;
    // Compares each pair of entries once and counts pairs, not steps: two entries of one mover and
    // one of another on the same bank add 2. The tests therefore only ask whether the number is
    // zero.
    for (std::size_t i = 0; i < ledger.entries.size(); ++i)
      for (std::size_t j = i + 1; j < ledger.entries.size(); ++j)
        if (ledger.entries[i].from.kind == PlaceKind::bank && ledger.entries[i].by != ledger.entries[j].by &&
            ledger.entries[i].from == ledger.entries[j].from)
          ++sharedSources;
  }
  std::size_t mostEntries = 0, mostEvents = 0;
  long long lost = 0;
  int sharedSources = 0;
};

// What outlives a watched run. It sits on the heap, so the addresses the observers hold into it
// stay valid while it is filled and handed back.
struct LedgerDay {
  DayResults results;
  LedgerWatch watch;
};

// Runs the example with settings of the form key=value laid over its station file. A refused
// station or a day that cannot run throws with the problem's text, which GoogleTest reports as a
// failure of the calling test.
std::unique_ptr<LedgerDay> runWithLedgerWatch(const std::string& example,
                                              const std::vector<std::string>& settings) {
  const ResolvedStation resolved = resolveStationFile(testing::exampleStationFile(example), settings);
  if (resolved.refused()) throw std::runtime_error(problemLine(resolved.problems.front()));
  // The station lives only as long as this call, so whatever a test wants to know of it must be
  // gathered by the observers during the day.
  Station station;
  fillStation(resolved, station);
  auto day = std::make_unique<LedgerDay>();
  ResultsObserver collector(day->results);
  DayObserver* const observers[] = {&collector, &day->watch};
  if (auto problem = runDayForm(station, chooseDayForm(station.parameters), observers))
    throw std::runtime_error(*problem);
  return day;
}

// A suite of its own, because it runs over the examples with a station.toml, while the one above
// needs a station.txt.
class ExampleLedger : public ::testing::TestWithParam<std::string> {};

// Step by step, the storage changes by what the ledger's entries carry across it and the swaps
// exchange; no step posts beyond the ledger's room.
TEST_P(ExampleLedger, ClosesTheHydrogenBalanceOfEveryStep) {
  const std::unique_ptr<LedgerDay> day = runWithLedgerWatch(GetParam(), {});
  const DaySummary& summary = day->results.summary;
  // The largest error of a single step is checked besides the day's, since errors of opposite sign
  // in different steps could cancel in the day's total.
  EXPECT_LT(summary.balanceMaxStepError, 1e-9);
  EXPECT_LT(std::abs(summary.balanceError), 1e-9);
  EXPECT_EQ(day->watch.lost, 0);
  // Without entries the counts of lost and shared postings would be zero for no reason; this makes
  // sure the ledger was in use.
  EXPECT_GT(day->watch.mostEntries, 0u);
  EXPECT_EQ(day->watch.sharedSources, 0) << "two movers drew on one bank in a step";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleLedger, ::testing::ValuesIn(exampleNames("station.toml")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// With trailer groups the HP compressor may draw from the MP bank that dispenses: both flows leave
// that bank, and the day's hydrogen balance closes.
TEST(Ledger, TwoFlowsFromOneBankBothLeaveIt) {
  const std::unique_ptr<LedgerDay> day = runWithLedgerWatch(
      "trailer-groups", {"banks.refill_while_dispensing=true", "banks.mp.pressure_mpa=35.3",
                         "banks.mp.volume_m3=0.728", "banks.mp.count=2"});
  EXPECT_GT(day->watch.sharedSources, 0) << "the case no longer draws twice on one bank";
  // If one of the two flows replaced the other in the bank's new state, the storage would change
  // by less than the entries carry, and that step's balance would not close.
  EXPECT_LT(day->results.summary.balanceMaxStepError, 1e-9);
  EXPECT_LT(std::abs(day->results.summary.balanceError), 1e-9);
}

// The same station precooled at −40 °C and at 0 °C: only the warm gas is flagged, fill by fill.
TEST(SafetyScreening, FlagsTheFillsWhoseGasPassed85C) {
  struct Case {
    double precool;  // °C
    bool flagged;
  };
  for (const Case& c : {Case{-40.0, false}, Case{0.0, true}}) {
    SCOPED_TRACE(c.precool);
    const ObservedDay day = runExample("gh2-delivery", true, {{"fill.precool_c", c.precool}});
    const DaySummary& summary = day.results.summary;
    // The expected list is worked out again from the records. The limit is 358.15 K and the
    // comparison strict, so a fill peaking at exactly 85 °C is not in it.
    std::vector<int> overTemperature;
    for (const FillRecord& fill : day.results.fills)
      if (fill.fill > 0 && fill.peakGasTemperature > 273.15 + 85.0) overTemperature.push_back(fill.fill);
    EXPECT_EQ(summary.overTemperatureFills, overTemperature);
    // Ties the list to the case: two empty lists would also agree, so the warm case has to produce
    // at least one flagged fill.
    EXPECT_EQ(!overTemperature.empty(), c.flagged);
    EXPECT_EQ(summary.peakGasTemperature > 273.15 + 85.0, c.flagged);
    EXPECT_EQ(summary.tankClass, "H70");
    // 1.25 times the 70 MPa of the class is 87.5 MPa, given here in pascals.
    EXPECT_DOUBLE_EQ(summary.pressureLimit, 87.5e6);
    EXPECT_TRUE(summary.overPressureFills.empty());
  }
}

// A −50 °C day with gas precooled to −100 °C takes the vehicle's gas below −40 °C, a tank's lower limit:
// those fills are flagged and the verdict names its lowest gas temperature; the usual −40 °C precooling on a
// 20 °C day none.
TEST(SafetyScreening, FlagsTheFillsWhoseGasWentBelowMinus40C) {
  struct Case {
    double precool, ambient;  // °C
    bool flagged;
  };
  for (const Case& c : {Case{-40.0, 20.0, false}, Case{-100.0, -50.0, true}}) {
    SCOPED_TRACE(c.precool);
    const ObservedDay day =
        runExample("gh2-delivery", true, {{"fill.precool_c", c.precool}, {"day.ambient_c", c.ambient}});
    const DaySummary& summary = day.results.summary;
    std::vector<int> underTemperature;
    for (const FillRecord& fill : day.results.fills) {
      // A vehicle that was never connected has no gas temperatures to compare.
      if (fill.fill == 0) continue;
      EXPECT_LE(fill.lowestGasTemperature, fill.peakGasTemperature) << fill.fill;
      if (fill.lowestGasTemperature < 273.15 - 40.0) underTemperature.push_back(fill.fill);
    }
    EXPECT_EQ(summary.underTemperatureFills, underTemperature);
    EXPECT_EQ(!underTemperature.empty(), c.flagged);
    const DayVerdict verdict = judgeDay(summary);
    // Searches all reasons for this one criterion, because the verdict may list others as well;
    // the test makes no claim about those.
    const bool named = std::any_of(verdict.reasons.begin(), verdict.reasons.end(),
                                   [](const auto& r) { return r.criterion == "lowest_gas_temperature_c"; });
    EXPECT_EQ(named, c.flagged);
  }
}

// Five tube trailers where the day needs six: the storage runs dry in the evening and the last vehicles
// of the evening hours get no gas, while six serve every vehicle.
TEST(UnservedVehicles, AreCountedInTheHoursTheyFallIn) {
  // The hours count from 0, so 20 stands for the hour from 20:00 to 21:00.
  struct Case {
    int deliveries;
    std::set<int> hoursWithoutGas;
  };
  for (const Case& c : {Case{6, {}}, Case{5, {20, 21, 22}}}) {
    SCOPED_TRACE(c.deliveries);
    const ObservedDay day = runExample("gh2-delivery", true, {{"gh2.max_deliveries", c.deliveries}});
    const DaySummary& summary = day.results.summary;
    std::set<int> hours;
    int withoutGas = 0;
    for (const FillRecord& fill : day.results.fills) {
      // Goes by target and mass, not by the reason the fill ended, so a connected vehicle that got
      // next to nothing counts as well. One that reached its target does not, however little it
      // took.
      if (fill.reachedTarget || fill.mass >= kNoGasMass) continue;
      hours.insert(fill.hour);
      ++withoutGas;
    }
    EXPECT_EQ(hours, c.hoursWithoutGas);
    EXPECT_EQ(summary.withoutGas, withoutGas);
    int byHour = 0;
    for (int h = 0; h < kHoursPerDay; ++h) {
      // Compares two yes-or-no answers, so it fails both for an hour counted wrongly and for an
      // hour left out.
      EXPECT_EQ(summary.hours[h].withoutGas > 0, hours.count(h) == 1) << "hour " << h;
      byHour += summary.hours[h].withoutGas;
    }
    EXPECT_EQ(byHour, withoutGas);
    // Holds in both cases: the day that serves every vehicle also uses up its six deliveries.
    EXPECT_EQ(summary.gh2DeliveryLimitReached, true);
    EXPECT_EQ(summary.servedPercent < 99.0, !c.hoursWithoutGas.empty());
  }
}

// The banks-only day runs out of gas: its fills end at the target, stalled or at the hour's end, and
// the scheduled vehicles it could not connect are listed in their hours.
TEST(FillRecords, SayWhyEachFillEnded) {
  const ObservedDay day = runExample("bank-only", true);
  const Station& station = *day.station.station;
  std::set<FillEndReason> reasons;
  for (const FillRecord& fill : day.results.fills) {
    reasons.insert(fill.endReason);
    // Hours count from 0 and times are in seconds: hour 0 ends at 3600, hour 20 at 75600.
    const double hourEnd = (fill.hour + 1) * 3600.0;
    switch (fill.endReason) {
      case FillEndReason::hourEnd:
        // The fill may stop early by the changeover time and one more second. With a changeover of
        // 120 s, a fill of hour 0 ended by the hour must run to at least 3479 s.
        EXPECT_GE(fill.endTime + 1.0 + station.parameters.changeoverTime, hourEnd) << "fill " << fill.fill;
        break;
      case FillEndReason::stalled:
        EXPECT_LT(fill.finalSoc, station.parameters.targetSoc) << "fill " << fill.fill;
        break;
      case FillEndReason::notConnected:
        EXPECT_EQ(fill.fill, 0);
        // The position counts from 1 within the hour's schedule, so it can be at most that hour's
        // number of vehicles.
        EXPECT_GT(fill.position, 0);
        EXPECT_LE(fill.position, station.demand.vehiclesPerHour[fill.hour]);
        break;
      default:
        break;
    }
    EXPECT_LE(fill.endTime, hourEnd);
    EXPECT_GE(fill.endTime, fill.startTime);
  }
  // An exact match: each of the four reasons has to occur, which shows that the checks in the
  // switch really ran, and no fifth may appear.
  EXPECT_EQ(reasons, (std::set<FillEndReason>{FillEndReason::targetSoc, FillEndReason::stalled,
                                              FillEndReason::hourEnd, FillEndReason::notConnected}));
  // Lists connected fills only, so it is measured against the filling events and not against the
  // scheduled vehicles.
  EXPECT_EQ(day.results.summary.belowTargetFills.size(),
            static_cast<std::size_t>(station.state.fillingEvents) -
                static_cast<std::size_t>(day.results.summary.servedToTarget));
}

// The positional form writes its two files and nothing else.
TEST(PositionalForm, WritesNoResultFiles) {
  const testing::ScratchDirectory scratch;
  const fs::path example = kExamples / "bank-only";
  // The lines are told apart by their position, so their order matters. Only the time series and
  // the hourly file, third and fifth, point into the scratch directory.
  const std::string paths = scratch.write(
      "paths.txt", (example / "station.txt").string() + "\nnone.csv\n" + scratch.path("timeseries.csv") +
                       "\n" + (fs::path(H2STATION_SOURCE_DIR) / "data/hydrogen/").string() + "\n" +
                       scratch.path("hourly.csv") + "\n");
  ASSERT_EQ(runStation(paths, nullptr), kExitSuccess);
  // Lists the directory itself, so a file or folder beyond the expected ones fails the test.
  // paths.txt is there because the test wrote it.
  std::set<std::string> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.root))
    written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"hourly.csv", "paths.txt", "timeseries.csv"}));
}

// Off a terminal the progress line is written once per simulated hour, with the day's own counts.
TEST(ProgressLine, OffATerminalOneLinePerSimulatedHour) {
  testing::TestStation station = testing::makeStation(testing::bankOnlyParameters());
  const testing::TestFile progress(std::tmpfile(), &std::fclose);
  // A temporary file is not a terminal, which puts the progress line into its hourly mode.
  ProgressLine line(progress.get());
  DayObserver* const observers[] = {&line};
  runDay(*station, observers);
  const std::vector<std::vector<std::string>> lines = csvRows(testing::writtenText(progress.get()));
  // Stops the test on a wrong count, since the first and last lines are read below.
  ASSERT_EQ(lines.size(), 24u);
  char last[128];
  std::snprintf(last, sizeof last, "hour 24.00 of 24 | fills %d | dispensed %.1f kg",
                station->state.fillingEvents, station->state.dispensedTotal);
  EXPECT_EQ(lines.back().front(), last);
  // rfind with position 0 tests for a prefix. The hour is padded to five characters, hence two
  // spaces before 1.00, and the counts that follow are left open.
  EXPECT_EQ(lines.front().front().rfind("hour  1.00 of 24 | fills ", 0), 0u);
}

}  // namespace
}  // namespace h2station
