// Supply mode 5: hydrogen produced at the station, fed to the banks while the storage level is low.
#pragma once

namespace h2station {

struct Station;

struct OnSiteProduction {
  int active = 0;
  double rate = 0.0;            // kg/s
  double flow = 0.0;            // kg/s into the target
  double outletEnthalpy = 0.0;  // J/kg at the production pressure and 15 °C
  double producedTotal = 0.0;   // kg
};

// Idle production at its rated rate, with its outlet enthalpy; before the first step.
void initializeOnSiteProduction(Station& station);

// Feeds the bank with the largest room while the storage level is below the trigger. Every step in mode 5.
void runOnSiteProduction(Station& station);

}  // namespace h2station
