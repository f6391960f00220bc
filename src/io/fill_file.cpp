/*
 * Turns a TOML fill file and the settings given over it into a fill case in SI units, collecting
 * problems as lines of text instead of throwing them. Text that cannot be read or parsed ends the
 * reading at once; after that the settings are written into the parsed document, and one walk over
 * its sections checks both alike. A shared reader carries the document, the nodes that came from
 * settings and the problem list through all the steps. The order matters: the tank and the gas are
 * read before the inlet or outlet, whose checks compare against the tank's diameter and the start
 * pressure. Values are checked in the file's units and converted afterwards.
 */
#include "io/fill_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string_view>

#include "base/input_file.h"
#include "base/nearest_word.h"
#include "base/text_input.h"
#include "base/units.h"
#include "io/number_table.h"
#include "io/toml_shape.h"
#include "io/toml_text.h"
#include "io/wall_layers.h"
#include "parameters/parameter_table.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// Stands in a message where a value from the file has its file, line and column.
constexpr const char* kSettingPlace = "--set";
constexpr InputLimit kFillFileInput{"a fill file", kMebibyte};
constexpr InputLimit kMassFlowInput{"a mass-flow file", 16 * kMebibyte};
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Where the property tables reach: the gas, the inlet and the air must lie inside them.
constexpr double kLowestTemperature = 200.0;   // K
constexpr double kHighestTemperature = 500.0;  // K
constexpr double kHighestPressure = 100e6;     // Pa
// The default when the inlet gives no bore_m.
constexpr double kStationInletBore = 0.005;    // m, the vehicle's inlet

// A range of accepted values, in the file's units.
struct Range {
  // A range without bounds still refuses infinities and NaN, because inRange asks for a finite
  // number first.
  double lowest = -kInfinity;
  double highest = kInfinity;
  // Opens the lower bound only: with 0 as the lowest, 0 itself is refused. The highest value is
  // accepted in either case.
  bool lowestExcluded = false;
};

// Words a range for a message: a lowest of 0, excluded, and a highest of 1 without a unit give
// "above 0 and at most 1". An infinite bound is left out, so a range without bounds gives an empty
// text.
std::string rangeText(const Range& range, std::string_view unit) {
  std::string u;
  if (!unit.empty()) u.append(" ").append(unit);
  std::string text;
  if (range.lowest > -kInfinity)
    text = (range.lowestExcluded ? "above " : "at least ") + numberInMessage(range.lowest) + u;
  if (range.highest < kInfinity)
    text += (text.empty() ? "at most " : " and at most ") + numberInMessage(range.highest) + u;
  return text;
}

// The finite check is needed for ranges without an upper bound, where infinity would otherwise
// pass as at most infinity.
bool inRange(double value, const Range& range) {
  return std::isfinite(value) && (range.lowestExcluded ? value > range.lowest : value >= range.lowest) &&
         value <= range.highest;
}

// One reading of a fill file: its document with the settings in it, and the problems found.
struct Reader {
  std::string fileName;
  toml::table document;
  // Compared by address, not by content: an equal value written in the file is not taken for a
  // setting. Sections that applySetting creates on its way to a key are not recorded here.
  std::set<const toml::node*> settingValues;  // the values the settings put into the document
  // Refers to the caller's list, so that list must outlive the reader. Whoever adds to it marks
  // the whole fill as not fit to run.
  std::vector<std::string>& problems;

  bool fromSetting(const toml::node& node) const { return settingValues.contains(&node); }

  // A node created in code has no source position and its line is 0, for example a [gas] section
  // that came into being through a setting. The file name alone is then the place.
  std::string placeAt(const toml::source_region& region) const {
    if (region.begin.line == 0) return fileName;
    return fileName + ":" + std::to_string(region.begin.line) + ":" + std::to_string(region.begin.column);
  }

  // Null stands for something missing from the file. Settings are tested before the source
  // position, since a value copied into the document carries no position of the file.
  std::string placeOf(const toml::node* node) const {
    if (node == nullptr) return fileName;
    if (fromSetting(*node)) return kSettingPlace;
    return placeAt(node->source());
  }

  void report(const toml::node* node, std::string_view key, const std::string& message) {
    reportAt(placeOf(node), key, message);
  }

  // Builds the line "place: key: message"; an empty key drops the middle part.
  void reportAt(const std::string& place, std::string_view key, const std::string& message) {
    problems.push_back(place + ": " + (key.empty() ? "" : std::string(key) + ": ") + message);
  }

  // A path of the file, relative to the file; one of a setting, to the working directory.
  std::string usablePath(const toml::node& node, const std::string& path) const {
    if (fromSetting(node) || fs::path(path).is_absolute()) return path;
    // A flow.csv named in cases/fill.toml becomes cases/flow.csv. A fill file named without a
    // directory has an empty parent, and the path stays as written.
    const fs::path base = fs::path(fileName).parent_path();
    return base.empty() ? path : (base / path).string();
  }
};

// Top-level keys come with an empty prefix and get no leading dot; "tank" and "layers" give
// "tank.layers".
std::string keyIn(std::string_view prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : std::string(prefix) + "." + std::string(name);
}

// Every key of `table` must be one of `known`.
void checkKeys(Reader& reader, const toml::table& table, std::string_view prefix,
               const std::vector<std::string_view>& known) {
  // An unknown key is reported and passed over, so the known keys beside it are still read. This
  // also catches misspelt settings, because applySetting puts in whatever key it is given.
  for (auto&& [name, node] : table) {
    if (std::find(known.begin(), known.end(), name.str()) != known.end()) continue;
    const std::string_view near = nearestWord(name.str(), known);
    // The position is that of the key, not of its value, since the key is what is wrong. A key
    // from a setting has no position in the file.
    reader.reportAt(reader.fromSetting(node) ? kSettingPlace : reader.placeAt(name.source()),
                    keyIn(prefix, name.str()),
                    near.empty() ? "unknown key" : "unknown key; did you mean " + keyIn(prefix, near) + "?");
  }
}

// The section `name` of `table`; null, with a problem, when it is there but not a section; null when it
// is missing (with a problem when `required`).
const toml::table* section(Reader& reader, const toml::table& table, std::string_view name, bool required) {
  const toml::node* node = table.get(name);
  // With `required` true, a null result means the problem is already in the list, so callers just
  // return or skip the section.
  if (node == nullptr) {
    if (required) reader.report(nullptr, name, "is missing; the fill needs this section");
    return nullptr;
  }
  if (const toml::table* found = node->as_table()) return found;
  reader.report(node, name, "must be a section, not " + describeValue(*node));
  return nullptr;
}

// The number `name` of `table` (null: the section is missing) in its range: the value, else the default
// (nullopt without one: a problem when `required`).
std::optional<double> number(Reader& reader, const toml::table* table, const toml::node* tablePlace,
                             std::string_view prefix, std::string_view name, std::string_view unit,
                             const Range& range, std::optional<double> byDefault = std::nullopt,
                             bool required = true) {
  // An empty result means that there is no usable value: the key is missing without a default, or
  // its value was refused and reported. Callers then leave the field of the fill case as it was
  // and go on to find further problems.
  const std::string key = keyIn(prefix, name);
  const toml::node* node = table == nullptr ? nullptr : table->get(name);
  if (node == nullptr) {
    // A null table means the section itself is absent, which section() has dealt with. Reporting
    // each of its keys as well would bury that one message.
    if (!byDefault && required && table != nullptr)
      reader.report(tablePlace, key, "is missing; the fill needs it, in " + std::string(unit));
    // The default goes back without a range check, so a new default must lie in its range by
    // itself.
    return byDefault;
  }
  const std::optional<double> value = numberOfValue(*node);
  // A value of the wrong type gives nothing rather than the default, so a mistake in the file is
  // not silently replaced.
  if (!value) {
    reader.report(node, key, "must be a number in " + std::string(unit) + ", not " + describeValue(*node));
    return std::nullopt;
  }
  // The range is in the file's units, as is the message; kelvin() and pascal() are applied to the
  // result afterwards.
  if (!inRange(*value, range)) {
    reader.report(node, key,
                  "is " + numberInMessage(*value) + " " + std::string(unit) +
                      "; it must be a finite number " + rangeText(range, unit));
    return std::nullopt;
  }
  return value;
}

// A missing key gives nothing without a problem, while a value that is not text is reported. Where
// a text is needed, the caller has to check for the key itself.
std::optional<std::string> text(Reader& reader, const toml::table* table, std::string_view prefix,
                                std::string_view name) {
  const toml::node* node = table == nullptr ? nullptr : table->get(name);
  if (node == nullptr) return std::nullopt;
  if (const auto* s = node->as_string()) return s->get();
  reader.report(node, keyIn(prefix, name), "must be text in quotes, not " + describeValue(*node));
  return std::nullopt;
}

// The key lists must keep step with the functions that read the sections: a key that is read but
// not listed here would be reported as unknown.
const std::vector<std::string_view> kTopKeys = {"heat_transfer", "ambient_c", "tank", "gas",
                                                "inlet",         "outlet",    "run"};
const std::vector<std::string_view> kTankKeys = {"inner_diameter_m", "inner_length_m", "volume_m3",
                                                 "outer_h_w_per_m2k", "layers"};
const std::vector<std::string_view> kGasKeys = {"pressure_mpa", "temperature_c"};
const std::vector<std::string_view> kInletKeys = {"mass_flow_file",   "ramp_mpa_per_min",
                                                  "end_pressure_mpa", "supply_pressure_mpa",
                                                  "temperature_c",    "bore_m"};
const std::vector<std::string_view> kOutletKeys = {"mass_flow_file", "orifice_diameter_m",
                                                   "discharge_coefficient", "back_pressure_mpa"};
const std::vector<std::string_view> kRunKeys = {"time_step_s", "end_s"};

constexpr Range kPositive{0.0, kInfinity, true};
// A tank of a vehicle or a laboratory: at least a few centimetres across and a litre inside.
constexpr Range kTankDimension{kSmallestTankDimension, 100.0};
constexpr Range kTankVolume{0.001, 10000.0};
constexpr Range kInletBore{kNarrowestInletBore, 1.0};
constexpr Range kOrificeDiameter{1e-5, 1.0};  // m: from a drilled orifice of 10 µm
constexpr Range kTemperatureRange{kLowestTemperature - kCelsiusOffset, kHighestTemperature - kCelsiusOffset};
// In MPa: above 0 and at most 100. A pressure of 0 is refused.
constexpr Range kPressureRange{0.0, kHighestPressure / kPascalPerMegapascal, true};

// Passes an empty value through, so it can wrap number() directly without a check between them.
std::optional<double> kelvin(std::optional<double> celsius) {
  return celsius ? std::optional(*celsius + kCelsiusOffset) : std::nullopt;
}
std::optional<double> pascal(std::optional<double> megapascal) {
  return megapascal ? std::optional(*megapascal * kPascalPerMegapascal) : std::nullopt;
}

void readLayers(Reader& reader, const toml::table& tank, TankDesign& design) {
  const toml::node* node = tank.get("layers");
  if (node == nullptr) {
    // Placed at the tank section, as there is no node for the missing key to point at.
    reader.report(&tank, "tank.layers",
                  "is missing; give the wall's layers as [[tank.layers]], from the inside out");
    return;
  }
  std::vector<LayerProblem> problems;
  // The layers are stored even when some were refused; the problems added below are what keep such
  // a design from being run.
  design.layers = readWallLayers(*node, "tank.layers", problems);
  // A layer problem brings its own region, which may be more exact than its node's. The node is
  // still needed, to tell a value given by a setting from one in the file.
  for (const LayerProblem& problem : problems)
    reader.reportAt(reader.fromSetting(*problem.node) ? kSettingPlace : reader.placeAt(problem.region),
                    problem.key, problem.message);
}

// Has to run before readInlet and readOutlet, which compare their bore and orifice with the inner
// diameter stored here.
void readTank(Reader& reader, FillCase& fill) {
  const toml::table* tank = section(reader, reader.document, "tank", true);
  if (tank == nullptr) return;
  checkKeys(reader, *tank, "tank", kTankKeys);
  TankDesign& design = fill.tank;
  const auto diameter = number(reader, tank, tank, "tank", "inner_diameter_m", "m", kTankDimension);
  // Presence is noted apart from the values read below. A length that is there but refused thus
  // gets its own message and is not also called missing.
  const bool lengthGiven = tank->contains("inner_length_m"), volumeGiven = tank->contains("volume_m3");
  // Equal flags mean both or neither; exactly one of the two must be given, since each follows
  // from the other and the diameter.
  if (lengthGiven == volumeGiven)
    reader.report(tank, "tank",
                  lengthGiven ? "gives both inner_length_m and volume_m3; give one of them"
                              : "needs inner_length_m or volume_m3");
  // Not required here, because the check above has already spoken for the case where both are
  // missing.
  const auto length = number(reader, tank, tank, "tank", "inner_length_m", "m", kTankDimension, {}, false);
  const auto volume = number(reader, tank, tank, "tank", "volume_m3", "m³", kTankVolume, {}, false);
  const auto outer =
      number(reader, tank, tank, "tank", "outer_h_w_per_m2k", "W/(m²·K)", Range{0.0}, kWallOuterHeatTransfer);
  // Without a usable diameter neither the volume nor the inner area can be worked out, so both
  // stay untouched.
  if (diameter) {
    design.heatTransfer.innerDiameter = *diameter;
    // A cylinder with flat ends of the diameter and the length or the volume.
    if (lengthGiven != volumeGiven && (length || volume)) {
      // A volume is turned into a length by dividing it by the volume of one metre of the
      // cylinder. For a diameter of 0.358 m that is about 0.1007 m³, so 0.075 m³ gives a length of
      // about 0.745 m.
      const double innerLength = length ? *length : *volume / cylinderVolume(*diameter, 1.0);
      // A given volume is kept exactly, rather than computed back from the derived length with its
      // rounding.
      design.volume = volume ? *volume : cylinderVolume(*diameter, innerLength);
      design.innerArea = cylinderInnerArea(*diameter, innerLength);
    }
  }
  if (outer) design.outerHeatTransfer = *outer;
  readLayers(reader, *tank, design);
}

// The mass-flow history of `path`, with the pressure of the entering gas where it gives one.
void readMassFlowFile(Reader& reader, const std::string& path, FillInlet& inlet) {
  static constexpr std::string_view kColumns[] = {"time_s", "mass_flow_kg_per_s", "pressure_mpa"};
  // The count on entry tells this file's problems from earlier ones in the shared list, which may
  // already hold some from other sections.
  const std::size_t before = reader.problems.size();
  // The first two columns are needed and the pressure is optional; table.columns tells below
  // whether it is there.
  const NumberTable table = readNumberTable(path, kMassFlowInput, kColumns, 2, reader.problems);
  for (const NumberRow& row : table.rows) {
    const std::string where = rowPlace(path, row.line);
    // The third value has a meaning only in a table of three columns, and each use of it below
    // tests for that.
    const double time = row.values[0], flow = row.values[1], pressure = row.values[2];
    // The checks form one chain, so a row gives at most one problem. Times must strictly increase:
    // after 0 and 5, another 5 is refused. The first time need not be 0.
    if (!std::isfinite(time) || time < 0.0)
      reader.problems.push_back(where + "the time is " + numberInMessage(time) +
                                " s; it must be a finite number of at least 0 s");
    else if (!inlet.times.empty() && !(time > inlet.times.back()))
      reader.problems.push_back(where + "the time " + numberInMessage(time) + " s is not after the " +
                                numberInMessage(inlet.times.back()) +
                                " s of the line before; the times must increase");
    else if (!std::isfinite(flow) || flow < 0.0)
      reader.problems.push_back(where + "the mass flow is " + numberInMessage(flow) +
                                " kg/s; it must be a finite number of at least 0 kg/s");
    else if (table.columns == 3 && inlet.outlet)
      reader.problems.push_back(where + "an outlet's mass flow has no pressure column: the gas leaves at " +
                                "the tank's own state");
    else if (table.columns == 3 && !inRange(pressure, kPressureRange))
      reader.problems.push_back(where + "the pressure is " + numberInMessage(pressure) + " MPa; it must be " +
                                rangeText(kPressureRange, "MPa"));
    // Stops at the first bad row, as later times would be compared with a row that was not kept.
    // It also stops before keeping any row when reading the table itself gave a problem.
    if (reader.problems.size() != before) return;
    inlet.times.push_back(time);
    inlet.massFlows.push_back(flow);
    // The pressures are either empty or have one entry per time; a mixture cannot arise, because
    // the column count belongs to the whole table.
    if (table.columns == 3) inlet.pressures.push_back(pressure * kPascalPerMegapascal);
  }
  // Reported only if nothing else was, so an unreadable file is not also called empty.
  if (reader.problems.size() == before && inlet.times.empty())
    reader.problems.push_back(shownPath(path) +
                              ": holds no point of the mass flow; it needs at least one line of numbers");
}

// `startPressure` is empty when the gas section gave no usable pressure; the comparison with the
// ramp's end is then left out.
void readInlet(Reader& reader, FillCase& fill, std::optional<double> startPressure) {
  const toml::table* inlet = section(reader, reader.document, "inlet", true);
  if (inlet == nullptr) return;
  checkKeys(reader, *inlet, "inlet", kInletKeys);
  FillInlet& in = fill.inlet;
  const auto temperature =
      kelvin(number(reader, inlet, inlet, "inlet", "temperature_c", "°C", kTemperatureRange));
  if (temperature) in.temperature = *temperature;
  const auto bore = number(reader, inlet, inlet, "inlet", "bore_m", "m", kInletBore, kStationInletBore);
  if (bore) fill.tank.heatTransfer.inletBore = *bore;
  const double diameter = fill.tank.heatTransfer.innerDiameter;
  // An equal bore is refused too. A default bore has no node of its own, so the problem is then
  // placed at the inlet section.
  if (bore && *bore >= diameter)
    reader.report(inlet->get("bore_m") ? inlet->get("bore_m") : inlet, "inlet.bore_m",
                  "is " + numberInMessage(*bore) + " m, not narrower than the tank's inner diameter, " +
                      numberInMessage(diameter) + " m");
  const toml::node* file = inlet->get("mass_flow_file");
  const toml::node* ramp = inlet->get("ramp_mpa_per_min");
  // True for both and for neither. Without one clear choice the remaining keys cannot be judged,
  // so reading of the inlet ends here.
  if ((file == nullptr) == (ramp == nullptr)) {
    reader.report(inlet, "inlet",
                  file ? "gives both mass_flow_file and ramp_mpa_per_min; give one of them"
                       : "needs mass_flow_file or ramp_mpa_per_min (with end_pressure_mpa)");
    return;
  }
  if (file != nullptr) {
    // Keys of the other kind of inlet are refused rather than ignored, so nobody believes that an
    // end pressure limits a flow taken from a file.
    for (std::string_view rampKey : {"end_pressure_mpa", "supply_pressure_mpa"})
      if (const toml::node* unused = inlet->get(rampKey))
        reader.report(unused, keyIn("inlet", rampKey),
                      "belongs to a ramp (ramp_mpa_per_min), not to a mass-flow file");
    if (const auto path = text(reader, inlet, "inlet", "mass_flow_file")) {
      // The node goes along with the text because the base directory depends on whether the file
      // or a setting gave the path.
      const std::string usable = reader.usablePath(*file, *path);
      readMassFlowFile(reader, usable, in);
    }
    return;
  }
  in.ramp = true;
  const auto rate = number(reader, inlet, inlet, "inlet", "ramp_mpa_per_min", "MPa/min",
                           Range{0.0, kFastestRampRate, true});
  const auto endPressure =
      pascal(number(reader, inlet, inlet, "inlet", "end_pressure_mpa", "MPa", kPressureRange));
  const auto supply =
      pascal(number(reader, inlet, inlet, "inlet", "supply_pressure_mpa", "MPa", kPressureRange, {}, false));
  // From MPa per minute to Pa per second: 10 MPa/min becomes about 166,667 Pa/s.
  if (rate) in.rampRate = *rate * kPascalPerMegapascal / kSecondsPerMinute;
  if (endPressure) in.endPressure = *endPressure;
  // The supply pressure serves this check alone and is not stored in the fill case. An end
  // pressure equal to it is accepted.
  if (endPressure && supply && *endPressure > *supply)
    reader.report(inlet->get("end_pressure_mpa"), "inlet.end_pressure_mpa",
                  "is " + numberInMessage(*endPressure / kPascalPerMegapascal) + " MPa, above the supply's " +
                      numberInMessage(*supply / kPascalPerMegapascal) +
                      " MPa; the supply cannot fill the tank beyond its own pressure");
  // The end must lie strictly above the start, for a ramp between equal pressures would have
  // nothing to fill. From 9.3 MPa, an end of 24 MPa passes and one of 9.3 MPa does not.
  if (endPressure && startPressure && !(*endPressure > *startPressure))
    reader.report(inlet->get("end_pressure_mpa"), "inlet.end_pressure_mpa",
                  "is " + numberInMessage(*endPressure / kPascalPerMegapascal) +
                      " MPa; a ramp ends above the gas's start pressure, " +
                      numberInMessage(*startPressure / kPascalPerMegapascal) + " MPa");
}

void readOutlet(Reader& reader, FillCase& fill, const toml::table& outlet,
                std::optional<double> startPressure) {
  checkKeys(reader, outlet, "outlet", kOutletKeys);
  FillInlet& out = fill.inlet;
  // An outlet shares the inlet's structure and is told apart by this flag. It must be set before
  // readMassFlowFile runs, which refuses a pressure column on account of it.
  out.outlet = true;
  const toml::node* file = outlet.get("mass_flow_file");
  const toml::node* orifice = outlet.get("orifice_diameter_m");
  if ((file == nullptr) == (orifice == nullptr)) {
    reader.report(&outlet, "outlet",
                  file ? "gives both mass_flow_file and orifice_diameter_m; give one of them"
                       : "needs mass_flow_file or orifice_diameter_m (with back_pressure_mpa)");
    return;
  }
  if (file != nullptr) {
    // As for the inlet, keys that would have no effect beside a mass-flow file are reported.
    for (std::string_view orificeKey : {"discharge_coefficient", "back_pressure_mpa"})
      if (const toml::node* unused = outlet.get(orificeKey))
        reader.report(unused, keyIn("outlet", orificeKey),
                      "belongs to an orifice (orifice_diameter_m), not to a mass-flow file");
    if (const auto path = text(reader, &outlet, "outlet", "mass_flow_file"))
      readMassFlowFile(reader, reader.usablePath(*file, *path), out);
    return;
  }
  const auto diameter =
      number(reader, &outlet, &outlet, "outlet", "orifice_diameter_m", "m", kOrificeDiameter);
  const auto coefficient =
      number(reader, &outlet, &outlet, "outlet", "discharge_coefficient", "", Range{0.0, 1.0, true}, 1.0);
  const auto back =
      pascal(number(reader, &outlet, &outlet, "outlet", "back_pressure_mpa", "MPa", kPressureRange));
  // The area stored is the effective one, already multiplied by the discharge coefficient, so it
  // must not be applied again later. A diameter of 0.001 m with a coefficient of 0.8 gives about
  // 6.28e-7 m².
  if (diameter && coefficient)
    out.orificeArea = *coefficient * std::numbers::pi * *diameter * *diameter / 4.0;
  if (back) out.backPressure = *back;
  if (diameter && *diameter >= fill.tank.heatTransfer.innerDiameter)
    reader.report(orifice, "outlet.orifice_diameter_m",
                  "is " + numberInMessage(*diameter) + " m, not narrower than the tank's inner diameter, " +
                      numberInMessage(fill.tank.heatTransfer.innerDiameter) + " m");
  // A back pressure equal to the start is refused as well, since no pressure difference would
  // drive the gas out.
  if (back && startPressure && !(*back < *startPressure))
    reader.report(outlet.get("back_pressure_mpa"), "outlet.back_pressure_mpa",
                  "is " + numberInMessage(*back / kPascalPerMegapascal) +
                      " MPa; the gas flows out only to a pressure below the tank's start, " +
                      numberInMessage(*startPressure / kPascalPerMegapascal) + " MPa");
}

void readRun(Reader& reader, FillCase& fill) {
  const toml::table* run = section(reader, reader.document, "run", true);
  if (run == nullptr) return;
  checkKeys(reader, *run, "run", kRunKeys);
  const auto step =
      number(reader, run, run, "run", "time_step_s", "s", Range{kShortestFillStep, kLongestFillStep}, 0.1);
  const auto end = number(reader, run, run, "run", "end_s", "s", kPositive);
  if (step) fill.timeStep = *step;
  if (end) fill.endTime = *end;
  // Limits the number of steps, not the time alone: 60 s in steps of 0.1 s are 600 steps. The
  // quotient stays a floating-point number, so a huge end time cannot overflow an integer before
  // the comparison.
  if (step && end && *end / *step > kMostFillSteps)
    reader.report(run->get("end_s"), "run.end_s",
                  "is " + numberInMessage(*end) + " s, " + numberInMessage(*end / *step) + " steps of " +
                      numberInMessage(*step) + " s; a fill runs at most " + std::to_string(kMostFillSteps) +
                      " steps");
}

void readFill(Reader& reader, FillCase& fill) {
  checkKeys(reader, reader.document, "", kTopKeys);
  if (const auto correlation = text(reader, &reader.document, "", "heat_transfer")) {
    // The position of the word becomes the enumerator's value, so kFillCorrelationWords must list
    // the words in the order of FillCorrelation. Without the key, the fill case keeps the
    // correlation it starts with.
    const auto* const words = std::begin(kFillCorrelationWords);
    const auto* const found = std::find(words, std::end(kFillCorrelationWords), *correlation);
    if (found != std::end(kFillCorrelationWords)) {
      fill.tank.heatTransfer.correlation = static_cast<FillCorrelation>(found - words);
    } else {
      std::string known;
      for (const char* word : kFillCorrelationWords)
        known += std::string(known.empty() ? "" : ", ") + "\"" + word + "\"";
      reader.report(reader.document.get("heat_transfer"), "heat_transfer",
                    "is " + quotedInputText(*correlation) + ", which is not one of " + known);
    }
  }
  // Top-level keys have no section to point at; a missing one is reported with the file name
  // alone.
  const auto ambient =
      kelvin(number(reader, &reader.document, nullptr, "", "ambient_c", "°C", kTemperatureRange));
  if (ambient) fill.ambientTemperature = *ambient;
  readTank(reader, fill);
  const toml::table* gas = section(reader, reader.document, "gas", true);
  if (gas) checkKeys(reader, *gas, "gas", kGasKeys);
  // With the gas section missing, `gas` is null and both calls return nothing without a further
  // message.
  const auto pressure = pascal(number(reader, gas, gas, "gas", "pressure_mpa", "MPa", kPressureRange));
  const auto temperature = kelvin(number(reader, gas, gas, "gas", "temperature_c", "°C", kTemperatureRange));
  if (pressure) fill.startPressure = *pressure;
  if (temperature) fill.startTemperature = *temperature;
  const toml::node* outlet = reader.document.get("outlet");
  // With both present neither is read, since it is not clear which one is meant; the run section
  // is still checked.
  if (outlet != nullptr && reader.document.contains("inlet")) {
    reader.report(outlet, "outlet", "a fill file has an inlet or an outlet, not both");
  } else if (outlet != nullptr) {
    if (const toml::table* found = section(reader, reader.document, "outlet", true))
      readOutlet(reader, fill, *found, pressure);
  } else {
    // Also reached when the file has neither port. The message is then that the inlet is missing.
    readInlet(reader, fill, pressure);
  }
  readRun(reader, fill);
}

// Puts the setting "KEY=VALUE" into the document: a path of sections and, for the layers, their number
// from 1; the value read as TOML, else taken as text.
void applySetting(Reader& reader, const std::string& setting) {
  // Splits at the first equals sign, so the value may contain more of them. A setting without one
  // gives an empty key and is refused like "=5".
  const std::size_t equals = setting.find('=');
  const auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
  };
  const std::string key =
      equals == std::string::npos ? std::string() : trim(std::string_view(setting).substr(0, equals));
  if (key.empty()) {
    reader.problems.push_back(std::string(kSettingPlace) + ": " + quotedInputText(setting) +
                              " is not KEY=VALUE");
    return;
  }
  std::string value = trim(std::string_view(setting).substr(equals + 1));
  toml::table holder;
  // Reading the value as the right side of a TOML line gives it its type: 24 becomes a number, and
  // "24" in quotes a text.
  const std::string document = "v = " + value;
  if (const std::optional<TomlShapeProblem> shape = checkTomlShape(document)) {
    reader.problems.push_back(std::string(kSettingPlace) + ": " + key + ": " + shape->message);
    return;
  }
  try {
    toml::table parsed = toml::parse(std::string_view(document), std::string_view(kSettingPlace));
    // A value with a line break could define a second key; such a result is not used, and the
    // value is taken as text below.
    if (parsed.size() == 1 && parsed.contains("v")) holder = std::move(parsed);
  } catch (const toml::parse_error&) {
  }
  // What TOML does not accept becomes text, so mass_flow_file=flow.csv needs no quotes. A quoted
  // value can arrive here too, for instance with a backslash sequence TOML does not know, such as
  // \d; its outer quotes are removed.
  if (!holder.contains("v")) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    holder = toml::parse(std::string_view("v = \"\""), std::string_view(kSettingPlace));
    // The text is put straight into the string node, so backslashes and quotes in it need no
    // escaping.
    holder.get("v")->as_string()->get() = value;
  }
  toml::table* table = &reader.document;
  std::size_t start = 0;
  // Each pass takes one part of the key, or two at an array. For tank.layers.2.nodes the first
  // pass enters tank, the second takes "layers" and "2" and enters the second layer, and the third
  // sets nodes there.
  while (true) {
    const std::size_t dot = key.find('.', start);
    const std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot == std::string::npos) {
      // Replaces whatever the key held, even a whole section, and records the address of the node
      // now in the document. The checks that follow can then name the setting as the place.
      reader.settingValues.insert(&table->insert_or_assign(part, *holder.get("v")).first->second);
      return;
    }
    toml::node* next = table->get(part);
    if (next != nullptr && next->is_array()) {
      // The layer numbered by the next part.
      const std::size_t after = key.find('.', dot + 1);
      const std::string index =
          key.substr(dot + 1, after == std::string::npos ? std::string::npos : after - dot - 1);
      std::size_t n = 0;
      const auto [ptr, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
      toml::array& array = *next->as_array();
      // The whole part must be a number: "2x" stops the conversion early and is refused. The
      // bounds come before the access, as n - 1 is the index. A setting can change a key of an
      // existing layer but can neither add a layer nor replace one as a whole.
      if (ec != std::errc() || ptr != index.data() + index.size() || n < 1 || n > array.size() ||
          after == std::string::npos || !array.get(n - 1)->is_table()) {
        reader.problems.push_back(std::string(kSettingPlace) + ": " + key + ": " + key.substr(0, dot) +
                                  ".N needs the number of one of the " + std::to_string(array.size()) + " " +
                                  part + ", from 1, and a key after it");
        return;
      }
      table = array.get(n - 1)->as_table();
      start = after + 1;
      continue;
    }
    // A section the file lacks is created, so settings alone can supply it.
    if (next == nullptr) next = &table->insert_or_assign(part, toml::table{}).first->second;
    // Catches a path that leads through a plain value, as ambient_c.x would.
    if (!next->is_table()) {
      reader.problems.push_back(std::string(kSettingPlace) + ": " + key + ": " + key.substr(0, dot) +
                                " is not a section");
      return;
    }
    table = next->as_table();
    start = dot + 1;
  }
}

}  // namespace

FillReading readFillFile(const std::string& fileName, const std::vector<std::string>& settings) {
  FillReading reading;
  // Listed before the file is opened, so it is there even when the reading fails.
  reading.inputFiles.push_back(fileName);
  Reader reader{fileName, {}, {}, reading.problems};
  InputProblem unreadable;
  const std::optional<std::string> text = readInputFile(fileName, kFillFileInput, unreadable);
  if (!text) {
    reading.problems.push_back(inputProblemLine(fileName, unreadable));
    return reading;
  }
  const std::string_view content = skipByteOrderMark(*text);
  // Runs before the parser, as for each setting's value. A problem of shape or syntax returns at
  // once, because without a document there is nothing to put settings into.
  if (const std::optional<TomlShapeProblem> shape = checkTomlShape(content)) {
    reading.problems.push_back(fileName + ":" + std::to_string(shape->line) + ":" +
                               std::to_string(shape->column) + ": " + shape->message);
    return reading;
  }
  try {
    reader.document = toml::parse(content, std::string_view(fileName));
  } catch (const toml::parse_error& error) {
    reading.problems.push_back(fileName + ":" + std::to_string(error.source().begin.line) + ":" +
                               std::to_string(error.source().begin.column) + ": " +
                               shownPath(error.description()));
    return reading;
  }
  // Applied in the order given, so a later setting replaces an earlier one of the same key, and
  // before readFill, so they pass the same checks as the file's values.
  for (const std::string& setting : settings) applySetting(reader, setting);
  readFill(reader, reading.fill);
  // Goes by the document rather than by what readFill accepted, so a mass-flow file is listed even
  // when there were problems. The path is resolved as it was for reading, and both therefore name
  // the same file.
  for (const char* port : {"inlet", "outlet"})
    if (const toml::table* table = reader.document.get_as<toml::table>(port))
      if (const toml::node* file = table->get("mass_flow_file"); file && file->as_string())
        reading.inputFiles.push_back(reader.usablePath(*file, file->as_string()->get()));
  return reading;
}

}  // namespace h2station
