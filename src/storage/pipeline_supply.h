// Supply mode 4: a pipeline at fixed pressure that feeds the banks while the storage level is low.
#pragma once

namespace h2station {

struct Station;

struct PipelineSupply {
  int active = 0;
  double flow = 0.0;           // kg per step into the target
  double inletEnthalpy = 0.0;  // J/kg at the pipeline pressure and 15 °C
  double suppliedTotal = 0.0;  // kg
};

// An idle pipeline and its inlet enthalpy; before the first step.
void initializePipelineSupply(Station& station);

// Feeds the bank with the largest room while the storage level is below the trigger. Every step in mode 4.
void runPipelineSupply(Station& station);

}  // namespace h2station
