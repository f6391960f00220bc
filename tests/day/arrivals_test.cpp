// Days with arrivals: vehicles that arrive at their times, take the first free dispenser or wait, balk
// or leave the queue; every dispenser fills on its own from the shared banks, and a fill is never cut
// at an hour's end. Generated arrivals follow the demand and their seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/commands.h"
#include "day/arrival_list.h"
#include "day/day_form.h"
#include "io/result_files.h"
#include "io/station_file.h"
#include "observers/day_results.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "parameters/parameter_table.h"
#include "physics/property_lookups.h"
#include "station/station.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// The banks-only example, its demand hour 0 alone (three scheduled vehicles), to a target it reaches.
std::string bankOnlyStation() {
  std::string text = testing::readFile(testing::exampleStationFile("bank-only"));
  // The example must hold this text exactly. If it is reworded, find gives npos and replace throws
  // std::out_of_range, so the tests fail instead of running with another demand.
  const std::string from = "source = \"built-in\"";
  text.replace(text.find(from), from.size(),
               "hourly_kg = [10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
  return text;
}

// What a test's day leaves: the station at its end and its results.
struct Day {
  // Held by pointer, so that a Day can be returned and moved while the Station stays at its
  // address.
  std::unique_ptr<Station> station = std::make_unique<Station>();
  DayResults results;
  // Empty when the day ran to its end. Otherwise it holds the errors of the station file, a line
  // for each, or the text with which the run stopped; the tests look at it before they read the
  // results.
  std::string problems;
};

// Runs the day of `text` (with `list` as arrivals.csv beside it when given) with the settings; extra
// observers watch it after the results.
Day runDay(const std::string& text, const std::string& list, const std::vector<std::string>& settings,
           std::vector<DayObserver*> extra = {}) {
  const testing::ScratchDirectory directory;
  // Written before the station file is resolved, because that file names the list as arrivals.csv.
  if (!list.empty()) directory.write("arrivals.csv", list);
  // The full start: the arrivals' days are compared with the schedule's.
  std::vector<std::string> given{"day.start=full"};
  given.insert(given.end(), settings.begin(), settings.end());
  const ResolvedStation resolved = resolveStationFile(directory.write("station.toml", text), given);
  Day day;
  // Problems of a lower severity are left out here and do not keep the day from running.
  for (const StationProblem& problem : resolved.problems)
    if (problem.severity == Severity::error) day.problems += problemLine(problem) + "\n";
  // The station is still unfilled and the results are empty at this point, which is why a test
  // must check `problems` first.
  if (!day.problems.empty()) return day;
  fillStation(resolved, *day.station);
  ResultsObserver collector(day.results);
  std::vector<DayObserver*> observers{&collector};
  observers.insert(observers.end(), extra.begin(), extra.end());
  // The form follows from the station's parameters, so the same helper runs the plain, booster and
  // trailer-group examples. A returned text means that the day stopped early.
  if (auto problem = runDayForm(*day.station, chooseDayForm(day.station->parameters), observers))
    day.problems = *problem;
  // The observer points at the properties of `resolved`, which go with it; the results stay.
  day.station->properties = &testing::committedProperties();
  return day;
}

// Adds the [arrivals] table to the banks-only station and names the file that runDay writes from
// `list`. The vehicles then come from the list instead of the scheduled demand:
// "arrival_s\n100\n100\n" gives two vehicles, both at 100 s.
Day runArrivals(const std::string& list, const std::vector<std::string>& settings,
                std::vector<DayObserver*> extra = {}) {
  return runDay(bankOnlyStation() + "\n[arrivals]\nfile = \"arrivals.csv\"\n", list, settings, extra);
}

// The fills.csv row of a record, as the file prints it.
std::string printedRow(const DayResults& results, const FillRecord& fill) {
  // The record is printed from results of its own that take over nothing but queue.present. Two
  // records printed with the same `results` therefore differ in their own values alone.
  DayResults one;
  one.summary.queue.present = results.summary.queue.present;
  one.fills = {fill};
  std::FILE* out = std::tmpfile();
  writeFillsCsv(out, one);
  // Read back before fclose, which deletes a file made by tmpfile.
  const std::string text = testing::writtenText(out);
  std::fclose(out);
  // Drops the line of titles, which ends at the first newline.
  return text.substr(text.find('\n') + 1);
}

// Looks a fill up by its number, since a vehicle that never connected has a record with number 0
// and the place in the list can differ from the number. The reference points into `results`, which
// must outlive it; a number that is not there throws and fails the test.
const FillRecord& fillNumber(const DayResults& results, int number) {
  for (const FillRecord& fill : results.fills)
    if (fill.fill == number) return fill;
  throw std::runtime_error("no fill " + std::to_string(number));
}

// Ties the two ways of bringing vehicles together: the first vehicle of the schedule and a single
// arrival at 0 s must go through the same fill, to the last printed digit.
TEST(Arrivals, OneVehicleFillsAsTheScheduleFillsTheSameVehicleAtTheSameStart) {
  const std::vector<std::string> settings = {"fill.target_soc_percent=90"};
  const Day scheduled = runDay(bankOnlyStation(), "", settings);
  const Day arrived = runArrivals("arrival_s\n0\n", settings);
  ASSERT_EQ(scheduled.problems + arrived.problems, "");
  const FillRecord& first = fillNumber(scheduled.results, 1);
  // Needed for a fair comparison: a scheduled fill that ended for another reason than its target
  // would say nothing about an arrival's fill.
  ASSERT_TRUE(first.reachedTarget);
  ASSERT_EQ(arrived.results.fills.size(), 1u);
  FillRecord fill = arrived.results.fills[0];
  EXPECT_EQ(fill.dispenser, 1);
  EXPECT_EQ(fill.wait, 0.0);
  EXPECT_EQ(fill.startTime, first.startTime);
  // Every printed digit agrees; the schedule names the vehicle by its hour and place alone.
  DayResults asScheduled;
  // Both records are printed with the same blank results, so that neither row shows the queue and
  // the rows can be compared as text.
  EXPECT_EQ(printedRow(asScheduled, first), printedRow(asScheduled, fill));
}

// Both arrive in the same second, so the order in the file decides who goes first. A first fill
// that ended at 300 s would let the second start at 420 s, after a wait of 300 - 100 + 120 = 320
// s.
TEST(Arrivals, TwoVehiclesAtOneDispenserOneWaitsTheOthersFillAndTheChangeover) {
  const Day day = runArrivals("arrival_s\n100\n100\n", {"dispensers.count=1"});
  ASSERT_EQ(day.problems, "");
  ASSERT_EQ(day.results.fills.size(), 2u);
  const FillRecord& first = day.results.fills[0];
  const FillRecord& second = day.results.fills[1];
  EXPECT_EQ(first.wait, 0.0);
  EXPECT_EQ(first.startTime, 100.0);
  EXPECT_EQ(second.dispenser, 1);
  EXPECT_EQ(second.startTime, first.endTime + 120.0);
  EXPECT_EQ(second.wait, first.endTime - first.startTime + 120.0);
  // The vehicle at the dispenser does not count as waiting, so the peak is 1 and not 2.
  EXPECT_EQ(day.results.summary.queue.mostWaiting, 1);
  EXPECT_EQ(day.results.summary.queue.waitMax, second.wait);
}

// At every step: each bank gives what the dispensers drawing from it take (their entries add up), and
// the banks together give the sum of the dispensers' flows.
class SharedBankCheck final : public DayObserver {
 public:
  // Called after each step. The first check holds for any number of dispensers; the second needs
  // at least two, and looks at the steps in which the first two draw from one bank.
  void stepEnded(const Station& station) override {
    double flows = 0.0, entries = 0.0;
    // A flow in kg/s times the step's length gives the mass of the step, which is what the
    // ledger's entries hold.
    for (const DispenserState& d : station.dispensers) flows += d.dispenserFlow * station.state.timeStep;
    // The ledger has entries of other movers too, so those of the dispensers are picked out before
    // they are added up.
    for (const LedgerEntry& entry : station.ledger.entries)
      if (entry.by == Mover::dispenser) entries += entry.mass;
    EXPECT_NEAR(entries, flows, 1e-15) << "at " << station.state.clock;
    const DispenserState& a = station.dispensers[0];
    const DispenserState& b = station.dispensers[1];
    // Steps without a shared bank end here: one of the two is not filling, has bank 0, or draws
    // from another class or another bank of the class.
    if (a.fillState != FillState::filling || b.fillState != FillState::filling || a.activeBank == 0 ||
        a.activeBankClass != b.activeBankClass || a.activeBank != b.activeBank)
      return;
    // Classes are numbered from 1 and stored from 0, hence the minus one. The bank's number is
    // used as it is, with 0 ruled out above.
    const StorageBank& shared = station.classes[a.activeBankClass - 1].banks[a.activeBank];
    // The bank must carry the sum and not just the last dispenser's share: flows of 0.02 and 0.03
    // kg/s over a step of 1 s take 0.05 kg from it.
    EXPECT_DOUBLE_EQ(shared.outflowMass, (a.dispenserFlow + b.dispenserFlow) * station.state.timeStep);
    ++sharedSteps;
  }
  // Lets the test show that the shared case came up; without the count, a day in which it never
  // did would pass unnoticed.
  int sharedSteps = 0;
};

TEST(Arrivals, TwoVehiclesAtTwoDispensersStartAtOnceAndTheBanksGiveBothFlows) {
  SharedBankCheck check;
  const Day day = runArrivals("arrival_s\n100\n100\n", {"dispensers.count=2"}, {&check});
  ASSERT_EQ(day.problems, "");
  ASSERT_EQ(day.results.fills.size(), 2u);
  EXPECT_EQ(day.results.fills[0].dispenser, 1);
  EXPECT_EQ(day.results.fills[1].dispenser, 2);
  for (const FillRecord& fill : day.results.fills) {
    EXPECT_EQ(fill.startTime, 100.0);
    EXPECT_EQ(fill.wait, 0.0);
    // Two vehicles that connect but receive next to nothing would meet the other checks, so a real
    // fill is asked for.
    EXPECT_GT(fill.mass, 1.0);
  }
  EXPECT_GT(check.sharedSteps, 10);  // the two cascades took the same banks
  // The banks lost what the two vehicles received.
  const DaySummary& s = day.results.summary;
  // Holds to 1e-9 kg because nothing refills the banks in this station: what storage loses is what
  // the vehicles gained.
  EXPECT_NEAR(s.storageStart - s.storageEnd, day.results.fills[0].mass + day.results.fills[1].mass, 1e-9);
  // Both found a free dispenser on arrival, and a vehicle that connects at once is not counted as
  // waiting.
  EXPECT_EQ(s.queue.mostWaiting, 0);
}

// Two vehicles arrive in the same second and the settings decide what becomes of the second. The
// cases do not set the dispensers and rely on the example having a single one; with two, the
// second vehicle would start at once whatever the limits.
TEST(Arrivals, TheQueueTurnsVehiclesAwayAtItsLimits) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    FillEndReason second;  // how the second vehicle left; none: it was filled
    double secondWait;     // s it waited before it left
  };
  const Case cases[] = {
      {"no room to wait: the second balks", {"arrivals.max_queue=0"}, FillEndReason::balked, 0.0},
      {"a minute's patience: the second leaves after it",
       {"arrivals.max_wait_min=1"},
       FillEndReason::leftQueue,
       60.0},
      {"no patience at all", {"arrivals.max_wait_min=0"}, FillEndReason::leftQueue, 0.0},
      {"room and patience: the second fills",
       {"arrivals.max_queue=1", "arrivals.max_wait_min=30"},
       FillEndReason::none,
       -1.0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> settings = c.settings;
    // Added to all the cases. It matters for the last one, in which the first fill and the
    // changeover must be over within the second vehicle's 30 minutes.
    settings.push_back("fill.target_soc_percent=90");
    const Day day = runArrivals("arrival_s\n100\n100\n", settings);  // the same second: file order
    ASSERT_EQ(day.problems, "") << c.name;
    // A vehicle that is turned away keeps its record, so there are two in all the cases.
    ASSERT_EQ(day.results.fills.size(), 2u) << c.name;
    // The records stand in order of arrival: the second vehicle comes second even where it leaves
    // while the first is still filling.
    const FillRecord& second = day.results.fills[1];
    EXPECT_EQ(second.arrivalTime, 100.0) << c.name;
    // secondWait is not read in this branch, so the -1 of that case is a filler; the expected wait
    // depends on when the first fill ends.
    if (c.second == FillEndReason::none) {
      EXPECT_EQ(second.fill, 2) << c.name;
      EXPECT_EQ(second.wait, day.results.fills[0].endTime + 120.0 - 100.0) << c.name;
    } else {
      EXPECT_EQ(second.endReason, c.second) << c.name;
      // Fill 0 and dispenser 0 together mark a vehicle that never connected.
      EXPECT_EQ(second.fill, 0) << c.name;
      EXPECT_EQ(second.dispenser, 0) << c.name;
      EXPECT_EQ(second.mass, 0.0) << c.name;
      EXPECT_EQ(second.wait, c.secondWait) << c.name;
    }
    const QueueSummary& q = day.results.summary.queue;
    // The two counts are kept apart: a vehicle that balks never joins the queue, while one without
    // any patience joins it and leaves after 0 s, and so counts as having left.
    EXPECT_EQ(q.balked, c.second == FillEndReason::balked ? 1 : 0) << c.name;
    EXPECT_EQ(q.leftQueue, c.second == FillEndReason::leftQueue ? 1 : 0) << c.name;
  }
}

// Three arrivals at one dispenser. The first comes 100 s before the end of hour 0 and fills across
// it, the second comes 5 s before the end of the day and is cut off there, and the third, a second
// later, finds the dispenser taken and never connects.
TEST(Arrivals, AFillRunsOnPastTheEndOfItsHourAndStopsOnlyAtTheDaysEnd) {
  const Day day =
      runArrivals("arrival_s\n3500\n86395\n86396\n", {"fill.target_soc_percent=90", "dispensers.count=1"});
  ASSERT_EQ(day.problems, "");
  ASSERT_EQ(day.results.fills.size(), 3u);
  const FillRecord& acrossTheHour = day.results.fills[0];
  EXPECT_EQ(acrossTheHour.endReason, FillEndReason::targetSoc);
  EXPECT_GT(acrossTheHour.endTime, 3600.0);
  // The hour of a record is that of the arrival: 3500 s lies in hour 0, although the fill ends in
  // hour 1.
  EXPECT_EQ(acrossTheHour.hour, 0);
  const FillRecord& cut = day.results.fills[1];
  EXPECT_EQ(cut.endReason, FillEndReason::dayEnd);
  EXPECT_EQ(cut.hour, 23);
  const FillRecord& waiting = day.results.fills[2];
  // The vehicle left in the queue still gets a record with a reason of its own, and the summary
  // counts it as waiting, not as balked or gone.
  EXPECT_EQ(waiting.endReason, FillEndReason::notConnected);
  EXPECT_EQ(waiting.fill, 0);
  EXPECT_EQ(day.results.summary.queue.stillWaiting, 1);
}

// The file's first vehicle brings values of its own and the second leaves its fields empty, which
// gives it the station's. The lines stand in the wrong order of time on purpose: 01:00:00 is 3600
// s and 00:30:00 is 1800 s.
TEST(Arrivals, VehiclesOfTheirOwnTakeTheirOwnTankAndTarget) {
  const Day day = runArrivals(
      "arrival_s,tank_class,capacity_kg,arrival_soc_percent,target_soc_percent\n"
      "01:00:00,H35,2,10,80\n"
      "00:30:00,,,,\n",
      {"dispensers.count=1"});
  ASSERT_EQ(day.problems, "");
  ASSERT_EQ(day.results.fills.size(), 2u);
  // In time order: the file's second line arrives first.
  EXPECT_EQ(day.results.fills[0].arrivalTime, 1800.0);
  const FillRecord& own = day.results.fills[1];
  EXPECT_EQ(own.arrivalTime, 3600.0);
  EXPECT_NEAR(own.initialSoc, 10.0, 1e-12);
  // The fill may stop a hair short of its target, by up to 1e-4 points. The upper bound of 81
  // shows that it stopped at the vehicle's own 80 %.
  EXPECT_GE(own.finalSoc, 80.0 - 1e-4);
  EXPECT_LT(own.finalSoc, 81.0);
  EXPECT_TRUE(own.reachedTarget);
  // From 10 % to 80 % of a 2 kg tank: 2 × 0.70 = 1.4 kg.
  EXPECT_NEAR(own.neededMass, 2.0 * (0.80 - 0.10), 1e-12);
  // Each vehicle is screened against its own tank class.
  EXPECT_EQ(own.pressureLimit, 1.25 * 35e6);
  // The vehicle with the empty fields has the station's 70 MPa tank and a limit of 87.5 MPa,
  // against 43.75 MPa for the H35 vehicle.
  EXPECT_EQ(day.results.fills[0].pressureLimit, 1.25 * 70e6);
  EXPECT_LT(own.peakPressure, own.pressureLimit);
}

// Two vehicles 30 s apart fill at the booster together. The observer checks in each step that the
// direct flows add up to the booster's flow and that two or more dispensers split it in proportion
// to their limits.
TEST(Arrivals, TheBoosterSharesItsFlowAmongTheDispensersItFillsDirectly) {
  // Direct-phase steps in which two dispensers took the booster's flow between them.
  struct SharedBoosterCheck final : DayObserver {
    void stepEnded(const Station& station) override {
      const RefillCompressor& booster = station.hpCompressor;
      double given = 0.0, limits = 0.0;
      int direct = 0;
      for (const DispenserState& d : station.dispensers) {
        given += d.directFlowPerDispenser;
        if (d.directFlowPerDispenser > 0.0) {
          ++direct;
          limits += d.directFlowLimit;
        }
      }
      // Without flow from the booster there is nothing to share, and the division by massFlow
      // below would have no meaning.
      if (!(booster.massFlow > 0.0)) return;
      EXPECT_NEAR(given, booster.massFlow, 1e-15) << station.state.clock;
      // A single dispenser takes the whole flow, which the sum above has already checked.
      if (direct < 2) return;
      ++sharedSteps;
      for (const DispenserState& d : station.dispensers) {
        if (!(d.directFlowPerDispenser > 0.0)) continue;
        // The share of the flow equals the share of the limits: limits of 0.03 and 0.01 kg/s give
        // three quarters and one quarter.
        EXPECT_NEAR(d.directFlowPerDispenser / booster.massFlow, d.directFlowLimit / limits, 1e-12);
      }
    }
    int sharedSteps = 0;
  } check;
  const std::string station = testing::readFile(testing::exampleStationFile("booster-compressor")) +
                              "\n[arrivals]\nfile = \"arrivals.csv\"\n";
  // The two vehicles arrive at different pressures, 2 and 10 MPa, so they are not two copies of
  // the same fill.
  const Day day =
      runDay(station, "arrival_s,arrival_pressure_mpa\n600,2\n630,10\n", {"dispensers.count=2"}, {&check});
  ASSERT_EQ(day.problems, "");
  // Shows that the sharing took place; otherwise the checks in the observer would have passed
  // without being reached.
  EXPECT_GT(check.sharedSteps, 10);
  const DaySummary& s = day.results.summary;
  // What the booster passes on comes out of storage as well, so the loss of storage still equals
  // the two fills.
  EXPECT_NEAR(s.storageStart - s.storageEnd, day.results.fills[0].mass + day.results.fills[1].mass, 1e-9);
}

// Of three vehicles in the same second two connect and one waits, so the queue column peaks at 1.
// The columns of each dispenser take the place of those for a single active vehicle.
TEST(Arrivals, TheTimeSeriesShowsTheQueueAndEveryDispenser) {
  TimeSeriesRecorder series;
  const Day day = runArrivals("arrival_s\n100\n100\n100\n", {"dispensers.count=2"}, {&series});
  ASSERT_EQ(day.problems, "");
  const std::vector<std::string>& titles = series.layout().titles;
  for (const char* title :
       {"Queue length", "D1 hose press", "D1 flow", "D2 vehicle press", "D2 vehicle temp", "D2 vehicle SOC"})
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  // Titles are compared whole, with the leading space of " Hose press", so "D1 hose press" does
  // not count as a match.
  for (const char* title : {" Hose press", "Vehicle #", "Active vehicle SOC"})
    EXPECT_EQ(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  // A title that is not in the layout gives titles.size(), one past the last column, so the names
  // passed in must be titles of the series.
  const auto column = [&](const char* title) {
    return static_cast<std::size_t>(std::find(titles.begin(), titles.end(), title) - titles.begin());
  };
  double mostWaiting = 0.0;
  for (std::size_t row = 0; row < series.rows(); ++row) {
    mostWaiting = std::max(mostWaiting, series.value(row, column("Queue length")));
    // The station's flow is the dispensers'.
    EXPECT_NEAR(series.value(row, column("Mass flow")),
                series.value(row, column("D1 flow")) + series.value(row, column("D2 flow")), 1e-9);
  }
  EXPECT_EQ(mostWaiting, 1.0);
}

// Every form of the day takes arrivals: three dispensers fill on their own from its banks (and, in the
// booster forms, from the booster), and the hydrogen balance closes at every step.
TEST(Arrivals, EveryFormOfTheDayTakesThem) {
  for (const char* example :
       {"gh2-delivery", "booster-compressor", "trailer-groups", "booster-trailer-groups"}) {
    SCOPED_TRACE(example);
    // No list is given, so no arrivals.csv is written and the generator draws the vehicles. The
    // fixed seed makes each run of the test meet the same day.
    const Day day = runDay(testing::readFile(testing::exampleStationFile(example)), "",
                           {"arrivals.generate=poisson", "arrivals.seed=11", "dispensers.count=3"});
    ASSERT_EQ(day.problems, "");
    const DaySummary& s = day.results.summary;
    EXPECT_LT(s.balanceMaxStepError, 1e-9);
    EXPECT_LT(std::abs(s.balanceError), 1e-9);
    EXPECT_GT(s.fills, 50);
    // Slot 0 takes the vehicles that never connected, whose dispenser is 0; slots 1 to 3 are the
    // dispensers. With fewer slots the loop below would write past the end.
    std::vector<int> fillsAt(4, 0);
    for (const FillRecord& fill : day.results.fills) fillsAt[fill.dispenser] += fill.fill > 0 ? 1 : 0;
    for (int d = 1; d <= 3; ++d) EXPECT_GT(fillsAt[d], 0) << "dispenser " << d;
    EXPECT_GT(s.dispensed, 0.5 * s.needed);
    // Every dispenser's gas is precooled; the booster compresses against the hoses it feeds.
    const EnergyUse& energy = day.results.energy.total;
    EXPECT_GT(energy.precooling, 0.0);
    // Asked of the day's own form and not of the example's name, since a station without a booster
    // has no such energy to check.
    if (day.station->form.booster) {
      EXPECT_GT(energy.hpCompressor, 0.0);
    }
  }
}

// Arrivals at 100 s and at 05:00:00, which is 18000 s and the first second of hour 5. Those two
// hours carry the standby of 2 kW, 7.2 MJ each, plus the heat of the fill, hence the strict
// comparison; the other 22 hours must be exactly zero.
TEST(Arrivals, TheChillerStandsByInTheHoursVehiclesArriveIn) {
  const Day day =
      runArrivals("arrival_s\n100\n05:00:00\n", {"fill.chiller_standby_kw=2", "dispensers.count=1"});
  ASSERT_EQ(day.problems, "");
  const std::vector<EnergyUse>& hours = day.results.energy.hours;
  ASSERT_EQ(hours.size(), 24u);
  constexpr double kStandby = 2000.0 * 3600.0;  // J in an hour
  for (int h = 0; h < 24; ++h) {
    if (h == 0 || h == 5)
      EXPECT_GT(hours[h].precooling, kStandby) << "hour " << h;  // the standby and the fill's heat
    else
      EXPECT_EQ(hours[h].precooling, 0.0) << "hour " << h;
  }
}

// ---------------------------------------------------------------------------------------------------
// Arrivals over several days

TEST(ArrivalsOverDays, AVehicleFilledPastMidnightCountsForTheDayItArrivedIn) {
  // Three arrivals at one dispenser over two days: early on day 1, ten seconds before midnight,
  // and at 25:00:00, which is 90000 s or hour 1 of day 2. The middle one fills across midnight,
  // and all of it must be booked to day 1.
  HourlyRecorder hourly;
  const Day day = runArrivals("arrival_s\n100\n86390\n25:00:00\n",
                              {"fill.target_soc_percent=80", "dispensers.count=1", "day.days=2"}, {&hourly});
  ASSERT_EQ(day.problems, "");
  ASSERT_EQ(day.results.days.size(), 2u);
  ASSERT_EQ(day.results.fills.size(), 3u);
  const FillRecord& lateArrival = day.results.fills[1];
  EXPECT_EQ(lateArrival.day, 1);
  EXPECT_EQ(lateArrival.hour, 23);
  EXPECT_EQ(lateArrival.startTime, 86390.0);
  EXPECT_GT(lateArrival.endTime, 86400.0);
  EXPECT_EQ(lateArrival.endReason, FillEndReason::targetSoc) << "midnight ends no fill";
  const FillRecord& nextDay = day.results.fills[2];
  EXPECT_EQ(nextDay.day, 2);
  EXPECT_EQ(nextDay.hour, 1);
  // The position counts within the hour of arrival, so the vehicle is first again although it is
  // the third of the run.
  EXPECT_EQ(nextDay.position, 1);
  EXPECT_EQ(nextDay.arrivalTime, 90000.0);
  // Each day's row counts the vehicles that arrived in it and all they received.
  EXPECT_EQ(day.results.days[0].vehiclesScheduled, 2);
  EXPECT_EQ(day.results.days[1].vehiclesScheduled, 1);
  EXPECT_DOUBLE_EQ(day.results.days[0].dispensed, day.results.fills[0].mass + lateArrival.mass);
  EXPECT_DOUBLE_EQ(day.results.days[1].dispensed, nextDay.mass);
  // The dispenser's share is of the whole run.
  double connected = 0.0;
  // The time a vehicle is connected runs from the start to the end of its fill; waits and
  // changeovers do not count as use of the dispenser.
  for (const FillRecord& fill : day.results.fills) connected += fill.endTime - fill.startTime;
  ASSERT_EQ(day.results.summary.queue.dispenserUtilisation.size(), 1u);
  // The run has 2 × 86400 = 172800 s. The 0.3 % looked for in the summary below thus stands for
  // some 430 to 600 s of filling.
  EXPECT_NEAR(day.results.summary.queue.dispenserUtilisation[0], connected / (2 * 86400.0) * 100.0, 1e-12);
  EXPECT_NE(formatSummaryTable(day.results).find("dispensers in use        0.3 % of the run"),
            std::string::npos);
  // The hourly rows, written once the run is over, hold every vehicle's whole fill at its run's hour.
  const std::vector<HourlyRow>& rows = hourly.rows();
  ASSERT_EQ(rows.size(), 3u);
  // The hours count on through the run: hour 1 of the second day is 24 + 1 = 25.
  const int hours[] = {0, 23, 25};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].hour, hours[i]);
    EXPECT_EQ(rows[i].vehicle, 1);
    EXPECT_DOUBLE_EQ(rows[i].mass, day.results.fills[i].mass);
  }
}

// 90000 s is 25 h, beyond a run of one day and within a run of two. 48:00:00 is 172800 s, exactly
// the end of the second day, and is refused: the end does not belong to the run.
TEST(ArrivalsOverDays, AListNamesTheTimesOfEveryDayOfTheRunAndNoLater) {
  struct Case {
    const char* days;
    const char* list;
    const char* problem;  // empty: none
  };
  const Case cases[] = {
      {"day.days=1", "arrival_s\n90000\n", "outside the day"},
      {"day.days=2", "arrival_s\n90000\n", ""},
      {"day.days=2", "arrival_s\n48:00:00\n", "outside the run's 2 days"},
  };
  for (const Case& c : cases) {
    const Day day = runArrivals(c.list, {c.days});
    if (*c.problem == '\0')
      EXPECT_EQ(day.problems, "") << c.days << " " << c.list;
    else
      EXPECT_NE(day.problems.find(c.problem), std::string::npos) << c.days << ": " << day.problems;
  }
}

// Builds the vehicles directly, without a station file or a run, to check the gas each one brings:
// its mass follows from the arrival pressure and the ambient of its hour in the run.
TEST(ArrivalsOverDays, AVehicleArrivesWithTheMassOfItsHoursAmbient) {
  const PropertyTables& tables = testing::committedProperties().tables;
  StationParameters p = testing::bankOnlyParameters();
  p.days = 2;
  ArrivalPlan plan;
  plan.source = ArrivalSource::file;
  // Two lines with nothing but a time set below, so pressure and tank come from the station's
  // parameters.
  plan.lines = {ArrivalLine{}, ArrivalLine{}};
  plan.lines[0].time = 30.0;              // hour 0 of day 1
  plan.lines[1].time = 86400.0 + 3630.0;  // hour 1 of day 2: the weather's 26th hour, past its last
  RunPlan run;
  run.ambient = {273.15, 313.15};  // the run's hours, the last kept
  ArrivalDay day;
  // The call gives back something that tests true when it has a problem, so false means that `day`
  // was built.
  ASSERT_FALSE(buildArrivalDay(day, plan, p, tables, kBuiltinHourlyDemand, run));
  ASSERT_EQ(day.vehicles.size(), 2u);
  // The tank's volume follows from its capacity at full density; the mass on arrival is the
  // density at the arrival state times this volume.
  const double volume = p.vehicleTankCapacity / p.fullTankDensity;
  EXPECT_DOUBLE_EQ(day.vehicles[0].initialMass, densityAt(tables, p.arrivalPressure, 273.15) * volume);
  EXPECT_DOUBLE_EQ(day.vehicles[1].initialMass, densityAt(tables, p.arrivalPressure, 313.15) * volume);
  // At the same pressure warmer gas is thinner, so the vehicle that comes at 313.15 K brings less
  // than the one at 273.15 K.
  EXPECT_LT(day.vehicles[1].initialMass, day.vehicles[0].initialMass);
  // The day counts from 0 here, so 1 is the second day, whereas the day of a FillRecord counts
  // from 1.
  EXPECT_EQ(day.vehicles[1].day, 1);
  EXPECT_EQ(day.vehicles[1].hour, 1);
}

// ---------------------------------------------------------------------------------------------------
// The example with arrivals

// The lines of a CSV text, each split at its commas.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  // Splits at commas alone and knows no quotes, so a quoted field with a comma would fall apart.
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    std::vector<std::string> fields;
    // Takes the field after the last comma as well, so empty fields keep their place: "a,,b" gives
    // three fields, "a," gives two and an empty line one. The lookup by title depends on this.
    for (std::size_t at = 0;;) {
      const std::size_t comma = line.find(',', at);
      fields.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    rows.push_back(fields);
    // The last line may lack its newline; then the start moves to the end of the text and the loop
    // stops.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return rows;
}

// The file without its lines of wall time, which differ from run to run.
std::string withoutWallTime(const std::string& text) {
  // Serves the JSON and plain text files too: joining the fields with commas restores the line
  // that csvRows split, so nothing but the lines of wall time is lost.
  std::string kept;
  for (const std::vector<std::string>& row : csvRows(text)) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "," : "") + row[i];
    if (line.find("wall_time_s") == std::string::npos && line.find("wall time") == std::string::npos)
      kept += line + "\n";
  }
  return kept;
}

// Run twice, the example writes the same files; its vehicles wait, fill one at a time at each
// dispenser with the changeover between fills, and leave only as its queue's limits say.
TEST(ArrivalsExample, RunsTheSameDayTwiceAndItsVehiclesKeepTheQueuesRules) {
  const testing::ScratchDirectory directory;
  const std::string station = testing::exampleStationFile("arrivals");
  for (const char* out : {"first", "second"})
    ASSERT_EQ(runCommand({station, directory.path(out), {}, true}), 0);
  // The files of both runs are compared by content, and an empty one fails as well, since two
  // empty files would be equal.
  for (const char* name :
       {"timeseries.csv", "hourly.csv", "fills.csv", "events.csv", "summary.json", "summary.txt"}) {
    const std::string first = testing::readFile(directory.root / "first" / name);
    EXPECT_FALSE(first.empty()) << name;
    EXPECT_TRUE(withoutWallTime(first) ==
                withoutWallTime(testing::readFile(directory.root / "second" / name)))
        << name;
  }
  const std::vector<std::vector<std::string>> rows =
      csvRows(testing::readFile(directory.root / "first" / "fills.csv"));
  const std::vector<std::string>& titles = rows.front();
  // Finds a field by its column's title, so the test does not depend on the order of the columns.
  // The title must exist: a missing one would index past the end of the row.
  const auto at = [&](const std::vector<std::string>& row, const char* title) {
    return row[static_cast<std::size_t>(std::find(titles.begin(), titles.end(), title) - titles.begin())];
  };
  // One entry for each of the example's four dispensers, with dispenser 1 at index 0. At 0 they
  // are all free from the start of the day.
  std::vector<double> freeFrom(4, 0.0);  // s, when each dispenser may take its next vehicle
  double lastArrival = 0.0;
  int balked = 0, connected = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    const double arrival = std::stod(at(row, "arrival_s"));
    const double wait = std::stod(at(row, "wait_s"));
    EXPECT_GE(arrival, lastArrival) << "the rows go in arrival order";
    lastArrival = arrival;
    EXPECT_GE(wait, 0.0);
    // Repeats the example's limit of 8 minutes; the two have to change together.
    EXPECT_LE(wait, 8 * 60.0) << "arrivals.max_wait_min";
    // An empty fill number marks a vehicle that never connected. It may have balked or left the
    // queue; those that balked are counted for the comparison with the summary.
    if (at(row, "fill").empty()) {
      balked += at(row, "end_reason") == "balked" ? 1 : 0;
      continue;
    }
    ++connected;
    const int dispenser = std::stoi(at(row, "dispenser"));
    // Asserted before the number is used as an index into freeFrom, which has four entries.
    ASSERT_GE(dispenser, 1);
    ASSERT_LE(dispenser, 4);
    const double start = std::stod(at(row, "start_s"));
    EXPECT_EQ(start, arrival + wait);
    EXPECT_GE(start, freeFrom[dispenser - 1]) << "fill " << at(row, "fill");
    // The changeover of 120 s belongs to the dispenser: after a fill that ends at 500 s the next
    // may start there from 620 s.
    freeFrom[dispenser - 1] = std::stod(at(row, "end_s")) + 120.0;
  }
  const std::string summary = testing::readFile(directory.root / "first" / "summary.json");
  // The counts taken from the rows must be found again in the summary, which ties the two files
  // together.
  EXPECT_NE(summary.find("\"vehicles_balked\": " + std::to_string(balked)), std::string::npos);
  EXPECT_NE(summary.find("\"max_queue_length\": 6"), std::string::npos) << "the peak fills the queue";
  EXPECT_NE(summary.find("\"fills\": " + std::to_string(connected)), std::string::npos);
  // Without a vehicle that balked, the count above would agree at zero and show nothing.
  EXPECT_GT(balked, 0);
}

// ---------------------------------------------------------------------------------------------------
// Generated arrivals

StationParameters generatorParameters(double seed) {
  StationParameters p = testing::bankOnlyParameters();
  p.arrivalGenerator = 1;
  // The seed is a double like the parameter that holds it, so it must be a whole number a double
  // can hold exactly; the 1e15 used below is still under 2^53.
  p.arrivalSeed = seed;
  return p;
}

TEST(GeneratedArrivals, TheSameSeedGivesTheSameVehiclesAndAnotherSeedOthers) {
  const SocRange range{5.0, 35.0};
  std::vector<ArrivalLine> a, b, c;
  const PropertyTables& tables = testing::committedProperties().tables;
  ASSERT_FALSE(generateArrivals(generatorParameters(42), tables, {}, kBuiltinHourlyDemand, range, a));
  ASSERT_FALSE(generateArrivals(generatorParameters(42), tables, {}, kBuiltinHourlyDemand, range, b));
  ASSERT_FALSE(generateArrivals(generatorParameters(43), tables, {}, kBuiltinHourlyDemand, range, c));
  // The sizes are asserted first because the loop reads `b` by the indices of `a`.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].time, b[i].time);
    EXPECT_EQ(a[i].arrivalSoc, b[i].arrivalSoc);
  }
  // One difference is enough, in the count or in the first time; the first entries are compared
  // only when the counts agree.
  EXPECT_TRUE(c.size() != a.size() || c[0].time != a[0].time);
}

TEST(GeneratedArrivals, FollowTheDemandWithinFourStandardDeviations) {
  const PropertyTables& tables = testing::committedProperties().tables;
  const SocRange range{10.0, 30.0};
  const StationParameters p = generatorParameters(1);
  HourlyAmbient ambient;
  // The same ambient in all the hours, so the expected count depends on the demand and the range
  // alone.
  ambient.fill(p.ambientTemperature);
  const double expected = expectedArrivals(p, tables, kBuiltinHourlyDemand, ambient, range);
  // A fill takes 5 kg × (95 % − 20 %) on average: the built-in day's 404 kg need about 108 vehicles.
  EXPECT_NEAR(expected, std::accumulate(kBuiltinHourlyDemand.begin(), kBuiltinHourlyDemand.end(), 0.0) / 3.75,
              1e-9);
  // With fixed seeds the draws repeat, so the test does not fail now and then by chance. For a
  // mean of about 107.7 the four standard deviations are 41.5, so 67 to 149 vehicles pass.
  for (const double seed : {1.0, 2.0, 3.0, 4.0, 5.0, 1e15}) {
    std::vector<ArrivalLine> lines;
    ASSERT_FALSE(generateArrivals(generatorParameters(seed), tables, {}, kBuiltinHourlyDemand, range, lines));
    // The count of a Poisson process has its mean as its variance.
    EXPECT_LE(std::abs(static_cast<double>(lines.size()) - expected), 4.0 * std::sqrt(expected)) << seed;
    double socs = 0.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_GE(lines[i].arrivalSoc, 10.0);
      // The range is half open: 10 can be drawn and 30 cannot, and the same goes for the times and
      // the end of the day.
      EXPECT_LT(lines[i].arrivalSoc, 30.0);
      EXPECT_GE(lines[i].time, 0.0);
      EXPECT_LT(lines[i].time, 86400.0);
      if (i > 0) {
        // Times must not go backwards, but two vehicles may share one.
        EXPECT_GE(lines[i].time, lines[i - 1].time);
      }
      socs += lines[i].arrivalSoc;
    }
    // A uniform draw over 20 points has a standard deviation of 20 / sqrt(12).
    const double n = static_cast<double>(lines.size());
    // The mean of n draws varies by 20 / sqrt(12 n): about 0.56 points for 108 vehicles, so the
    // mean may miss 20 % by some 2.2 points.
    EXPECT_LE(std::abs(socs / n - 20.0), 4.0 * 20.0 / std::sqrt(12.0 * n)) << seed;
  }
}

TEST(GeneratedArrivals, EachDayOfARunFollowsItsOwnDemandAndTheFirstIsTheDayAlone) {
  const PropertyTables& tables = testing::committedProperties().tables;
  const SocRange range{5.0, 35.0};
  std::vector<ArrivalLine> alone, run;
  ASSERT_FALSE(generateArrivals(generatorParameters(5), tables, {}, kBuiltinHourlyDemand, range, alone));
  StationParameters p = generatorParameters(5);
  p.days = 2;
  HourlyDemand morning{};
  morning[7] = 40.0;
  RunPlan plan;
  // A demand for each day of the run, the second with its 40 kg in hour 7 alone.
  plan.dayDemands = {kBuiltinHourlyDemand, morning};
  ASSERT_FALSE(generateArrivals(p, tables, plan, kBuiltinHourlyDemand, range, run));
  // Ensures that the second day has vehicles, as the last loop would otherwise check nothing, and
  // that `run` is long enough for the first one.
  ASSERT_GT(run.size(), alone.size());
  // Exact equality: adding a day must not shift the random draws of the first, so its vehicles
  // have to be drawn before those of the second.
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(run[i].time, alone[i].time) << i;
    EXPECT_EQ(run[i].arrivalSoc, alone[i].arrivalSoc) << i;
  }
  for (std::size_t i = alone.size(); i < run.size(); ++i) {
    // Times count from the start of the run, so hour 7 of the second day goes from 111600 s up to
    // 115200 s.
    EXPECT_GE(run[i].time, 86400.0 + 7 * 3600.0);
    EXPECT_LT(run[i].time, 86400.0 + 8 * 3600.0);
  }
}

TEST(GeneratedArrivals, AnHourWithoutDemandHasNoVehicle) {
  // The braces set all the hours to zero; hour 7 is the one with demand.
  HourlyDemand demand{};
  demand[7] = 40.0;
  std::vector<ArrivalLine> lines;
  ASSERT_FALSE(generateArrivals(generatorParameters(9), testing::committedProperties().tables, {}, demand,
                                std::nullopt, lines));
  // An empty list would pass the loop below without a check.
  ASSERT_FALSE(lines.empty());
  for (const ArrivalLine& line : lines) {
    EXPECT_GE(line.time, 7 * 3600.0);
    EXPECT_LT(line.time, 8 * 3600.0);
    // Without a range of SOC the generator leaves the value as NaN, which marks it as not given.
    // It takes isnan to see this, since NaN equals nothing, not even itself.
    EXPECT_TRUE(std::isnan(line.arrivalSoc));  // at vehicle.arrival_pressure_mpa
  }
}

}  // namespace
}  // namespace h2station
