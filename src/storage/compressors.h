// The two refill compressors that move gas up the cascade: HP banks from MP banks (from LP banks when
// the station has no MP bank), MP banks from LP banks.
#pragma once

#include "station/ledger.h"
#include "station/supply_records.h"

namespace h2station {

struct Station;

// Both compressors from the parameters, with their derived capacities; before the first step.
void initializeCompressors(Station& station);

// The class a compressor draws from: LP for the MP compressor; MP for the HP compressor, or LP when the
// station has no MP bank.
int sourceClassOf(const Station& station, const RefillCompressor& compressor);

// Drops the compressor's pair; it chooses afresh at its next control call.
inline void stopCompressor(RefillCompressor& compressor) {
  compressor.active = false;
  compressor.stopRequested = true;
}

// Stops both compressors: their pairs are dropped and chosen afresh at the next control call.
void stopBothCompressors(Station& station);

// Stops a compressor whose target is the bank a supply feeds (also when both are none).
void stopIfFeedTarget(Station& station, RefillCompressor& compressor);

// Takes the highest-pressure bank of the source class that is free and above the minimum suction
// pressure as the compressor's source, and makes the compressor active. Returns false when none is.
bool chooseSource(Station& station, RefillCompressor& compressor);

// Keeps, drops or chooses the compressor's target and source pair.
void runRefillControl(Station& station, RefillCompressor& compressor);

// Mass flow and discharge enthalpy of this step, by swept volume, capacity and the target's room; posts
// the step's entry from the source bank to the target bank.
void computeCompressorFlow(Station& station, RefillCompressor& compressor);

// Posts the step's entry of a compressor that has a source bank or a place to deliver to: from its
// source bank (its step-start state the suction) to `to` at its mass flow and discharge enthalpy, against
// the discharge pressure and temperature given.
void postCompressorFlow(Station& station, const RefillCompressor& compressor, Place to,
                        double dischargePressure, double dischargeTemperature);

}  // namespace h2station
