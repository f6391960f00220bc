// The fill file: one tank filled from an inlet or emptied through an outlet, in TOML.
//
//   heat_transfer = "station"        # or "woodfield", "churchill-chu", "natural"; default "station"
//   ambient_c = 20
//   [tank]
//   inner_diameter_m = 0.358
//   inner_length_m = 0.7451          # or volume_m3; the tank is a cylinder with flat ends
//   outer_h_w_per_m2k = 8            # default 10
//   [[tank.layers]]                  # from the inside out
//   thickness_m = 0.004
//   density_kg_per_m3 = 2700
//   heat_capacity_j_per_kgk = 900
//   conductivity_w_per_mk = 167
//   nodes = 50
//   [gas]
//   pressure_mpa = 9.3
//   temperature_c = 20.25
//   [inlet]
//   mass_flow_file = "flow.csv"      # lines time_s,mass_flow_kg_per_s[,pressure_mpa]; or a ramp:
//   # ramp_mpa_per_min = 10, end_pressure_mpa = 24, supply_pressure_mpa = 35 (optional)
//   temperature_c = 20.25
//   bore_m = 0.005                   # default 0.005
//   # or [outlet] with mass_flow_file alone (lines time_s,mass_flow_kg_per_s): the flow that leaves;
//   # or with orifice_diameter_m, back_pressure_mpa, discharge_coefficient (default 1)
//   [run]
//   time_step_s = 0.1                # 0.001 to 10; default 0.1
//   end_s = 60
//
// The file is read and checked completely; every problem is one line `FILE:LINE:COLUMN: key: what is
// wrong` (settings as `--set: key: ...`, the mass-flow file as `FILE:LINE: what is wrong`). Paths are
// relative to the fill file; a path given with --set to the working directory.
#pragma once

#include <string>
#include <vector>

#include "lab/fill_lab.h"

namespace h2station {

struct FillReading {
  FillCase fill;                        // SI units
  std::vector<std::string> inputFiles;  // the fill file and the mass-flow file, which no output replaces
  std::vector<std::string> problems;    // one line each; none: `fill` can run
};

// Reads the fill file `fileName` with `settings` ("KEY=VALUE", later ones win) over it. A setting names
// a key as the messages do: `tank.inner_diameter_m`, `tank.layers.2.density_kg_per_m3` (layers from 1).
FillReading readFillFile(const std::string& fileName, const std::vector<std::string>& settings);

}  // namespace h2station
