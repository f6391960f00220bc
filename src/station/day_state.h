// The scalar state of the day: clock, counters, fill state, arrivals and dispensed masses.
#pragma once

#include <array>
#include <vector>

namespace h2station {

// A fill is ended within the step that decides so: `ending` lasts only until the step schedules the
// next arrival.
enum class FillState { idle, filling, ending };

// Why a fill ended, written where the day ends it; nothing in the day reads it. The last two are never
// set by the day: the results use them for a fill still running when the day ends and for a scheduled
// vehicle that was never connected.
enum class FillEndReason {
  none,
  targetSoc,
  stalled,
  lowFlow,
  hourEnd,
  dayEnd,
  notConnected,
  outsideProtocol,   // the ambient temperature lies outside the protocol's table: no fill
  endPressure,       // the protocol's end pressure
  temperatureLimit,  // fill.stop_at_limits: the gas at 85 °C
  pressureLimit,     // fill.stop_at_limits: the tank class's pressure limit
};

// The booster form fills from the banks (cascade) until they can fill no further, then directly.
enum class BoosterPhase { cascade, direct };

inline constexpr int kRecentFlowWindow = 5;
inline constexpr int kIdleRowInterval = 20;  // steps between time-series rows while no vehicle is filled

struct StationState {
  double clock = 0.0;     // s, the end of the current step
  double timeStep = 1.0;  // s
  int stepCount = 0;
  int stepsSinceRow = 0;            // steps since the last time-series row
  bool running = true;              // until the run has ended
  int days = 1;                     // days of the run
  int day = 0;                      // the day of the run, from 0
  int dayStartHour = 0;             // hourIndex of the day's hour 0: 24 × day
  bool dayOver = false;             // the day reached its midnight; the next one starts before the next step
  int hourIndex = 0;                // hour of the run: 24 × day + the hour of the day (see hourOfDay)
  int vehicleInHour = 0;            // position of the current (or last) vehicle in its hour, from 1
  int fillingEvents = 0;            // fills started since the start of the run
  double ambientTemperature = 0.0;  // K, of the current hour: what every use of the ambient sees
  FillState fillState = FillState::idle;
  FillState previousFillState = FillState::idle;
  FillEndReason fillEndReason = FillEndReason::none;  // of the latest fill that ended
  double arrivalTime = 0.0;                           // s, earliest time of the next arrival
  double fillEndTime = 0.0;                           // s, nominal end of the current fill
  int rowInterval = kIdleRowInterval;                 // 1 while a vehicle is filled
  int vehicleNumberShown = 0;
  int vehicleSteps = 0;  // steps in which the filling vehicle's tank was advanced
  // The day's [hour 0..24][position 0..n] kg by one dispenser.
  std::vector<std::vector<double>> dispensedMass;
  double dispensedTotal = 0.0;       // kg since the run's start, all dispensers
  double dispensedAtSocLimit = 0.0;  // kg, all dispensers, fills that reached the target
  // Booster form.
  BoosterPhase boosterPhase = BoosterPhase::cascade;
  double rampTargetPressure = 0.0;                      // Pa
  double directFlowLimit = 0.0;                         // kg/s for all dispensers together
  double directFlowPerDispenser = 0.0;                  // kg/s
  std::array<double, kRecentFlowWindow> recentFlows{};  // kg/s of the last five filling steps, oldest first
};

// The hour of the day of the current step, 0..23 (24 in the last steps of the run).
inline int hourOfDay(const StationState& s) {
  return s.hourIndex - s.dayStartHour;
}

}  // namespace h2station
