/*
 * Tests the tanks' mass, pressure and temperature and turns the first failure into a readable
 * sentence. The check stores the failure in the station's state and clears its running flag;
 * runPeriodicStart looks at that fault after runDay and returns the message built from it.
 */
#include "day/physical_domain.h"

#include <cmath>
#include <cstdio>

#include "base/text_input.h"
#include "base/units.h"

namespace h2station {
namespace {

constexpr const char* kClassNames[] = {"HP", "MP", "LP"};

void keepFault(Station& station, int classCode, int number, TankQuantity quantity, double value) {
  station.state.fault = {true, station.state.clock, classCode, number, quantity, value};
  station.state.running = false;
}

std::string clockText(double seconds) {
  const long whole = std::isfinite(seconds) ? static_cast<long>(seconds) : 0;
  const long inDay = whole % static_cast<long>(kSecondsPerDay);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", inDay / 3600, inDay / 60 % 60, inDay % 60);
  return text;
}

}  // namespace

bool checkPhysicalDomain(Station& station) {
  TankQuantity quantity{};
  double value = 0.0;
  for (const BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      const StorageBank& bank = c.banks[i];
      if (outsideTankDomain(bank.mass, bank.pressure, bank.temperature, quantity, value)) {
        keepFault(station, c.code, i, quantity, value);
        return false;
      }
    }
  }
  for (std::size_t d = 0; d < station.dispensers.size(); ++d) {
    // Without a fill the vehicle may hold the zeros set by clearShownFillValues, which are no tank
    // state to judge.
    if (station.dispensers[d].fillState != FillState::filling) continue;
    const VehicleTank& v = station.vehicles[d];
    if (outsideTankDomain(v.mass, v.pressure, v.temperature, quantity, value)) {
      // Class code 0 marks a vehicle; dispensers count from 0 here but from 1 in the fault.
      keepFault(station, 0, static_cast<int>(d) + 1, quantity, value);
      return false;
    }
  }
  return true;
}

std::string domainFaultMessage(const DomainFault& fault) {
  const std::string tank =
      fault.classCode >= 1 && fault.classCode <= 3
          ? "bank " + std::string(kClassNames[fault.classCode - 1]) + std::to_string(fault.number)
          : "the vehicle at dispenser " + std::to_string(fault.number);
  // Days count from 1: 90061.7 s falls on day 2.
  const int day = static_cast<int>(fault.time / kSecondsPerDay) + 1;
  return "The day left its physical domain at " + clockText(fault.time) + " of day " + std::to_string(day) +
         " (" + numberInMessage(fault.time) + " s): " + tank + "'s " +
         tankQuantityText(fault.quantity, fault.value) +
         ". The station draws more than its storage holds or fills beyond what one step can take (see the "
         "vehicle capacity, bank volumes, bores and rates); the run was stopped.";
}

}  // namespace h2station
