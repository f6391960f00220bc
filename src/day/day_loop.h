// The 24-hour day: set-up, then one-second steps whose sub-steps run in one fixed order. The four forms
// of the day run this one loop; where a form changes a sub-step, that sub-step takes the form into
// account. A run of several days (day.days) is this loop on one clock: at each midnight the next day's
// schedule takes over and everything else (banks, walls, supplies, compressors, a fill) carries on.
#pragma once

#include <optional>
#include <string>

#include "day/day_observer.h"
#include "station/station.h"

namespace h2station {

// Everything a run needs before its first step: the dispensers and vehicle geometry, the first day's
// schedule (every later day's checked) or the run's arrival list, banks (in the booster form without
// HP storage), compressors, supplies and the ledger's room. The parameters are not changed. Returns the
// one-line message of a station that cannot be laid out.
std::optional<std::string> setUpDay(Station& station, DayForm form);

// One step of the day. Its sub-steps always run in this order, each a named operation (the numbers
// stand beside them in the code); those of a fill run for every modelled dispenser in turn:
//   1  advanceClock          the clock, and the switches that hold for one step only
//   2  rollOverHour          the hour index, the position of the vehicle within the hour and the
//                            ambient temperature of the hour
//   3  orderBanksByPressure  HP, MP, LP (3a, trailer groups: connectFirstTrailer)
//   4  checkFillAbort        a fill the banks can no longer ramp ends after its nominal time
//   5  checkArrival          the next vehicle of the hour arrives (startFill); with arrivals, the
//                            vehicles of the list arrive, queue and connect (admitArrivals)
//   6  checkHourEnd          a fill ends before the changeover time of the hour's end (not with arrivals)
//                            (6a, booster: advanceFillTiming)
//   7  takeStepStartSnapshot the step-start copy of every bank, the storage level
//   8  selectDispensingBank  the bank that dispenses, in cascade
//   9  runSupply             the station's supply, then the LH2 pump
//  10  runCompressors        the HP compressor (or booster), then the MP compressor
//  11  advanceHoseAndFlow    the hose pressure ramp and the dispenser flow
//  12  advanceBanks          every bank's mass balance and thermal step, from the flows decided above
//  13  advanceFillingVehicles the vehicles' mass and thermal steps, together (booster: checkLowFlowEnd)
//                            (13a checkPhysicalDomain: a tank outside the physical domain stops the
//                            run in this step, before any observer sees it)
//  14  rowIfDue              the time-series row is due: the observers write it (14a: they observe
//                            the vehicle)
//  15  endFillIfDone         the state-of-charge test; 16: the end of a fill (finishFill)
//  17  releaseAfterFill      after a fill, the banks are free and refills and feeds choose afresh
//  18                        the fill state is remembered for the next step (18a: the observers
//                            observe the step's end)
//  19                        every kProgressInterval steps, the observers' progress point: an
//                            observer that cannot go on (an output that failed) ends the day
//  20                        the run ends once the clock passes the last day's 24 h; an earlier day
//                            ends at its midnight (dayOver), and startNextDay begins the next
// The observers only read the station and its ledger; without them the step is the day's alone.
void runStep(Station& station, DayObservers observers = {});

// Between two days, once a step has ended a day that is not the run's last: the next day's schedule
// (its demand, its hours' ambient temperatures; with arrivals, the run's list goes on), its record of
// dispensed masses and the supplies' daily limits. The one place that allocates after set-up, outside
// every step.
void startNextDay(Station& station);

// Runs every day of the run to its end; the station must have been set up. The observers see the
// run's start, each day's start, every step, each day's end and the run's end.
void runDay(Station& station, DayObservers observers = {});

// Sub-step 1: the clock advances one step; the switches that hold for one step only are cleared.
void advanceClock(Station& station);

// One refill compressor's part of sub-step 10, when it is present: its feed-target stop, its control
// and its flow.
void runRefillCompressor(Station& station, RefillCompressor& compressor);

// The arrival of the next vehicle of the hour, at dispenser 1.
void startFill(Station& station);

// Schedules what comes after the fill at dispenser `d` has ended (the next arrival of the hour) and
// returns its fill state to idle.
void finishFill(Station& station, int d);

// The four forms of the day: set up and run (with the observers, as runDay). Each returns the set-up
// message, or the message of a run that left the physical domain (see physical_domain.h), if any.
std::optional<std::string> simulateDay(Station& station, DayObservers observers = {});
std::optional<std::string> simulateDayBooster(Station& station, DayObservers observers = {});
std::optional<std::string> simulateDayTrailerGroups(Station& station, DayObservers observers = {});
std::optional<std::string> simulateDayBoosterTrailerGroups(Station& station, DayObservers observers = {});

}  // namespace h2station
