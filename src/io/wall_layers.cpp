/*
 * Turns an array of TOML tables into wall layers, gathering problems as it goes instead of
 * stopping at the first bad value. readWallLayers refuses a value of the wrong shape or with too
 * many sections outright, then hands the sections in order to readLayer, which works from the
 * kLayerNumbers table. Both append to the caller's problem list. The caller gets the whole wall,
 * or an empty vector once this call has added a problem.
 */
#include "io/wall_layers.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/nearest_word.h"
#include "io/station_file_writer.h"
#include "io/toml_text.h"

namespace h2station {
namespace {

struct LayerNumber {
  std::string_view name;
  std::string_view unit;
  // A pointer to the member this row fills, so that one loop in readLayer can check and store all
  // four numbers.
  double WallLayer::*field;
  double lowest, highest;  // the values a solid wall's layer can have
};

// The ranges span the solids a tank's wall is made of, and more: a foil of 10 µm to a wall of 1 m;
// densities from foams (about 30 kg/m³) to the densest metals (about 22 600 kg/m³); heat capacities
// from lead (about 130 J/(kg·K)) to polymers and water (up to about 4200 J/(kg·K)); conductivities from
// insulating foams (about 0.02 W/(m·K)) to copper and silver (about 400 W/(m·K)) (handbook values).
constexpr LayerNumber kLayerNumbers[] = {
    {"thickness_m", "m", &WallLayer::thickness, 1e-5, 1.0},
    {"density_kg_per_m3", "kg/m³", &WallLayer::density, 10.0, 25000.0},
    {"heat_capacity_j_per_kgk", "J/(kg·K)", &WallLayer::heatCapacity, 100.0, 10000.0},
    {"conductivity_w_per_mk", "W/(m·K)", &WallLayer::conductivity, 0.01, 1000.0},
};
constexpr std::string_view kNodesKey = "nodes";

// Built from the same table that readLayer reads by, so a key added there is known here too. The
// views point at string constants and stay valid after the return.
std::vector<std::string_view> layerKeys() {
  std::vector<std::string_view> keys;
  for (const LayerNumber& number : kLayerNumbers) keys.push_back(number.name);
  keys.push_back(kNodesKey);
  return keys;
}

// One layer's section; none, with its problems, when it cannot be used.
std::optional<WallLayer> readLayer(const toml::table& section, const std::string& prefix,
                                   std::vector<LayerProblem>& problems) {
  const std::vector<std::string_view> known = layerKeys();
  for (auto&& [name, node] : section) {
    if (std::find(known.begin(), known.end(), name.str()) != known.end()) continue;
    const std::string_view near = nearestWord(name.str(), known);
    // An unknown key leaves `usable` alone, so the layer's own values are still checked and
    // returned; readWallLayers drops the wall because the problem list has grown.
    problems.push_back({&node, name.source(), prefix + "." + std::string(name.str()),
                        near.empty()
                            ? "unknown key"
                            : "unknown key; did you mean " + prefix + "." + std::string(near) + "?"});
  }
  WallLayer layer{};
  bool usable = true;
  // `at` is dereferenced, so for a missing key the callers pass the section itself, which also
  // gives the message a place in the file.
  const auto refuse = [&](const toml::node* at, const std::string& key, std::string message) {
    problems.push_back({at, at->source(), key, std::move(message)});
    usable = false;
  };
  // The loop goes on after a refusal, so one reading names each bad or missing number of the
  // layer. The range test is written as a negation because NaN fails both comparisons and is
  // thereby refused; the bounds themselves are accepted, so a thickness of exactly 1.0 m passes.
  for (const LayerNumber& number : kLayerNumbers) {
    const std::string key = prefix + "." + std::string(number.name);
    const std::string unit(number.unit);
    const toml::node* node = section.get(number.name);
    const std::optional<double> value = node ? numberOfValue(*node) : std::nullopt;
    if (node == nullptr)
      refuse(&section, key, "is missing; a layer needs it, in " + unit);
    else if (!value)
      refuse(node, key, "must be a number in " + unit + ", not " + describeValue(*node));
    else if (!(*value >= number.lowest && *value <= number.highest))
      refuse(node, key,
             "is " + numberText(*value) + " " + unit + "; it must be at least " + numberText(number.lowest) +
                 " and at most " + numberText(number.highest) + " " + unit);
    else
      layer.*number.field = *value;
  }
  const std::string key = prefix + "." + std::string(kNodesKey);
  const toml::node* nodes = section.get(kNodesKey);
  // Null for a floating-point value, so 5.0 is refused as a node count although the four numbers
  // above may be written as integers. The range is tested on the integer as read, before the cast
  // to int.
  const auto* count = nodes ? nodes->as_integer() : nullptr;
  if (nodes == nullptr)
    refuse(&section, key, "is missing; a layer needs its node count, at least 2");
  else if (count == nullptr)
    refuse(nodes, key, "must be a whole number, not " + describeValue(*nodes));
  else if (count->get() < 2 || count->get() > kMostWallNodes)
    refuse(nodes, key,
           "is " + std::to_string(count->get()) + "; a layer has at least 2 nodes and at most " +
               std::to_string(kMostWallNodes));
  else
    layer.nodes = static_cast<int>(count->get());
  if (!usable) return std::nullopt;
  return layer;
}

}  // namespace

std::vector<WallLayer> readWallLayers(const toml::node& node, std::string_view key,
                                      std::vector<LayerProblem>& problems) {
  const std::string layersKey(key);
  const toml::array* array = node.as_array();
  // The order matters: the null test guards the calls after it, and is_array_of_tables is what
  // makes the unchecked as_table() in the loop below valid.
  if (array == nullptr || array->empty() || !array->is_array_of_tables()) {
    problems.push_back({&node, node.source(), layersKey,
                        "must be one or more [[" + layersKey + "]] sections, from the inside out, not " +
                            describeValue(node)});
    return {};
  }
  // Checked before a section is read, which also bounds the node sum below to kMostWallLayers
  // times kMostWallNodes.
  if (array->size() > static_cast<std::size_t>(kMostWallLayers)) {
    problems.push_back({&node, node.source(), layersKey,
                        "holds " + std::to_string(array->size()) + " layers; a wall has at most " +
                            std::to_string(kMostWallLayers)});
    return {};
  }
  // The caller's list may already hold problems from elsewhere, so success is judged by whether it
  // grew, not by whether it is empty.
  const std::size_t before = problems.size();
  std::vector<WallLayer> layers;
  int nodes = 0;
  for (std::size_t k = 0; k < array->size(); ++k) {
    // Index 0 becomes the prefix "tank.layers.1" for the key "tank.layers", matching the count
    // from 1 in the messages.
    const std::optional<WallLayer> layer =
        readLayer(*array->get(k)->as_table(), layersKey + "." + std::to_string(k + 1), problems);
    if (!layer) continue;
    layers.push_back(*layer);
    nodes += layer->nodes;
  }
  // The sum is judged only when no layer had a problem, since a refused layer is not in it. Two
  // layers of kMostWallNodes each pass readLayer but are refused here.
  if (problems.size() == before && nodes > kMostWallNodes)
    problems.push_back({&node, node.source(), layersKey,
                        "have " + std::to_string(nodes) + " nodes in all; a wall has at most " +
                            std::to_string(kMostWallNodes)});
  // Also reached with every layer usable, when the only problem is an unknown key or the node sum.
  if (problems.size() != before) return {};
  return layers;
}

}  // namespace h2station
