// The scalar state of the day: clock, counters, fill state, arrivals and dispensed masses.
#pragma once

#include <array>
#include <vector>

namespace h2station {

inline constexpr int kFillIdle = 0;
inline constexpr int kFilling = 1;
inline constexpr int kFillEnding = -1;
inline constexpr int kRecentFlowWindow = 5;
inline constexpr int kIdleRowInterval = 20;  // steps between time-series rows while no vehicle is filled

struct StationState {
  double clock = 0.0;     // s, the end of the current step
  double timeStep = 1.0;  // s
  int stepCount = 0;
  int stepsSinceRow = 0;  // steps since the last time-series row
  int running = 1;        // 1 while the day runs, −1 once it has ended
  int hourIndex = 0;      // 0..23, 24 in the last steps of the day
  int vehicleInHour = 0;  // position of the current (or last) vehicle in its hour, from 1
  int fillingEvents = 0;  // fills started since the start of the day
  int fillState = kFillIdle;
  int previousFillState = kFillIdle;
  double arrivalTime = 0.0;            // s, earliest time of the next arrival
  double fillEndTime = 0.0;            // s, nominal end of the current fill
  int rowInterval = kIdleRowInterval;  // 1 while a vehicle is filled
  int vehicleNumberShown = 0;
  int vehicleSteps = 0;                            // steps in which the filling vehicle's tank was advanced
  std::vector<std::vector<double>> dispensedMass;  // [hour 0..24][position 0..n] kg by one dispenser
  double dispensedTotal = 0.0;                     // kg, all dispensers
  double dispensedAtSocLimit = 0.0;                // kg, all dispensers, fills that reached the target
  // Booster form.
  int boosterPhase = 0;                                 // 1 in the direct phase of a fill
  double rampTargetPressure = 0.0;                      // Pa
  double directFlowLimit = 0.0;                         // kg/s for all dispensers together
  double directFlowPerDispenser = 0.0;                  // kg/s
  std::array<double, kRecentFlowWindow> recentFlows{};  // kg/s of the last five filling steps, oldest first
};

}  // namespace h2station
