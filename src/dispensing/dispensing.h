// Dispensing: the vehicle connection, the choice of the dispensing bank in cascade, the hose pressure
// ramp, the valve flow, the vehicle's mass and thermal step and the end of a fill. The station's
// dispensers work in step and are modelled by one.
#pragma once

#include "physics/filled_tank.h"
#include "station/day_state.h"
#include "station/dispenser_records.h"

namespace h2station {

struct Station;

// The rise of the hose pressure set point in one step at the ramp rate, Pa.
double rampPerStep(const Station& station);

// Mean ramp rate since connection, Pa/s, from the hose pressure and the elapsed fill time.
double averageRampRate(const DispenserState& dispenser, const VehicleTank& vehicle);

// Connects the arriving vehicle holding `initialMass` kg at ambient temperature, with the ramp rate and
// end pressure of its fill protocol; outside the protocol the fill ends before it starts.
void connectVehicle(Station& station, double initialMass);

// Ends the fill in this step for `reason`: the fill state is `ending` until the step schedules the next
// arrival.
void endFill(Station& station, FillEndReason reason);

// After the bank step: the dispenser notes the pressure its bank ended the step with, which the next
// step's bank selection compares with the hose.
void noteDispensingBankPressure(Station& station);

// Ends a fill that the banks can no longer ramp once its nominal time is over.
void checkFillAbort(Station& station);

// Keeps, changes or (between fills) releases the dispensing bank: the lowest-pressure usable bank of
// the lowest usable class, LP first.
void selectDispensingBank(Station& station);

// Hose pressure ramp, hose state and dispenser flow of the step.
void advanceHoseAndFlow(Station& station);

// Mass, heat transfer and thermal step of the vehicle tank.
void advanceVehicle(Station& station);

// Ends the fill at the state-of-charge target and counts its mass, or at its protocol's end pressure or
// (fill.stop_at_limits) its limits.
void checkFillEnd(Station& station);

// The hose and vehicle values shown between fills.
void clearShownFillValues(Station& station);

}  // namespace h2station
