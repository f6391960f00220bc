#include "dispensing/booster.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "dispensing/dispensing.h"
#include "physics/valve.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "storage/feed_target.h"

namespace h2station {
namespace {

constexpr double kRampLead = 7000000.0;  // Pa the ramp target may run ahead of the hose
constexpr double kLowFlowLimit = 1e-4;   // kg/s, mean of the window below which a fill ends

}  // namespace

void startDirectPhaseTracking(Station& station) {
  station.state.boosterPhase = BoosterPhase::cascade;
  station.state.rampTargetPressure = station.vehicle.initialPressure;
}

void advanceFillTiming(Station& station) {
  StationState& s = station.state;
  DispenserState& d = station.dispenser;
  if (s.fillState != FillState::filling) {
    s.boosterPhase = BoosterPhase::cascade;
    return;
  }
  d.fillElapsed += s.timeStep;
  if (s.rampTargetPressure - kRampLead <= d.hosePressure) s.rampTargetPressure += rampPerStep(station);
  d.averageRampRate = averageRampRate(d, station.vehicle);
}

void limitDirectFlow(Station& station) {
  StationState& s = station.state;
  DispenserState& d = station.dispenser;
  const VehicleTank& v = station.vehicle;
  if (s.fillState != FillState::filling || s.boosterPhase != BoosterPhase::direct) return;
  double q = valveFlow(v.capacity, s.rampTargetPressure, v.pressure, d.hoseTemperature);
  q = std::min(q, v.capacity - v.mass);
  s.directFlowLimit = station.parameters.dispenserCount * q;
  d.activeBankClass = 0;
  d.activeBank = 0;
}

void runBoosterControl(Station& station) {
  RefillCompressor& booster = station.hpCompressor;
  const StationState& s = station.state;
  if (!(s.fillState == FillState::filling &&
        station.dispenser.hosePressure < booster.maximumDischargePressure &&
        s.boosterPhase == BoosterPhase::direct)) {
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
  StationState& s = station.state;
  if (booster.active && booster.sourceBank > 0) {
    const StorageBank& source = bankClass(station, sourceClassOf(station, booster)).banks[booster.sourceBank];
    booster.massFlow = std::min(
        {source.stepStart.density * booster.volumetricCapacity, booster.massCapacity, s.directFlowLimit});
    s.directFlowPerDispenser = booster.massFlow / station.parameters.dispenserCount;
  } else {
    booster.massFlow = 0.0;
    s.directFlowPerDispenser = 0.0;
    booster.dischargeEnthalpy = 0.0;
  }
  // The booster discharges into the hose, against its pressure as the step found it.
  const DispenserState& d = station.dispenser;
  postCompressorFlow(station, booster, booster.sourceBank > 0 ? vehiclePlace(1) : Place{}, d.hosePressure,
                     d.hoseTemperature);
}

void checkLowFlowEnd(Station& station) {
  StationState& s = station.state;
  if (s.fillState != FillState::filling) return;
  const double flow = station.dispenser.dispenserFlow;
  if (s.stepCount < kRecentFlowWindow + 1) {
    s.recentFlows[s.stepCount - 1] = flow;
    return;
  }
  std::rotate(s.recentFlows.begin(), s.recentFlows.begin() + 1, s.recentFlows.end());
  s.recentFlows.back() = flow;
  const double mean = std::accumulate(s.recentFlows.begin(), s.recentFlows.end(), 0.0) * 0.2;
  if (mean < kLowFlowLimit) {
    endFill(station, FillEndReason::lowFlow);
    s.rowInterval = kIdleRowInterval;
  }
}

}  // namespace h2station
