#include "day/periodic_start.h"

#include <algorithm>
#include <cmath>

#include "day/day_loop.h"
#include "day/physical_domain.h"

namespace h2station {
namespace {

int bankTank(const BankClass& c, int bank) {
  return c.firstTank + bank - 1;
}

double totalMass(const CarriedStorage& s) {
  double mass = s.lh2Mass;
  for (const StorageBank& bank : s.banks) mass += bank.mass;
  return mass;
}

// True when every bank class and the LH2 tanks end within `tolerance` kg of where they began. Within a
// class the banks take their turns in cascade by pressure, and which of them holds the gas at midnight
// may shift from one day to the next without changing what the class can give; the class's mass is
// what must repeat.
bool repeats(const Station& station, const CarriedStorage& begin, const CarriedStorage& end,
             double tolerance) {
  if (std::abs(end.lh2Mass - begin.lh2Mass) > tolerance) return false;
  std::size_t bank = 0;
  for (const BankClass& c : station.classes) {
    double change = 0.0;
    for (int i = 1; i <= c.count; ++i, ++bank) change += end.banks[bank].mass - begin.banks[bank].mass;
    if (!(std::abs(change) <= tolerance)) return false;
  }
  return true;
}

// kg a day the storage fell over the later runs of a start that has not repeated: over the last even
// number of runs up to half of them, so that a station whose deliveries come every other day (its
// storage alternating between two midnights) shows its drift, not its swing.
double meanFall(const std::vector<double>& midnights, double last, int days) {
  const std::size_t runs = midnights.size();
  std::size_t window = std::max<std::size_t>(runs / 2 / 2 * 2, 1);
  if (window > runs) window = runs;
  return (midnights[runs - window] - last) / (static_cast<double>(window) * std::max(days, 1));
}

}  // namespace

CarriedStorage carriedStorage(const Station& station) {
  CarriedStorage s;
  const int nodes = station.bankBatch.nodes;
  for (const BankClass& c : station.classes)
    for (int i = 1; i <= c.count; ++i) {
      s.banks.push_back(c.banks[i]);
      for (int n = 0; n < nodes; ++n) s.walls.push_back(wallNode(station.bankBatch, bankTank(c, i), n));
    }
  s.lh2Mass = station.lh2Storage.mass;
  return s;
}

void restoreStorage(Station& station, const CarriedStorage& carried) {
  const int nodes = station.bankBatch.nodes;
  std::size_t bank = 0, wall = 0;
  double stored = 0.0;
  for (BankClass& c : station.classes)
    for (int i = 1; i <= c.count; ++i) {
      c.banks[i] = carried.banks[bank++];
      stored += c.banks[i].mass;
      for (int n = 0; n < nodes; ++n) wallNode(station.bankBatch, bankTank(c, i), n) = carried.walls[wall++];
    }
  station.storage.storedMass = stored;
  station.storage.storageLevel = stored / station.storage.initialStoredMass * 100.0;
  Lh2Storage& lh2 = station.lh2Storage;
  lh2.mass = carried.lh2Mass;
  lh2.level = lh2.capacity > 0.0 ? lh2.mass / lh2.capacity * 100.0 : 0.0;
}

double storageCapacity(const Station& station) {
  double capacity = station.lh2Storage.capacity;
  for (const BankClass& c : station.classes) capacity += c.fullMass * c.count;
  return capacity;
}

std::optional<std::string> runPeriodicStart(Station& station, DayForm form, DayObservers observers) {
  const StationParameters& p = station.parameters;
  station.start = RunStart{true, 0, false, 0.0};
  std::optional<CarriedStorage> carried;
  std::vector<double> midnights;  // kg, the storage at the start of each run
  while (true) {
    if (auto problem = setUpDay(station, form)) return problem;
    if (carried) restoreStorage(station, *carried);
    CarriedStorage begin = carriedStorage(station);
    const double tolerance = p.startTolerance / 100.0 * storageCapacity(station);
    runDay(station);
    if (station.state.fault.found) return domainFaultMessage(station.state.fault);
    CarriedStorage end = carriedStorage(station);
    RunStart& start = station.start;
    start.iterations += 1;
    start.converged = repeats(station, begin, end, tolerance);
    midnights.push_back(totalMass(begin));
    start.storageFall = start.converged ? (totalMass(begin) - totalMass(end)) / std::max(p.days, 1)
                                        : meanFall(midnights, totalMass(end), p.days);
    if (start.converged || start.iterations >= p.startMaxIterations) {
      // The run that repeated (or the last one tried), again, with the observers.
      if (auto problem = setUpDay(station, form)) return problem;
      restoreStorage(station, begin);
      runDay(station, observers);
      if (station.state.fault.found) return domainFaultMessage(station.state.fault);
      return std::nullopt;
    }
    carried = std::move(end);
  }
}

}  // namespace h2station
