// Vehicles that arrive at given times, wait for a free dispenser and leave: the arrival list as a
// station gives it, the run's vehicles made from it, and the queue in front of the dispensers.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace h2station {

inline constexpr double kNotInList = std::numeric_limits<double>::quiet_NaN();

// One vehicle of an arrival list as its line gives it; a value the line leaves out (NaN, tank class 0)
// is the station's ([vehicle] and [fill]) at the run's set-up.
struct ArrivalLine {
  double time = 0.0;                    // s from the run's start, 0 to below 86 400 × day.days
  int tankClass = 0;                    // 1 H70, 2 H50, 3 H35; 0: vehicle.tank_class
  double capacity = kNotInList;         // kg
  double arrivalSoc = kNotInList;       // %, or
  double arrivalPressure = kNotInList;  // Pa at ambient temperature
  double targetSoc = kNotInList;        // %
  int line = 0;                         // of the file, for messages
};

// The state-of-charge range, %, from which generated vehicles arrive (uniformly).
using SocRange = std::array<double, 2>;

// Where the run's vehicles come from when the station has [arrivals].
enum class ArrivalSource { none, file, poisson };

// What a station gives for its arrivals: the lines of its arrival file, or the arrival SOC range of
// generated arrivals (none: every vehicle arrives at vehicle.arrival_pressure_mpa). The rates of
// generated arrivals follow from the hourly demand, their seed is a parameter.
struct ArrivalPlan {
  ArrivalSource source = ArrivalSource::none;
  std::vector<ArrivalLine> lines;    // in the order of the file
  std::optional<SocRange> socRange;  // generated arrivals
};

// What became of an arriving vehicle.
enum class VehicleFate {
  notArrived,  // its time has not come
  waiting,     // in the queue
  connected,   // at a dispenser (and then filled, as its fill's end says)
  balked,      // found the queue full and left at once
  leftQueue,   // waited as long as it would and left
};

// One vehicle of the run, as its arrival makes it.
struct ArrivingVehicle {
  double time = 0.0;         // s from the run's start
  double fullDensity = 0.0;  // kg/m³ of its tank class
  double capacity = 0.0;     // kg
  double initialMass = 0.0;  // kg on arrival
  double targetSoc = 0.0;    // %
  int day = 0;               // of the run, from 0, of its arrival
  int hour = 0;              // of the day of its arrival, 0..23
  int position = 0;          // its place among the arrivals of its hour, from 1
  VehicleFate fate = VehicleFate::notArrived;
  double leftAt = 0.0;   // s: when it balked or left the queue
  int dispenser = 0;     // connected: the dispenser, from 1
  int fill = 0;          // connected: the fill number
  double dispensed = 0;  // kg it received
};

// The vehicles of a run with arrivals and the queue they form. Sized at set-up; the step allocates
// nothing.
struct ArrivalDay {
  bool active = false;                    // the station has [arrivals]: these are the run's vehicles
  std::vector<ArrivingVehicle> vehicles;  // by arrival time; equal times in the order given
  std::size_t next = 0;                   // the first vehicle that has not arrived yet
  std::vector<int> queue;                 // vehicles that joined the queue, in order; room for all
  std::size_t queueHead = 0;              // queue[queueHead..] are waiting
  int mostWaiting = std::numeric_limits<int>::max();             // arrivals.max_queue
  double longestWait = std::numeric_limits<double>::infinity();  // s, arrivals.max_wait_min
};

// Vehicles waiting now.
inline int queueLength(const ArrivalDay& day) {
  return static_cast<int>(day.queue.size() - day.queueHead);
}

}  // namespace h2station
