// The layers of a tank wall as the fill file ([[tank.layers]]) and the station file ([[vehicle.layers]])
// give them: sections from the inside out, each with thickness_m, density_kg_per_m3,
// heat_capacity_j_per_kgk, conductivity_w_per_mk (positive and finite) and nodes (2 to kMostWallNodes,
// at most kMostWallNodes in all layers together); at most kMostWallLayers layers.
#pragma once

#include <toml++/toml.h>

#include <string>
#include <string_view>
#include <vector>

#include "physics/tank_thermal.h"

namespace h2station {

inline constexpr int kMostWallLayers = 16;

// A problem of the layers: of the value `node`, placed at `region` (an unknown key's name, else the
// value), about `key` (such as "tank.layers.2.nodes", the layers numbered from 1).
struct LayerProblem {
  const toml::node* node;
  toml::source_region region;
  std::string key;
  std::string message;
};

// The layers of `node`, the value of `key`; empty, with the problems, when they cannot be used.
std::vector<WallLayer> readWallLayers(const toml::node& node, std::string_view key,
                                      std::vector<LayerProblem>& problems);

}  // namespace h2station
