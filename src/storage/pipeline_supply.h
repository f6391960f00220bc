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

void initializePipelineSupply(Station& station);
void runPipelineSupply(Station& station);

}  // namespace h2station
