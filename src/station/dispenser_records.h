// The dispensers of one station: each one's hose, flow, the bank it draws from and the fill it is at.
#pragma once

#include <array>
#include <limits>

namespace h2station {

inline constexpr double kShownIdleTemperature = 273.15;  // K shown for the hose and vehicle between fills

// A fill is ended within the step that decides so: `ending` lasts only until the step schedules the
// next arrival.
enum class FillState { idle, filling, ending };

// Why a fill ended, written where the day ends it; nothing in the day reads it. The results use
// dayEnd for a fill still running when the day ends and notConnected for a vehicle never connected;
// balked and leftQueue are vehicles of an arrival list that left without a fill.
enum class FillEndReason {
  none,
  targetSoc,
  stalled,
  lowFlow,
  hourEnd,
  dayEnd,
  notConnected,
  balked,            // arrivals: found the queue full and left at once
  leftQueue,         // arrivals: waited as long as it would and left
  outsideProtocol,   // the ambient temperature lies outside the protocol's table: no fill
  endPressure,       // the protocol's end pressure
  temperatureLimit,  // fill.stop_at_limits: the gas at 85 °C
  pressureLimit,     // fill.stop_at_limits: the tank class's pressure limit
  cascadeExhausted,  // pressure-following: no bank stands the switch margin above the vehicle
  behindRamp,        // pressure-following: behind the ramp's band, or without flow, for the hold time
};

// True for the ends that come at the start of a step, before its flow (the stall, the hour's end, a
// fill outside its protocol): the fill's last flow was in the step before.
inline bool endsBeforeTheStepsFlow(FillEndReason reason) {
  return reason == FillEndReason::stalled || reason == FillEndReason::hourEnd ||
         reason == FillEndReason::outsideProtocol || reason == FillEndReason::cascadeExhausted ||
         reason == FillEndReason::behindRamp;
}

// The booster form fills from the banks (cascade) until they can fill no further, then directly.
enum class BoosterPhase { cascade, direct };

inline constexpr int kRecentFlowWindow = 5;

// One row of a fill protocol's table: the ramp rate and end pressure of a fill at an ambient temperature.
struct FillProtocolRow {
  double ambientTemperature;  // K
  double rampRate;            // Pa/s
  double endPressure;         // Pa
};

struct DispenserState {
  int activeBankClass = 0;          // 0 none, 1 HP, 2 MP, 3 LP
  int activeBank = 0;               // 0 none
  double activeBankPressure = 0.0;  // Pa after the dispensing bank's latest thermal step
  double activeClassMinimum = 0.0;  // Pa
  double hosePressure = 0.0;        // Pa, the ramped set point (pressure-following: what the bank gives)
  double hoseTemperature = 0.0;     // K
  double hoseDensity = 0.0;         // kg/m³
  double hoseInternalEnergy = 0.0;  // J/kg
  double hoseEnthalpy = 0.0;        // J/kg
  double hoseViscosity = 0.0;       // Pa·s
  double dispenserFlow = 0.0;       // kg/s of one dispenser this step
  double dispensingMassFlow = 0.0;  // kg/s, mean since the last time-series row
  bool noBankAvailable = false;     // this step's search found no bank
  bool cascadeExhausted = false;    // a search has failed since the vehicle was connected
  bool newVehicle = false;          // 1 only in the step of connection
  double fillElapsed = 0.0;         // s since connection
  double averageRampRate = 0.0;     // Pa/s since connection
  double rampRate = 0.0;            // Pa/s of this fill's hose set point, from its protocol
  double endPressure = std::numeric_limits<double>::infinity();  // Pa at which this fill ends
  // Pressure-following: the ramp is the controller's target, which the hose follows as far as the
  // dispensing bank allows.
  double rampTarget = 0.0;       // Pa, from the arrival pressure at the ramp rate, up to its ceiling
  double rampCeiling = 0.0;      // Pa, the end pressure or the tank class's pressure limit, the lower
  double behindRampTime = 0.0;   // s of this fill with the hose below the ramp's band
  double behindRampSpell = 0.0;  // s since the fill was last within the band with flow
  // The fill at this dispenser.
  int fill = 0;  // number of the current (or last) fill, counted over the day's fills from 1
  FillState fillState = FillState::idle;
  FillState previousFillState = FillState::idle;      // at the end of the previous step
  FillEndReason fillEndReason = FillEndReason::none;  // of the latest fill that ended
  double fillEndTime = 0.0;                           // s, nominal end of the current fill
  double targetSoc = 0.0;                             // % at which the current fill ends
  int vehicle = -1;       // arrivals: the vehicle of the day's list at the dispenser, from 0; -1 none
  double freeFrom = 0.0;  // s, arrivals: the dispenser takes a vehicle from then, after the changeover
  // Booster form.
  BoosterPhase boosterPhase = BoosterPhase::cascade;
  double rampTargetPressure = 0.0;                      // Pa
  double directFlowLimit = 0.0;                         // kg/s for the dispensers this one stands for
  double directFlowPerDispenser = 0.0;                  // kg/s the booster or LH2 pump gives one of them
  std::array<double, kRecentFlowWindow> recentFlows{};  // kg/s of the last five filling steps, oldest first
};

}  // namespace h2station
