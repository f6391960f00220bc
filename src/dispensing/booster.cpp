#include "dispensing/booster.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "dispensing/dispensing.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "storage/direct_flow.h"
#include "storage/feed_target.h"

namespace h2station {
namespace {

constexpr double kRampLead = 7000000.0;  // Pa the ramp target may run ahead of the hose
constexpr double kLowFlowLimit = 1e-4;   // kg/s, mean of the window below which a fill ends

}  // namespace

// Needs connectVehicle to have run first, since that sets the initial pressure read here.
void startDirectPhaseTracking(Station& station, int dispenser) {
  DispenserState& d = station.dispensers[dispenser];
  d.boosterPhase = BoosterPhase::cascade;
  d.rampTargetPressure = station.vehicles[dispenser].initialPressure;
}

void advanceFillTiming(Station& station, int dispenser) {
  DispenserState& d = station.dispensers[dispenser];
  if (d.fillState != FillState::filling) {
    d.boosterPhase = BoosterPhase::cascade;
    return;
  }
  d.fillElapsed += station.state.timeStep;
  // The target climbs only while it leads the hose by at most 7 MPa: with the hose at 23 MPa it
  // still moves on from 30 MPa, but at 30.1 MPa it waits.
  if (d.rampTargetPressure - kRampLead <= d.hosePressure) d.rampTargetPressure += rampPerStep(station, d);
  d.averageRampRate = averageRampRate(d, station.vehicles[dispenser]);
}

void runBoosterControl(Station& station) {
  RefillCompressor& booster = station.hpCompressor;
  // The booster runs while a dispenser in the direct phase has its hose below the discharge limit.
  bool wanted = false;
  for (const DispenserState& d : station.dispensers)
    wanted =
        wanted || (d.fillState == FillState::filling && d.hosePressure < booster.maximumDischargePressure &&
                   d.boosterPhase == BoosterPhase::direct);
  if (!wanted) {
    booster.active = false;
    booster.stopRequested = false;
    booster.sourceBank = 0;
    return;
  }
  booster.active = false;
  booster.sourceBank = 0;
  chooseSource(station, booster);  // with no bank to draw from, the booster stays idle this step
}

void computeBoosterFlow(Station& station) {
  RefillCompressor& booster = station.hpCompressor;
  const double hoseBelow = booster.maximumDischargePressure;
  if (booster.active && booster.sourceBank > 0) {
    const int sourceClass = sourceClassOf(station, booster);
    const StorageBank& source = bankClass(station, sourceClass).banks[booster.sourceBank];
    booster.massFlow = std::min({source.stepStart.density * booster.volumetricCapacity, booster.massCapacity,
                                 directFlowDemand(station, hoseBelow)});
    // The booster discharges into each hose it feeds, against its pressure as the step found it.
    LedgerEntry flow{
        Mover::hpCompressor, bankPlace(sourceClass, booster.sourceBank), {}, 0.0, booster.dischargeEnthalpy};
    flow.suctionPressure = source.stepStart.pressure;
    flow.suctionTemperature = source.stepStart.temperature;
    shareDirectFlow(station, booster.massFlow, hoseBelow, true, flow);
  } else {
    booster.massFlow = 0.0;
    booster.dischargeEnthalpy = 0.0;
    shareDirectFlow(station, 0.0, hoseBelow, false, {});
  }
}

void checkLowFlowEnd(Station& station, int dispenser) {
  DispenserState& d = station.dispensers[dispenser];
  const StationState& s = station.state;
  if (d.fillState != FillState::filling) return;
  const double flow = d.dispenserFlow;
  if (s.stepCount < kRecentFlowWindow + 1) {
    d.recentFlows[s.stepCount - 1] = flow;
    return;
  }
  std::rotate(d.recentFlows.begin(), d.recentFlows.begin() + 1, d.recentFlows.end());
  d.recentFlows.back() = flow;
  // The factor 0.2 averages a window of five, so it must change together with kRecentFlowWindow.
  const double mean = std::accumulate(d.recentFlows.begin(), d.recentFlows.end(), 0.0) * 0.2;
  if (mean < kLowFlowLimit) endFill(station, dispenser, FillEndReason::lowFlow);
}

}  // namespace h2station
