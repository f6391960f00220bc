// The 24-hour day: set-up, then one-second steps whose sub-steps run in one fixed order. The four forms
// of the day run this one loop; where a form changes a sub-step, that sub-step takes the form into
// account.
#pragma once

#include <optional>
#include <string>

#include "day/results.h"
#include "station/station.h"

namespace h2station {

// Everything a day needs before its first step: vehicle geometry, schedule, the form's parameter
// changes, banks, compressors, supplies and the time-series header. Returns the one-line message of a
// station that cannot be laid out.
std::optional<std::string> setUpDay(Station& station, DayForm form);

// One step of the day. Its sub-steps always run in this order, each a named operation (the numbers
// stand beside them in the code):
//   1  advanceClock          the clock, and the switches that hold for one step only
//   2  rollOverHour          the hour index and the position of the vehicle within the hour
//   3  orderBanksByPressure  HP, MP, LP (3a, trailer groups: connectFirstTrailer)
//   4  checkFillAbort        a fill the banks can no longer ramp ends after its nominal time
//   5  checkArrival          the next vehicle of the hour arrives (startFill)
//   6  checkHourEnd          a fill ends before the changeover time of the hour's end
//                            (6a, booster: advanceFillTiming)
//   7  takeStepStartSnapshot the step-start copy of every bank, the storage level
//   8  selectDispensingBank  the bank that dispenses, in cascade
//   9  runSupply             the station's supply, then the LH2 pump
//  10  runCompressors        the HP compressor (or booster), then the MP compressor
//  11  advanceHoseAndFlow    the hose pressure ramp and the dispenser flow
//  12  advanceBanks          every bank's mass balance and thermal step, from the flows decided above
//  13  advanceFillingVehicle the vehicle's mass and thermal step (booster: checkLowFlowEnd)
//  14  writeRowIfDue         the time-series row (14a: the results observe the vehicle)
//  15  endFillIfDone         the state-of-charge test; 16: the end of a fill (finishFill)
//  17  releaseAfterFill      after a fill, the banks are free and refills and feeds choose afresh
//  18                        the fill state is remembered for the next step (18a: the results
//                            observe the step's end)
//  19  showProgress          every 900 steps (the observer's progress line is shown at 18a)
//  20                        the day ends once the clock passes 24 h
// The observer only reads the station; without one the step is the day's alone.
void runStep(Station& station, const DayObserver& observer = {});

// Runs the day to its end and writes the hourly file; the station must have been set up. With an
// observer, the day's results are collected into its record (begun and finished here) and its
// progress line is shown.
void runDay(Station& station, const DayObserver& observer = {});

// Sub-step 1: the clock advances one step; the switches that hold for one step only are cleared.
void advanceClock(Station& station);

// One refill compressor's part of sub-step 10, when it is present: its feed-target stop, its control
// and its flow.
void runRefillCompressor(Station& station, RefillCompressor& compressor);

// The arrival of the next vehicle of the hour.
void startFill(Station& station);

// Schedules the next arrival once a fill has ended and returns the fill state to idle.
void finishFill(Station& station);

// The four forms of the day: set up and run (with the observer, as runDay). Each returns the set-up
// message, if any.
std::optional<std::string> simulateDay(Station& station, const DayObserver& observer = {});
std::optional<std::string> simulateDayBooster(Station& station, const DayObserver& observer = {});
std::optional<std::string> simulateDayTrailerGroups(Station& station, const DayObserver& observer = {});
std::optional<std::string> simulateDayBoosterTrailerGroups(Station& station,
                                                           const DayObserver& observer = {});

}  // namespace h2station
