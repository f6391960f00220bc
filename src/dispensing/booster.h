// What only the booster form of the day uses: a station without HP storage whose HP compressor, or
// LH2 pump, fills the vehicles directly once the banks can fill them no further (the direct phase).
// Dispensers in the direct phase at once share the booster's flow (storage/direct_flow.h).
#pragma once

namespace h2station {

struct Station;

// Arrival of a vehicle at dispenser `d`: the cascade phase and the ramp target start from its pressure.
void startDirectPhaseTracking(Station& station, int d);

// Right after the hour-end test: the elapsed fill time, the ramp target and the mean ramp rate.
void advanceFillTiming(Station& station, int d);

// Chooses the booster's source afresh (the HP compressor working as booster).
void runBoosterControl(Station& station);

// The booster's mass flow to the vehicles, bounded by swept volume, capacity and the direct flow
// limits, shared among the dispensers it serves.
void computeBoosterFlow(Station& station);

// After the vehicle step: ends a fill whose last five filling steps averaged too little flow.
void checkLowFlowEnd(Station& station, int d);

}  // namespace h2station
