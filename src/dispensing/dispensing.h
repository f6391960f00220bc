// Dispensing: the vehicle connection, the choice of the dispensing bank in cascade, the hose pressure
// ramp, the valve flow, the vehicle's mass and thermal step and the end of a fill. Each operation acts
// on one modelled dispenser `d` (from 0) and the vehicle at it; the day calls it for every dispenser in
// turn. A modelled dispenser may stand for several identical ones working in step (dispensersInStep).
#pragma once

#include "physics/filled_tank.h"
#include "station/day_state.h"
#include "station/dispenser_records.h"

namespace h2station {

struct Station;
struct StationParameters;

// The rise of the hose pressure set point of `dispenser` in one step at its fill's ramp rate, Pa.
double rampPerStep(const Station& station, const DispenserState& dispenser);

// Mean ramp rate since connection, Pa/s, from the hose pressure and the elapsed fill time.
double averageRampRate(const DispenserState& dispenser, const VehicleTank& vehicle);

// The inner area (m²) of a vehicle tank of `capacity` kg and the inner diameter (m) of the vehicle's
// tanks: vehicle.preset's, or (custom) those of the vehicle.* keys (see vehicleInnerArea).
double vehicleTankArea(const StationParameters& parameters, double capacity);
double vehicleTankDiameter(const StationParameters& parameters);

// The number of modelled dispensers.
int modelledDispensers(const Station& station);

// Connects the arriving vehicle holding `initialMass` kg at ambient temperature to dispenser `d`, as
// fill number `fill`, to be filled to `targetSoc` %, with the ramp rate and end pressure of its fill
// protocol; outside the protocol the fill ends before it starts.
void connectVehicle(Station& station, int d, double initialMass, int fill, double targetSoc);

// Ends the fill at dispenser `d` in this step for `reason`: the fill state is `ending` until the step
// schedules what comes next.
void endFill(Station& station, int d, FillEndReason reason);

// After the bank step: the dispenser notes the pressure its bank ended the step with, which the next
// step's bank selection compares with the hose.
void noteDispensingBankPressure(Station& station, int d);

// Ends a fill that the banks can no longer ramp once its nominal time is over.
void checkFillAbort(Station& station, int d);

// Keeps, changes or (between fills) releases the dispensing bank: the lowest-pressure usable bank of
// the lowest usable class, LP first. A bank may serve several dispensers at once.
void selectDispensingBank(Station& station, int d);

// After the dispensing bank selection in the direct phase: the direct flow limit of the step, and no
// bank dispenses.
void limitDirectFlow(Station& station, int d);

// Marks the banks that filling dispensers draw from as not free to dispense, after a reset of the flags
// has made every bank free: refills and feeds then leave them alone.
void markBanksInUse(Station& station);

// Hose pressure ramp, hose state and dispenser flow of the step.
void advanceHoseAndFlow(Station& station, int d);

// Mass, heat transfer and thermal step of the vehicle at every filling dispenser, the thermal steps of
// all of them taken together (each bit for bit its own), and each one's state of charge.
void advanceVehicles(Station& station);

// The same for the vehicle at dispenser `d` alone.
void advanceVehicle(Station& station, int d);

// Ends the fill at the state-of-charge target and counts its mass, or at its protocol's end pressure or
// (fill.stop_at_limits) its limits.
void checkFillEnd(Station& station, int d);

// The hose and vehicle values shown between fills.
void clearShownFillValues(Station& station, int d);

}  // namespace h2station
