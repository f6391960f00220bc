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

void initializeOnSiteProduction(Station& station);
void runOnSiteProduction(Station& station);

}  // namespace h2station
