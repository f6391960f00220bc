/*
 * Splits one direct flow among the dispensers that are filling in the direct phase below a given
 * hose pressure. The demand sum and the sharing use the same test, so the shares add up to the
 * whole flow whenever the demand is positive.
 */
#include "storage/direct_flow.h"

#include "station/station.h"

namespace h2station {
namespace {

bool served(const DispenserState& d, double hoseBelow) {
  return d.fillState == FillState::filling && d.boosterPhase == BoosterPhase::direct &&
         d.hosePressure < hoseBelow;
}

}  // namespace

double directFlowDemand(const Station& station, double hoseBelow) {
  double demand = 0.0;
  for (const DispenserState& d : station.dispensers)
    if (served(d, hoseBelow)) demand += d.directFlowLimit;
  return demand;
}

bool anyDirectFill(const Station& station) {
  for (const DispenserState& d : station.dispensers)
    if (d.fillState == FillState::filling && d.boosterPhase == BoosterPhase::direct) return true;
  return false;
}

void shareDirectFlow(Station& station, double flow, double hoseBelow, bool post, const LedgerEntry& source) {
  const double demand = directFlowDemand(station, hoseBelow);
  for (int i = 0; i < static_cast<int>(station.dispensers.size()); ++i) {
    DispenserState& d = station.dispensers[i];
    if (!served(d, hoseBelow)) {
      d.directFlowPerDispenser = 0.0;
      continue;
    }
    // A lone dispenser's share is exactly 1 (a limit over itself), so its flow is the whole flow.
    const double share = demand > 0.0 ? d.directFlowLimit / demand : 0.0;
    // Limits of 0.06 and 0.03 kg/s split a flow of 0.06 into 0.04 and 0.02. The dispenser's own
    // figure is further divided by dispensersInStep, which must not be zero, whereas the ledger
    // mass below carries the undivided share.
    d.directFlowPerDispenser = flow * share / station.dispensersInStep;
    if (!post) continue;
    LedgerEntry entry = source;
    entry.to = vehiclePlace(i + 1);
    entry.mass = flow * share * station.state.timeStep;
    entry.dischargePressure = d.hosePressure;
    entry.dischargeTemperature = d.hoseTemperature;
    postEntry(station.ledger, entry);
  }
}

}  // namespace h2station
