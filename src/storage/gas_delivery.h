// Supply mode 1: tube trailers of compressed hydrogen, called when the storage level is low.
#pragma once

#include <vector>

namespace h2station {

struct Station;

struct GasDelivery {
  int inProgress = 0;                  // a trailer is at the station
  int count = 0;                       // deliveries started; also the number of the current one
  double startTime = 0.0;              // s
  double nextAllowedTime = 0.0;        // s, no delivery starts until the clock exceeds it
  std::vector<double> trailerMass;     // [1..max] kg left in each trailer
  std::vector<double> trailerDensity;  // [1..max] kg/m³ mean density in each trailer
  std::vector<double> delivered;       // [1..max] kg each trailer put into the banks
  double trailerVolume = 0.0;          // m³, at the reference density of 70 kg/m³
  double flowPerDensity = 0.0;         // m³/s
  double flow = 0.0;                   // kg/s into the feed target this step
  double deliveredTotal = 0.0;         // kg
};

// Fills every allowed trailer with its mass at the reference density; before the first step.
void initializeGasDelivery(Station& station);

// The trailer's call, its feed of the largest-room bank and the end of its visit. Every step in mode 1.
void runGasDelivery(Station& station);

}  // namespace h2station
