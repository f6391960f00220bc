// What a station designer reads first about a day (or a run of days): every fill, every supply and
// equipment event, a row per day and a summary with a safety screening. The results observe the day at
// two fixed points of each step and never change it: they read the step's ledger (fills, deliveries and
// swaps from its events; feeds and compressors from its entries), at each day's end the station's
// totals and that day's schedule, and at the run's end what is still running. Of a day they keep its
// row, its fills and its events, nothing else, so a long run's results grow with its fills alone.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "day/day_observer.h"
#include "dispensing/fill_protocol.h"
#include "observers/day_cost.h"
#include "observers/day_energy.h"
#include "observers/verdict_criteria.h"
#include "parameters/station_parameters.h"
#include "station/day_state.h"
#include "station/demand_schedule.h"
#include "station/ledger.h"

namespace h2station {

struct Station;

// The screening flags a fill over the fill protocol's limits (kGasTemperatureLimit, tankPressureLimit);
// it never changes how the model fills (fill.stop_at_limits does).
// A vehicle that received less than this counts as one without gas.
inline constexpr double kNoGasMass = 0.001;  // kg
// Events of a day beyond this many are counted but not recorded, so the step never allocates.
inline constexpr int kEventCapacity = 65536;

// One fill of a modelled dispenser (without arrivals, each of the station's identical dispensers fills
// alike), or a vehicle that was never connected (fill 0): a scheduled one, or one of an arrival list
// that balked, left the queue or still waited when the day ended.
struct FillRecord {
  int fill = 0;              // 1.. in order of connection over the run; 0: never connected
  int day = 1;               // 1.., the day of the run whose schedule (or arrivals) the vehicle belongs to
  int hour = 0;              // 0..23, the hour of the schedule (or of the arrival) of the vehicle
  int position = 0;          // from 1, the vehicle's place in its hour
  int dispenser = 0;         // from 1; 0: never connected
  double arrivalTime = 0.0;  // s from the run's start, arrivals: when the vehicle arrived
  double wait = 0.0;         // s, arrivals: from its arrival to its connection (or its leaving)
  double startTime = 0.0;    // s from the run's start, start of the first step with the vehicle connected
  double endTime = 0.0;      // s from the run's start, end of the last step in which it was filled
  double mass = 0.0;         // kg this vehicle received
  double neededMass = 0.0;   // kg from its arrival mass to the target-SOC mass, at least 0
  double initialPressure = 0.0;       // Pa on arrival
  double finalPressure = 0.0;         // Pa at the end of the fill
  double initialSoc = 0.0;            // % on arrival
  double finalSoc = 0.0;              // % at the end of the fill
  double peakGasTemperature = 0.0;    // K, highest after any step of the fill (arrival value if none)
  double lowestGasTemperature = 0.0;  // K, lowest after any step of the fill (arrival value if none)
  double peakPressure = 0.0;          // Pa, highest after any step of the fill
  bool reachedTarget = false;         // ended at the target state of charge
  FillEndReason endReason = FillEndReason::none;
  bool overTemperature = false;  // peak gas temperature above kGasTemperatureLimit
  bool overPressure = false;     // peak pressure above the tank class's limit
  double pressureLimit =
      0.0;  // Pa, 125 % of the vehicle's tank class's nominal working pressure; 0 when unknown
};

// A bank named by class code (1 HP, 2 MP, 3 LP) and number; class 0 names the vehicle.
struct BankName {
  int classCode = 0;
  int bank = 0;
  friend bool operator==(const BankName&, const BankName&) = default;
};

struct EventRecord {
  double time = 0.0;  // s from the run's start, end of the step in which the event happened
  int day = 1;        // 1.., the day of the run of that step
  EventKind kind = EventKind::gh2DeliveryStart;
  int number = 0;                       // delivery or swap number
  BankName from;                        // compressor suction bank
  BankName to;                          // feed target, compressor discharge bank (class 0: the vehicle)
  int swapClass = 0;                    // class code of the swapped banks
  int trailerGroup = 0;                 // trailer-group form: the trailer taken away; 0 in place
  unsigned long long swappedBanks = 0;  // in place: bit b-1 set for bank b taken away (banks 1..64)
  int swappedBankCount = 0;
  double mass = 0.0;         // kg, see the kind
  double removedMass = 0.0;  // kg, swaps: what the banks taken away held
  int changes = 0;           // stops: changes of bank or pair since the start
  bool atDayEnd = false;     // an end written because the day ended while it went on
};

// The lowest pressure a bank class reached while connected.
struct ClassLowestPressure {
  bool present = false;   // the class has banks
  double pressure = 0.0;  // Pa
  int bank = 0;
  double time = 0.0;  // s
};

struct CompressorTally {
  double runningTime = 0.0;  // s with a mass flow
  int starts = 0;
  int pairChanges = 0;  // changes of suction or discharge bank while running
  double mass = 0.0;    // kg moved
};

struct HourSummary {
  int vehicles = 0;        // scheduled, all dispensers
  double demand = 0.0;     // kg, fills to 100 %
  double needed = 0.0;     // kg to bring every vehicle to the target
  double dispensed = 0.0;  // kg, all dispensers
  int servedToTarget = 0;  // all dispensers
  int belowTarget = 0;     // received gas but ended below the target
  int withoutGas = 0;      // received less than kNoGasMass
};

// The queue of a run with arrivals.
struct QueueSummary {
  bool present = false;  // the run had arrivals
  // s, the waits of the vehicles that were connected, from arrival to connection (percentiles
  // interpolated linearly between the sorted waits); 0 without such vehicles
  double waitMean = 0.0, waitP50 = 0.0, waitP95 = 0.0, waitMax = 0.0;
  int balked = 0;
  int leftQueue = 0;
  int stillWaiting = 0;  // waiting when the run ended
  int mostWaiting = 0;   // the longest the queue was
  // %, per dispenser: the share of the run a vehicle was connected
  std::vector<double> dispenserUtilisation;
  // The hour of the day in which the most fills ended, over every day of the run (then the most kg;
  // then the earliest); the fills that ended in it with gas and the kg they received.
  int busiestHour = 0;
  int busiestHourFills = 0;
  double busiestHourMass = 0.0;
};

// The run's counts of what the supply did and what was dispensed, at one moment: a day's figures are the
// change between its start and its end.
struct SupplyCounts {
  double gh2Delivered = 0.0;  // kg
  double lh2Delivered = 0.0;
  double pipelineSupplied = 0.0;
  double produced = 0.0;
  double swappedIn = 0.0;
  double swappedOut = 0.0;
  double dispensed = 0.0;  // kg, all dispensers, as the steps dispensed it
  int gh2Deliveries = 0;
  int lh2Deliveries = 0;
  int swapsStarted = 0;
};

// One day of a run: a row of days.csv. Station-wide values count all dispensers; the vehicles are
// those of the day's schedule.
struct DayRecord {
  int day = 1;                 // from 1
  double demand = 0.0;         // kg: the day's schedule's fills to 100 %
  double needed = 0.0;         // kg its vehicles needed to reach the target
  double dispensed = 0.0;      // kg its vehicles received
  double servedPercent = 0.0;  // dispensed / needed × 100 (100 when nothing was needed)
  int vehiclesScheduled = 0;
  int servedToTarget = 0;
  int belowTarget = 0;
  int withoutGas = 0;
  int deliveries = 0;         // GH2 and LH2 deliveries started in the day
  int swaps = 0;              // trailer swaps started in the day
  double supplied = 0.0;      // kg into the storage: deliveries, pipeline, production, swapped in − out
  double storageStart = 0.0;  // kg in the banks and LH2 tanks at the day's start
  double storageEnd = 0.0;    // kg at its end
  std::array<double, 3> lowestPressure{};  // Pa, the lowest of a connected bank of HP, MP, LP; NaN: none
  double peakGasTemperature = 0.0;         // K over the day's fills; NaN without fills
  double dispensedInSteps = 0.0;           // kg dispensed by the day's steps (a fill may cross midnight)
  double balanceError = 0.0;               // kg, start + supplied − dispensed in its steps − end
  bool gh2DeliveryLimitReached = false;    // the day called every delivery it may
  bool swapLimitReached = false;           // the day started every swap it may
};

// The day (or the run of days) at a glance; station-wide values count all dispensers.
struct DaySummary {
  int dispensers = 0;
  double targetSoc = 0.0;      // %
  double demand = 0.0;         // kg: the schedule's fills to 100 % state of charge
  double needed = 0.0;         // kg the scheduled vehicles needed to reach the target state of charge
  double dispensed = 0.0;      // kg
  double servedPercent = 0.0;  // dispensed / needed × 100 (100 when nothing was needed)
  int vehiclesScheduled = 0;
  int servedToTarget = 0;
  int belowTarget = 0;
  int withoutGas = 0;
  std::array<HourSummary, kHoursPerDay> hours{};  // by hour of the day, every day of the run together
  int fills = 0;                                  // fills of the modelled dispenser
  double fillDurationMin = 0.0;                   // s, of the fills (0 without fills)
  double fillDurationMedian = 0.0;
  double fillDurationMax = 0.0;
  double fillDurationP95 = 0.0;       // s, the 95th percentile of the fills that got gas (0 without)
  double peakGasTemperature = 0.0;    // K over all fills (0 without fills)
  double lowestGasTemperature = 0.0;  // K over all fills (0 without fills)
  double peakVehiclePressure = 0.0;   // Pa over all fills
  // %, the highest of any fill's peak pressure over its tank class's nominal working pressure; 0 when
  // no fill has a class
  double peakPressureOfClass = 0.0;
  // Safety screening.
  std::string tankClass;       // H70, H50, H35; empty for a full-tank density of no class
  double pressureLimit = 0.0;  // Pa, 125 % of the class's nominal working pressure; 0 when unknown
  std::vector<int> overTemperatureFills;
  std::vector<int> overPressureFills;
  std::vector<int> belowTargetFills;                    // connected fills that ended below the target
  std::array<ClassLowestPressure, 3> lowestPressure{};  // HP, MP, LP
  // Supply.
  SupplyMode supplyMode = SupplyMode::none;
  std::string supply;             // the supply's word
  double gh2Delivered = 0.0;      // kg into the banks from tube trailers
  double lh2Delivered = 0.0;      // kg into the LH2 tanks
  double lh2Pumped = 0.0;         // kg out of the LH2 tanks (to banks or vehicles)
  double pipelineSupplied = 0.0;  // kg
  double produced = 0.0;          // kg
  double swappedIn = 0.0;         // kg in the full banks brought in
  double swappedOut = 0.0;        // kg in the banks taken away
  int gh2Deliveries = 0;
  int gh2DeliveryLimit = 0;              // a day's
  bool gh2DeliveryLimitReached = false;  // a tube-trailer station used every delivery it may call on a day
  int lh2Deliveries = 0;
  int swapsStarted = 0;
  int swapsCompleted = 0;
  int swapLimit = 0;              // a day's
  bool swapLimitReached = false;  // a trailer-swap station started every swap it may on a day
  bool booster = false;           // the HP compressor fills vehicles directly
  CompressorTally hpCompressor;
  CompressorTally mpCompressor;
  // Hydrogen balance: banks and LH2 tanks.
  double storageStart = 0.0;  // kg
  double storageEnd = 0.0;    // kg
  double balanceError = 0.0;  // kg, start + supplied + swapped in − swapped out − dispensed − end
  // kg, the largest of any step: the change of the storage against the ledger's entries and swaps
  double balanceMaxStepError = 0.0;
  QueueSummary queue;  // with arrivals
  int eventsNotRecorded = 0;
  // Whether the station holds its storage from day to day.
  int days = 1;
  double storageCapacity = 0.0;   // kg, every bank and the LH2 tanks full
  double storageTolerance = 0.0;  // kg, day.start_tolerance_percent of the capacity
  // kg/day: the least-squares slope of the storage at the midnights after the first day (a run of one or
  // two days: the last day's change)
  double storageTrend = 0.0;
  double lastDayStorageChange = 0.0;  // kg, the last day's end less its start
  bool lastDayHeld = false;           // the storage fell no more than the tolerance a day (storageFall)
  RunStart start;                     // how the run started
  CriterionValues thresholds{};       // the verdict's, of the station's [verdict]
  double wallTime = 0.0;              // s of the run on the wall clock
};

// A flow the observer follows from one step to the next: a feed into a bank, a compressor's pair.
struct FlowingPair {
  bool on = false;
  BankName from;      // compressor suction bank
  BankName to;        // target bank; class 0: the vehicle
  double mass = 0.0;  // kg moved since it started
  int changes = 0;    // changes of bank or pair since it started
};

// What the results remember between steps: the flows running, the deliveries under way.
struct FlowsSeen {
  FlowingPair pipeline, production, pump, hpCompressor, mpCompressor;
  int gh2Delivery = 0;  // the delivery under way; 0: none
  int lh2Delivery = 0;
};

inline constexpr std::size_t kNoOpenFill = static_cast<std::size_t>(-1);

struct DayResults {
  std::vector<FillRecord> fills;  // in order of day, hour and position once finished
  std::vector<EventRecord> events;
  std::vector<DayRecord> days;  // one per day that has ended
  DaySummary summary;           // filled in when the run ends
  DayEnergy energy;             // the energy observer's, when the results observer has one
  std::optional<DayCost> cost;  // the run's cost, once the caller has priced it (dayCost)
  // The observer's working state.
  std::vector<std::size_t> openFill;  // per modelled dispenser: its open fill's record, kNoOpenFill none
  FlowsSeen seen;
  int openDay = -1;                   // the day (from 0) whose start is noted; its row is not yet made
  SupplyCounts dayStart;              // the counts at its start
  double dayStorageStart = 0.0;       // kg
  std::array<double, 3> dayLowest{};  // Pa, the day's lowest pressure of each class
  std::array<int, kHoursPerDay> connected{};  // vehicles of each hour of the day connected so far
  std::size_t fillRoom = 0;                   // fills recorded before the room reserved runs out
  std::size_t eventRoom = 0;  // events the day may record: the day's start's and kEventCapacity
  double storage = 0.0;       // kg in the banks and LH2 tanks at the last step's end
  double lh2Start = 0.0;      // kg in the LH2 tanks at the run's start
  std::chrono::steady_clock::time_point start{};
};

// The cost of the run that `results` observed (its energy included), after the run.
inline DayCost dayCost(const CostInputs& costs, const Station& station, const DayResults& results) {
  const DaySummary& s = results.summary;
  return dayCost(costs, station,
                 CostedRun{results.energy, s.produced, s.dispensed, s.days, s.needed,
                           s.gh2Deliveries + s.lh2Deliveries + s.swapsStarted});
}

// What the results observer collects besides the fills, events and summary.
struct ResultsOptions {
  bool energy = true;      // the run's energy (results.energy)
  bool stepPower = false;  // and each step's compressor power
};

// Collects a run's results into `results`: begun when the run starts, a row at each day's end, finished
// when the run ends; with its energy observer, the run's energy too.
class ResultsObserver final : public DayObserver {
 public:
  explicit ResultsObserver(DayResults& results, ResultsOptions options = {})
      : results_(results), energy_(results.energy, options.stepPower), withEnergy_(options.energy) {}
  void runStarted(const Station& station) override;
  void dayStarted(const Station& station) override;
  void vehicleObserved(const Station& station) override;
  void stepEnded(const Station& station) override;
  void dayEnded(const Station& station) override;
  void runEnded(const Station& station) override;

 private:
  DayResults& results_;
  EnergyObserver energy_;
  bool withEnergy_;
};

// The observer's parts, for tests that step a day by hand. Reserves the records' room and notes the
// run's start and its first day's; after setUpDay, before the first step.
void beginDayResults(DayResults& results, const Station& station);

// A day's start (state.day): notes the counts and storage it starts from and makes room for its fills
// and events. Between steps; the first day's is part of beginDayResults.
void recordDayStart(DayResults& results, const Station& station);

// A day's end, before the next day's schedule replaces its own: its row (storage, supply, lowest
// pressures, the vehicles of its schedule) and the scheduled vehicles it never connected.
void recordDayEnd(DayResults& results, const Station& station);

// Sub-step 14a: a fill that starts (the ledger's fill-start event) and the state of the vehicle filled.
void recordFillingVehicle(DayResults& results, const Station& station);

// Sub-step 18a: a fill that ended, the deliveries and swaps, the feeds' and compressors' flows, the
// bank pressures and the step's hydrogen balance.
void recordStepEnd(DayResults& results, const Station& station);

// After the last step: ends the last day (when recordDayEnd has not), closes what the run left running,
// completes each day's row from its fills and computes the summary, with the wall-clock time since the
// run began.
void finishDayResults(DayResults& results, const Station& station);

// The least-squares slope, kg/day, of the storage at the end of every day: the days after the first,
// whose start is not the run's; of a run of one day, its change; 0 without days.
double storageTrend(const std::vector<DayRecord>& days);

// kg a day the storage fell (below 0: rose): of a periodic start, over the run that repeated (or, one
// that never repeated, its later runs); of a full start's run of days, its trend over the days after the
// first; of one day, the day's fall.
double storageFall(const DaySummary& summary);

// The word written for an end reason, e.g. "target-soc".
const char* fillEndWord(FillEndReason reason);

// The word written for an event kind, e.g. "gh2-delivery-start".
const char* eventKindWord(EventKind kind);

}  // namespace h2station
