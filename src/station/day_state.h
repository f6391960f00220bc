// The scalar state of the day: clock, counters, the schedule's arrivals and the dispensed masses. Each
// dispenser's fill is its own (dispenser_records.h).
#pragma once

#include <cstdint>
#include <vector>

#include "physics/tank_domain.h"
#include "station/dispenser_records.h"

namespace h2station {

inline constexpr int kIdleRowInterval = 20;  // steps between time-series rows while no vehicle is filled

// The first state outside the physical domain that a step reached; the run stops in that step.
struct DomainFault {
  bool found = false;
  double time = 0.0;  // s from the run's start, the end of the step
  int classCode = 0;  // the bank's class (1 HP, 2 MP, 3 LP); 0: the vehicle at a dispenser
  int number = 0;     // the bank, or the dispenser from 1
  TankQuantity quantity = TankQuantity::mass;
  double value = 0.0;  // kg, Pa or K
};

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
  double arrivalTime = 0.0;         // s, earliest time of the next arrival
  int rowInterval = kIdleRowInterval;  // 1 while a vehicle is filled
  int vehicleNumberShown = 0;
  int vehicleSteps = 0;  // vehicle tank steps, over all dispensers
  // The day's [hour 0..24][position 0..n] kg by one dispenser.
  std::vector<std::vector<double>> dispensedMass;
  double dispensedTotal = 0.0;       // kg since the run's start, all dispensers
  double dispensedAtSocLimit = 0.0;  // kg, all dispensers, fills that reached the target
  DomainFault fault;                 // found: the run stopped at a state outside the physical domain
};

// How the run started: with every bank full, or from a periodic start, which repeats the run from its
// own end state until it ends where it began and reports that steady run.
struct RunStart {
  bool periodic = false;
  int iterations = 0;     // runs of the periodic start; the reported run repeats the last of them
  bool converged = true;  // the last of them ended where it began, within the tolerance
  // kg a day the storage fell (below 0: rose): over the last run, or over the later runs of a start
  // that has not repeated
  double storageFall = 0.0;
};

// The hour of the day of the current step, 0..23 (24 in the last steps of the run).
inline int hourOfDay(const StationState& s) {
  return s.hourIndex - s.dayStartHour;
}

}  // namespace h2station
