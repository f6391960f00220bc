// The periodic start (day.start = "periodic"): the run is repeated from its own end state until the
// storage at its end is the storage at its start (each bank class's mass and the LH2 tanks', within
// day.start_tolerance_percent of the storage's capacity), so that the reported run is one the station can
// serve every time, not once on banks that start full.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "day/day_observer.h"
#include "station/station.h"

namespace h2station {

inline constexpr int kFullStart = 0;  // day.start codes
inline constexpr int kPeriodicStart = 1;

// What a run carries into the next repetition: every bank's gas and wall, the LH2 tanks' mass. A
// delivery, swap or compressor under way starts afresh, as on any run's first step.
struct CarriedStorage {
  std::vector<StorageBank> banks;  // every class's banks 1..count in turn
  std::vector<double> walls;       // K, their wall nodes, bank after bank
  double lh2Mass = 0.0;            // kg
};

// The storage of a set-up or finished station.
CarriedStorage carriedStorage(const Station& station);

// Puts `carried` into a station just set up (setUpDay) with the same banks.
void restoreStorage(Station& station, const CarriedStorage& carried);

// kg: every bank and the LH2 tanks full.
double storageCapacity(const Station& station);

// Sets up and runs the station's run until it repeats (or day.start_max_iterations runs), without the
// observers, then runs that repeating run again with them; station.start tells how it went. Returns
// the set-up message, if any.
std::optional<std::string> runPeriodicStart(Station& station, DayForm form, DayObservers observers);

}  // namespace h2station
