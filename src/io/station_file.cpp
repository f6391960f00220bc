#include "io/station_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <list>
#include <map>
#include <numeric>
#include <string_view>

#include "base/input_file.h"
#include "base/nearest_word.h"
#include "base/text_input.h"
#include "day/vehicle_schedule.h"
#include "io/demand_profile.h"
#include "io/fill_protocol_table.h"
#include "io/station_file_writer.h"
#include "io/syntax_hint.h"
#include "io/toml_shape.h"
#include "io/toml_text.h"
#include "io/wall_layers.h"
#include "station/station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

const ParameterInfo& demandSource() {
  return *findParameter("demand.source");
}

int demandCode(std::string_view word) {
  return codeOfWord(demandSource(), word).value();
}
constexpr const char* kSettingPlace = "--set";

const std::vector<std::string_view> kExtraKeys = {kDemandFileKey,    kHourlyDemandKey,  kTablesKey,
                                                  kVehicleLayersKey, kProtocolTableKey, kCostFileKey};

// The cost keys as the station file names them, "cost." before each.
const std::vector<std::string>& costKeysOfStation() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> named;
    for (const CostKeyInfo& info : kCostKeys)
      named.push_back(std::string(kCostSection) + "." + std::string(info.key));
    return named;
  }();
  return keys;
}

std::vector<std::string_view> knownKeys() {
  std::vector<std::string_view> keys;
  for (const ParameterInfo& info : kParameterTable) keys.push_back(info.key);
  keys.insert(keys.end(), kExtraKeys.begin(), kExtraKeys.end());
  keys.insert(keys.end(), costKeysOfStation().begin(), costKeysOfStation().end());
  return keys;
}

bool isKnownKey(std::string_view key) {
  const std::vector<std::string_view> keys = knownKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The first key within the section `name`, or empty when `name` is no section.
std::string_view firstKeyOfSection(std::string_view name) {
  for (std::string_view key : knownKeys())
    if (key.size() > name.size() && key.substr(0, name.size()) == name && key[name.size()] == '.') return key;
  return {};
}

// Keys whose value is text: the words and the paths. A setting of one is taken as written.
bool takesText(std::string_view key) {
  if (key == kDemandFileKey || key == kTablesKey || key == kProtocolTableKey || key == kCostFileKey)
    return true;
  if (key.substr(0, kCostSection.size() + 1) == std::string(kCostSection) + ".")
    if (const CostKeyInfo* cost = findCostKey(key.substr(kCostSection.size() + 1)))
      return cost->kind == CostValueKind::text;
  const ParameterInfo* info = findParameter(key);
  return info != nullptr && info->kind == ValueKind::word;
}

std::string quotedText(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// "; write 0.2" after a text such as "0,2" that means a number; empty for any other value.
std::string writeInstead(const toml::node& node) {
  const auto* s = node.as_string();
  const std::string number = s == nullptr ? std::string() : numberMeant(s->get());
  return number.empty() ? number : "; write " + number;
}

std::string wordList(const ParameterInfo& info) {
  std::string list;
  for (const CodeWord& w : info.words) list += (list.empty() ? "" : ", ") + quotedText(w.word);
  return list;
}

struct Number {
  std::optional<double> value;  // file units, codes as their numbers
  std::string problem;
};

// The number that a value of the file gives for a parameter, or what is wrong with it.
Number parameterNumber(const ParameterInfo& info, const toml::node& node) {
  switch (info.kind) {
    case ValueKind::number:
      if (const std::optional<double> v = numberOfValue(node)) {
        // Not given is what NaN stands for in an optional key: a NaN of the file is no value.
        if (isNotGiven(info, *v)) return {std::nullopt, "is not a finite number"};
        return {v, {}};
      }
      return {std::nullopt, "must be a number" +
                                (info.fileUnit.empty() ? "" : " in " + std::string(info.fileUnit)) +
                                ", not " + describeValue(node) + writeInstead(node)};
    case ValueKind::count:
      if (const auto* i = node.as_integer()) return {static_cast<double>(i->get()), {}};
      return {std::nullopt, "must be a whole number, not " + describeValue(node)};
    case ValueKind::flag:
      if (const auto* b = node.as_boolean()) return {b->get() ? 1.0 : 0.0, {}};
      return {std::nullopt, "must be true or false, not " + describeValue(node)};
    case ValueKind::word:
      if (const auto* s = node.as_string()) {
        if (const std::optional<int> code = codeOfWord(info, s->get())) return {*code, {}};
        std::vector<std::string_view> words;
        for (const CodeWord& w : info.words) words.push_back(w.word);
        const std::string_view near = nearestWord(s->get(), words);
        return {std::nullopt, "is " + quotedText(s->get()) + ", which is not one of " + wordList(info) +
                                  (near.empty() ? "" : "; did you mean " + quotedText(near) + "?")};
      }
      return {std::nullopt, "must be one of " + wordList(info) + ", not " + describeValue(node)};
  }
  return {std::nullopt, "has a kind the station file does not know"};
}

// The sections of the file: every name before a dot of a key.
std::vector<std::string_view> knownSections() {
  std::vector<std::string_view> sections;
  for (std::string_view key : knownKeys())
    for (std::size_t dot = key.find('.'); dot != std::string_view::npos; dot = key.find('.', dot + 1))
      if (std::find(sections.begin(), sections.end(), key.substr(0, dot)) == sections.end())
        sections.push_back(key.substr(0, dot));
  return sections;
}

std::string unknownKeyMessage(std::string_view key, bool isSection) {
  const std::string_view near = nearestWord(key, isSection ? knownSections() : knownKeys());
  const std::string what = isSection ? "unknown section" : "unknown key";
  return near.empty() ? what : what + "; did you mean " + std::string(near) + "?";
}

// A value given in the file or by a setting.
struct GivenValue {
  const toml::node* node = nullptr;
  ValueSource source;
  int line = 0;
  int column = 0;
};

// The state of one reading: the station being resolved, what the file and the settings give, and the
// tables that hold the values of the settings.
struct Reading {
  ResolvedStation& station;
  toml::table document;
  std::map<std::string, GivenValue, std::less<>> given;
  std::list<toml::table> settingValues;              // a list: the nodes must not move
  std::array<bool, kParameterTableSize> unusable{};  // given, but not as the parameter takes it
  const StationValues* base = nullptr;               // the values under the settings, instead of a file
};

// A key as a problem shows it: control bytes escaped, and a hostile length cut short.
std::string shownKey(std::string_view key) {
  constexpr std::size_t kShownLength = 64;
  if (key.size() <= kShownLength) return shownPath(key);
  return shownPath(key.substr(0, kShownLength)) + "... (" + std::to_string(key.size()) + " bytes)";
}

void report(Reading& reading, Severity severity, const std::string& place, int line, int column,
            std::string_view key, std::string message) {
  reading.station.problems.push_back({severity, place, shownKey(key), std::move(message), line, column});
}

void reportAt(Reading& reading, Severity severity, const GivenValue& value, std::string_view key,
              std::string message) {
  report(reading, severity, value.source.place, value.line, value.column, key, std::move(message));
}

GivenValue fileValue(const Reading& reading, const toml::node& node, const toml::source_region& region) {
  const int line = static_cast<int>(region.begin.line);
  const int column = static_cast<int>(region.begin.column);
  const std::string place =
      reading.station.fileName + ":" + std::to_string(line) + ":" + std::to_string(column);
  return {&node, {ValueOrigin::file, place, line}, line, column};
}

// A value of a cost file: placed at its file, line and column, its problems ordered with those of whole
// files (after the station file's lines).
GivenValue costFileValue(const std::string& file, const toml::node& node, const toml::source_region& region) {
  const int line = static_cast<int>(region.begin.line);
  const std::string place = file + ":" + std::to_string(line) + ":" + std::to_string(region.begin.column);
  return {&node, {ValueOrigin::costFile, place, line}, 0, 0};
}

const GivenValue* findGiven(const Reading& reading, std::string_view key) {
  const auto found = reading.given.find(key);
  return found == reading.given.end() ? nullptr : &found->second;
}

// Every key of a table of the file: known keys are kept, sections entered, the rest reported.
void collectFileKeys(Reading& reading, const toml::table& table, const std::string& prefix) {
  for (auto&& [name, node] : table) {
    const std::string key = prefix.empty() ? std::string(name.str()) : prefix + "." + std::string(name.str());
    if (isKnownKey(key)) {
      reading.given[key] = fileValue(reading, node, node.source());
    } else if (const std::string_view inner = firstKeyOfSection(key); !inner.empty()) {
      if (const toml::table* section = node.as_table())
        collectFileKeys(reading, *section, key);
      else
        reportAt(reading, Severity::error, fileValue(reading, node, node.source()), key,
                 "is a section of keys such as " + std::string(inner) + ", not " + describeValue(node));
    } else {
      reportAt(reading, Severity::error, fileValue(reading, node, name.source()), key,
               unknownKeyMessage(key, node.is_table()));
    }
  }
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The --set KEY=VALUE numbered `number` (from 1, the order of its problems). A word or a path is taken
// as written (surrounding quotes dropped); any other value is read as a TOML value, and kept as text
// when it is none.
void collectSetting(Reading& reading, const std::string& setting, int number) {
  const std::size_t equals = setting.find('=');
  const std::string key = equals == std::string::npos ? std::string() : trimmed(setting.substr(0, equals));
  if (key.empty()) {
    report(reading, Severity::error, kSettingPlace, 0, number, {}, quotedText(setting) + " is not KEY=VALUE");
    return;
  }
  if (!isKnownKey(key)) {
    report(reading, Severity::error, kSettingPlace, 0, number, key, unknownKeyMessage(key, false));
    return;
  }
  std::string text = trimmed(setting.substr(equals + 1));
  toml::table& holder = reading.settingValues.emplace_back();
  if (takesText(key)) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    holder.insert("v", text);
  } else {
    const std::string document = "v = " + text;
    if (const std::optional<TomlShapeProblem> shape = checkTomlShape(document)) {
      report(reading, Severity::error, kSettingPlace, 0, number, key, shape->message);
      return;
    }
    try {
      toml::table parsed = toml::parse(std::string_view(document), std::string_view(kSettingPlace));
      if (parsed.size() == 1 && parsed.contains("v")) holder = std::move(parsed);
    } catch (const toml::parse_error&) {
    }
    if (!holder.contains("v")) holder.insert("v", text);
  }
  reading.given[key] = {holder.get("v"), {ValueOrigin::setting, kSettingPlace, 0}, 0, number};
}

// The place to report a missing key: the innermost of its sections that the file has, else the file.
GivenValue missingKeyPlace(const Reading& reading, std::string_view key) {
  GivenValue place{nullptr, {ValueOrigin::absent, reading.station.fileName}, 0, 0};
  const toml::table* table = &reading.document;
  std::size_t start = 0;
  for (std::size_t dot = key.find('.'); dot != std::string_view::npos; dot = key.find('.', start)) {
    const toml::node* node = table->get(key.substr(start, dot - start));
    if (node == nullptr || !node->is_table()) break;
    table = node->as_table();
    if (table->source().begin.line > 0) place = fileValue(reading, *table, table->source());
    start = dot + 1;
  }
  return place;
}

// Where a finding about a parameter is reported: at its value, or at the file for a default.
GivenValue findingPlace(const Reading& reading, const ParameterInfo& info) {
  if (const GivenValue* given = findGiven(reading, info.key)) return *given;
  return {nullptr, {ValueOrigin::byDefault, reading.station.fileName}, 0, 0};
}

void resolveParameters(Reading& reading) {
  ResolvedStation& r = reading.station;
  for (const ParameterInfo& info : kParameterTable) {
    const int p = info.position;
    // The value of a key without a default that is not given: 0, kNotGiven for an optional key.
    const double absentValue = defaultParameterValues()[p];
    if (const GivenValue* given = findGiven(reading, info.key)) {
      const Number number = parameterNumber(info, *given->node);
      r.sources[p] = given->source;
      r.values.values[p] = number.value.value_or(info.byDefault.value_or(absentValue));
      if (!number.value) {
        reading.unusable[p] = true;
        reportAt(reading, Severity::error, *given, info.key, number.problem);
      }
    } else if (reading.base != nullptr) {
      r.values.values[p] = reading.base->values.values[p];
      r.sources[p] = {ValueOrigin::values, r.fileName};
    } else if (info.byDefault) {
      r.values.values[p] = *info.byDefault;
      r.sources[p] = {ValueOrigin::byDefault, {}};
    } else {
      r.values.values[p] = absentValue;
      r.sources[p] = {ValueOrigin::absent, {}};
    }
  }
  r.values.count = kParameterTableSize;
  // Without demand.source, a station that names its demand takes it from there.
  const bool demandNamed = findGiven(reading, kDemandFileKey) || findGiven(reading, kHourlyDemandKey);
  const int position = demandSource().position;
  if (r.sources[position].origin == ValueOrigin::byDefault && demandNamed)
    r.values.values[position] = demandCode("profile");
}

void checkRequiredKeys(Reading& reading) {
  const ResolvedStation& r = reading.station;
  for (const ParameterInfo& info : kParameterTable) {
    if (r.sources[info.position].origin != ValueOrigin::absent || !isRelevant(info, r.values)) continue;
    std::string what(info.description);
    if (!shownUnit(info).empty()) what += ", in " + std::string(shownUnit(info));
    reportAt(reading, Severity::error, missingKeyPlace(reading, info.key), info.key,
             "is missing; this station needs it: " + what);
  }
}

void checkParameterRanges(Reading& reading) {
  const ResolvedStation& r = reading.station;
  for (const ParameterFinding& finding : checkParameterValues(r.values)) {
    const ParameterInfo& info = kParameterTable[finding.position];
    const ValueOrigin origin = r.sources[finding.position].origin;
    if (reading.unusable[finding.position] || origin == ValueOrigin::absent) continue;
    const std::string suffix =
        origin == ValueOrigin::byDefault ? " (the key is not given: this is its default)" : "";
    reportAt(reading, finding.severity, findingPlace(reading, info), info.key, finding.message + suffix);
  }
}

// A path of the file is relative to the file; a path of a setting to the working directory.
std::string usablePath(const Reading& reading, const GivenValue& given, const std::string& path) {
  if (given.source.origin != ValueOrigin::file || fs::path(path).is_absolute()) return path;
  const fs::path base = fs::path(reading.station.fileName).parent_path();
  return base.empty() ? path : (base / path).string();
}

std::optional<std::string> pathValue(Reading& reading, const GivenValue& given, std::string_view key) {
  if (const auto* s = given.node->as_string()) return usablePath(reading, given, s->get());
  reportAt(reading, Severity::error, given, key,
           "must be a path in quotes, not " + describeValue(*given.node));
  return std::nullopt;
}

std::optional<HourlyDemand> hourlyValues(Reading& reading, const GivenValue& given) {
  const toml::array* array = given.node->as_array();
  if (array == nullptr) {
    reportAt(reading, Severity::error, given, kHourlyDemandKey,
             "must be an array of 24 numbers in kg, one for each hour, not " + describeValue(*given.node));
    return std::nullopt;
  }
  if (array->size() != static_cast<std::size_t>(kHoursPerDay)) {
    reportAt(reading, Severity::error, given, kHourlyDemandKey,
             "holds " + std::to_string(array->size()) +
                 " values; it must hold 24, one for each hour from 0 to 23");
    return std::nullopt;
  }
  HourlyDemand demand{};
  bool usable = true;
  for (int hour = 0; hour < kHoursPerDay; ++hour) {
    const toml::node& element = *array->get(static_cast<std::size_t>(hour));
    const GivenValue place =
        given.source.origin == ValueOrigin::file ? fileValue(reading, element, element.source()) : given;
    const std::optional<double> kilograms = numberOfValue(element);
    if (!kilograms || !std::isfinite(*kilograms) || *kilograms < 0.0) {
      reportAt(reading, Severity::error, place, kHourlyDemandKey,
               "the value of hour " + std::to_string(hour) + " is " +
                   (kilograms ? numberText(*kilograms) + " kg" : describeValue(element)) +
                   "; it must be a number of kg at least 0");
      usable = false;
      continue;
    }
    demand[hour] = *kilograms;
  }
  if (!usable) return std::nullopt;
  return demand;
}

// The demand of the profile named by demand.file: refused when the file cannot be read, holds a demand
// that is not a finite number of at least 0 kg, or gives no demand at all from lines that are not
// hour,kg; a note names the lines skipped beside the ones used.
std::optional<HourlyDemand> profileDemand(Reading& reading, const GivenValue& file, const std::string& path) {
  InputProblem unreadable;
  const std::optional<std::string> text = readInputFile(path, kDemandProfileInput, unreadable);
  if (!text) {
    reportAt(reading, Severity::error, file, kDemandFileKey,
             "cannot read " + shownPath(path) + ": " + inputProblemReason(unreadable));
    return std::nullopt;
  }
  std::string problem;
  const std::optional<DemandProfile> profile = parseDemandProfile(*text, path, problem);
  if (!profile) {
    reportAt(reading, Severity::error, file, kDemandFileKey, problem);
    return std::nullopt;
  }
  if (profile->skippedLines == 0) return profile->demand;
  if (profile->usedLines == 0) {
    reportAt(reading, Severity::error, file, kDemandFileKey,
             shownPath(path) + " gives no demand: its " + skippedLinesText(*profile) +
                 "; a line such as 7,12.5 gives 12.5 kg in hour 7");
    return std::nullopt;
  }
  reportAt(reading, Severity::note, file, kDemandFileKey,
           shownPath(path) + " " + skippedLinesText(*profile) + " (skipped)");
  return profile->demand;
}

// The key under which a problem of the day's demand is reported: the one that scales it when one
// does, else the one that names it.
GivenValue demandPlace(const Reading& reading, std::string& key) {
  const ResolvedStation& r = reading.station;
  const ParameterInfo& daily = parameterOfKey("demand.daily_kg");
  const ParameterInfo& scale = parameterOfKey("demand.scale");
  const ParameterInfo* scaling = !isNotGiven(daily, r.values.values[daily.position]) ? &daily
                                 : r.values.values[scale.position] != 1.0 || findGiven(reading, scale.key)
                                     ? &scale
                                     : nullptr;
  if (scaling != nullptr) {
    key = scaling->key;
    return findingPlace(reading, *scaling);
  }
  for (const char* named : {kDemandFileKey, kHourlyDemandKey})
    if (const GivenValue* given = findGiven(reading, named)) {
      key = named;
      return *given;
    }
  key = demandSource().key;
  return findingPlace(reading, demandSource());
}

void resolveDemand(Reading& reading) {
  ResolvedStation& r = reading.station;
  const GivenValue* file = findGiven(reading, kDemandFileKey);
  const GivenValue* hourly = findGiven(reading, kHourlyDemandKey);
  std::optional<std::string> profilePath;
  if (file) {
    r.demandFileSource = file->source;
    profilePath = pathValue(reading, *file, kDemandFileKey);
    r.demandFile = profilePath.value_or("");
  }
  if (hourly) {
    r.hourlyValuesSource = hourly->source;
    r.hourlyValues = hourlyValues(reading, *hourly);
  } else if (reading.base != nullptr && reading.base->hourly && !file) {
    r.hourlyValuesSource = {ValueOrigin::values, r.fileName};
    r.hourlyValues = reading.base->hourly;
  }
  const bool hourlyGiven = hourly != nullptr || r.hourlyValuesSource.origin == ValueOrigin::values;

  const int source = reading.unusable[demandSource().position]
                         ? 0
                         : static_cast<int>(r.values.values[demandSource().position]);
  HourlyDemand demand{};
  if (source == demandCode("profile")) {
    const GivenValue sourcePlace = findingPlace(reading, demandSource());
    if (file && hourly) {
      reportAt(reading, Severity::error, *hourly, kHourlyDemandKey,
               "is given together with demand.file; give one of them");
    } else if (file && profilePath) {
      demand = profileDemand(reading, *file, *profilePath).value_or(HourlyDemand{});
    } else if (hourlyGiven && r.hourlyValues) {
      demand = *r.hourlyValues;
    } else if (!file && !hourlyGiven) {
      reportAt(reading, Severity::error, sourcePlace, "demand.source",
               "is \"profile\", but neither demand.file nor demand.hourly_kg is given");
    }
  } else if (source == demandCode("built-in")) {
    demand = kBuiltinHourlyDemand;
    for (const auto& [unused, key] : {std::pair{file, kDemandFileKey}, std::pair{hourly, kHourlyDemandKey}})
      if (unused)
        reportAt(reading, Severity::note, *unused, key, "is not used: demand.source is \"built-in\"");
  }
  // The scales of a station refused already may be meaningless; they are checked once it is not.
  if (r.refused()) return;
  StationParameters parameters;
  applyParameterValues(r.values, parameters);
  if (const std::optional<DemandScaleProblem> problem = demandScaleProblem(parameters, demand)) {
    const ParameterInfo& info = parameterOfKey(problem->key);
    reportAt(reading, Severity::error, findingPlace(reading, info), info.key, problem->message);
    return;
  }
  r.demand = dayDemand(parameters, demand);
}

// The scaled demand must be one the vehicle schedule can take, which the property tables decide.
void checkDemandFitsSchedule(Reading& reading) {
  const ResolvedStation& r = reading.station;
  if (r.refused() || !r.properties) return;
  StationParameters parameters;
  applyParameterValues(r.values, parameters);
  const std::optional<std::string> problem =
      demandScheduleProblem(parameters, r.properties->tables, r.demand);
  if (!problem) return;
  std::string key;
  const GivenValue place = demandPlace(reading, key);
  reportAt(reading, Severity::error, place, key, "gives a demand the day cannot schedule: " + *problem);
}

void resolveTables(Reading& reading) {
  ResolvedStation& r = reading.station;
  const GivenValue* given = findGiven(reading, kTablesKey);
  GivenValue place{nullptr, {ValueOrigin::byDefault, r.fileName}, 0, 0};
  std::optional<std::string> directory = defaultTableDirectory();
  r.tableDirectorySource = {ValueOrigin::byDefault, {}};
  if (reading.base != nullptr && !reading.base->tableDirectory.empty()) {
    directory = reading.base->tableDirectory;
    r.tableDirectorySource = {ValueOrigin::values, r.fileName};
  }
  if (given) {
    place = *given;
    r.tableDirectorySource = given->source;
    directory = pathValue(reading, *given, kTablesKey);
  }
  if (!directory) return;
  if (directory->empty() || directory->back() != '/') *directory += '/';
  r.tableDirectory = *directory;
  std::error_code error;
  if (!fs::is_directory(*directory, error)) {
    reportAt(reading, Severity::error, place, kTablesKey, *directory + " is not a directory");
    return;
  }
  auto properties = std::make_unique<HydrogenProperties>();
  if (auto problem = loadHydrogenProperties(*directory, *properties)) {
    reportAt(reading, Severity::error, place, kTablesKey, *problem);
    return;
  }
  r.properties = std::move(properties);
}

// The vehicle's wall: [[vehicle.layers]] of the file or a setting, else the base's, else the station's.
void resolveVehicleLayers(Reading& reading) {
  ResolvedStation& r = reading.station;
  const GivenValue* given = findGiven(reading, kVehicleLayersKey);
  if (given == nullptr) {
    if (reading.base != nullptr && !reading.base->vehicleLayers.empty()) {
      r.vehicleLayers = reading.base->vehicleLayers;
      r.vehicleLayersSource = {ValueOrigin::values, r.fileName};
    } else {
      r.vehicleLayersSource = {ValueOrigin::byDefault, {}};
    }
    return;
  }
  r.vehicleLayersSource = given->source;
  std::vector<LayerProblem> problems;
  r.vehicleLayers = readWallLayers(*given->node, kVehicleLayersKey, problems);
  for (const LayerProblem& problem : problems) {
    const GivenValue place = given->source.origin == ValueOrigin::file
                                 ? fileValue(reading, *problem.node, problem.region)
                                 : *given;
    reportAt(reading, Severity::error, place, problem.key, problem.message);
  }
}

// The fill protocol's table, read when fill.protocol is "table" (and noted as unused otherwise).
void resolveProtocolTable(Reading& reading) {
  ResolvedStation& r = reading.station;
  const ParameterInfo& protocol = parameterOfKey("fill.protocol");
  const bool byTable = !reading.unusable[protocol.position] &&
                       r.values.values[protocol.position] == codeOfWord(protocol, "table").value();
  const GivenValue* given = findGiven(reading, kProtocolTableKey);
  r.protocolTableSource = {ValueOrigin::absent, {}};
  if (given == nullptr) {
    if (reading.base != nullptr && !reading.base->protocolTable.empty()) {
      r.protocolTable = reading.base->protocolTable;
      r.protocolTableSource = {ValueOrigin::values, r.fileName};
    } else if (byTable) {
      reportAt(reading, Severity::error, findingPlace(reading, protocol), protocol.key,
               "is \"table\", but fill.protocol_table is not given");
    }
    return;
  }
  r.protocolTableSource = given->source;
  const std::optional<std::string> path = pathValue(reading, *given, kProtocolTableKey);
  if (!path) return;
  r.protocolTableFile = *path;
  if (!byTable) {
    reportAt(reading, Severity::note, *given, kProtocolTableKey,
             "is not used: fill.protocol is \"fixed-ramp\"");
    return;
  }
  std::vector<std::string> problems;
  r.protocolTable = readFillProtocolTable(*path, problems);
  for (const std::string& problem : problems)
    reportAt(reading, Severity::error, *given, kProtocolTableKey, problem);
}

// Problems of the file in the order of its lines, then those of the whole file, then the settings.
void orderProblems(std::vector<StationProblem>& problems) {
  const auto group = [](const StationProblem& p) {
    return p.line > 0 ? 0 : p.place == kSettingPlace ? 2 : 1;
  };
  std::stable_sort(problems.begin(), problems.end(),
                   [&group](const StationProblem& a, const StationProblem& b) {
                     if (group(a) != group(b)) return group(a) < group(b);
                     return std::pair(a.line, a.column) < std::pair(b.line, b.column);
                   });
}

// The costs: a value a layer gives a cost key, and the layers over one another.
struct CostGiven {
  const CostKeyInfo* info;
  GivenValue value;
};

// What a node gives a cost key, or what is wrong with it.
std::optional<CostValue> costValueOf(const CostKeyInfo& info, const toml::node& node, std::string& problem) {
  CostValue value;
  const toml::array* array = node.as_array();
  if (info.kind == CostValueKind::text && node.as_string() != nullptr) {
    value.text = node.as_string()->get();
  } else if (info.kind != CostValueKind::text && numberOfValue(node)) {
    value.number = numberOfValue(node);
  } else if (info.kind == CostValueKind::hourly && array != nullptr) {
    if (array->size() != static_cast<std::size_t>(kHoursPerDay)) {
      problem = "holds " + std::to_string(array->size()) +
                " values; it must hold 24, one for each hour from 0 to 23";
      return std::nullopt;
    }
    HourlyDemand hours{};
    for (int h = 0; h < kHoursPerDay; ++h) {
      const toml::node& element = *array->get(static_cast<std::size_t>(h));
      if (!numberOfValue(element)) {
        problem = "the value of hour " + std::to_string(h) + " is " + describeValue(element) +
                  "; it must be a number";
        return std::nullopt;
      }
      hours[h] = *numberOfValue(element);
    }
    value.hours = hours;
  } else {
    problem = std::string(info.kind == CostValueKind::text ? "must be a text in quotes, not "
                                                           : "must be a number, not ") +
              describeValue(node);
    return std::nullopt;
  }
  return value;
}

// Applies one layer of cost values over the costs so far: each value replaces the one below it (and,
// of a pair, the alternative); a layer that gives both of a pair is told to give one. `prefix` is
// how the layer names the keys ("cost." in the station file, nothing in a cost file).
void applyCostLayer(Reading& reading, const std::vector<CostGiven>& layer, const std::string& prefix) {
  ResolvedStation& r = reading.station;
  std::vector<const CostKeyInfo*> given;
  for (const CostGiven& g : layer) {
    const CostKeyInfo& info = *g.info;
    const std::string key = prefix + std::string(info.key);
    const CostKeyInfo* alternative = info.alternative.empty() ? nullptr : findCostKey(info.alternative);
    if (alternative != nullptr && std::find(given.begin(), given.end(), alternative) != given.end()) {
      reportAt(reading, Severity::error, g.value, key,
               "is given together with " + prefix + std::string(info.alternative) + "; give one of them");
      continue;
    }
    std::string problem;
    const std::optional<CostValue> value = costValueOf(info, *g.value.node, problem);
    if (value)
      if (std::optional<std::string> wrong = applyCostValue(r.cost, info, *value)) problem = *wrong;
    if (!problem.empty()) {
      reportAt(reading, Severity::error, g.value, key, problem);
      continue;
    }
    given.push_back(&info);
    r.costSources[costKeyIndex(info)] = g.value.source;
    if (alternative != nullptr) r.costSources[costKeyIndex(*alternative)] = {ValueOrigin::absent, {}};
  }
}

// The cost keys of a table of a cost file (`prefix`: the sections it is in), and a problem for each other
// key.
void collectCostFileKeys(Reading& reading, const std::string& file, const toml::table& table,
                         const std::string& prefix, std::vector<CostGiven>& layer) {
  std::vector<std::string_view> keys;
  for (const CostKeyInfo& info : kCostKeys) keys.push_back(info.key);
  for (auto&& [name, node] : table) {
    const std::string key = prefix + std::string(name.str());
    const bool section = std::any_of(keys.begin(), keys.end(), [&](std::string_view k) {
      return k.size() > key.size() && k.substr(0, key.size()) == key && k[key.size()] == '.';
    });
    if (const CostKeyInfo* info = findCostKey(key)) {
      layer.push_back({info, costFileValue(file, node, node.source())});
    } else if (section && node.is_table()) {
      collectCostFileKeys(reading, file, *node.as_table(), key + ".", layer);
    } else {
      const std::string_view near = nearestWord(key, keys);
      reportAt(
          reading, Severity::error, costFileValue(file, node, name.source()), key,
          near.empty() ? "unknown cost key" : "unknown cost key; did you mean " + std::string(near) + "?");
    }
  }
}

// Reads the cost file `path`, named at `namedAt`, as a layer over the costs so far.
void readCostFile(Reading& reading, const std::string& path, const GivenValue& namedAt) {
  InputProblem unreadable;
  const std::optional<std::string> text = readInputFile(path, kCostFileInput, unreadable);
  if (!text) {
    reportAt(reading, Severity::error, namedAt, kCostFileKey,
             "cannot read the cost file " + shownPath(path) + ": " + inputProblemReason(unreadable));
    return;
  }
  const auto placeIn = [&path](int line, int column) {
    return path + ":" + std::to_string(line) + ":" + std::to_string(column);
  };
  if (const std::optional<TomlShapeProblem> shape = checkTomlShape(*text)) {
    report(reading, Severity::error, placeIn(shape->line, shape->column), 0, 0, {}, shape->message);
    return;
  }
  toml::table document;
  try {
    document = toml::parse(std::string_view(*text), std::string_view(path));
  } catch (const toml::parse_error& error) {
    const int line = static_cast<int>(error.source().begin.line);
    const int column = static_cast<int>(error.source().begin.column);
    const SyntaxHint hint = syntaxHint(*text, line, column, error.description());
    report(reading, Severity::error, placeIn(line, column), 0, 0, hint.key, hint.message);
    return;
  }
  std::vector<CostGiven> layer;
  collectCostFileKeys(reading, path, document, "", layer);
  applyCostLayer(reading, layer, "");
}

// A figure that no layer gives, once the layers are read without a problem.
void reportMissingCosts(Reading& reading, const std::string& prefix) {
  ResolvedStation& r = reading.station;
  if (r.refused()) return;
  const GivenValue atFile{nullptr, {ValueOrigin::byDefault, r.fileName}, 0, 0};
  for (const std::string_view key : missingCostKeys(r.cost))
    reportAt(reading, Severity::error, atFile, prefix + std::string(key),
             "is missing: no cost file gives it (the shipped " + defaultCostFile() + " gives every cost)");
}

// The costs: the shipped cost file (or the base's costs), the cost file the station names, the cost
// section of the file, then the settings; a figure no layer gives is missing.
void resolveCost(Reading& reading) {
  ResolvedStation& r = reading.station;
  const GivenValue atFile{nullptr, {ValueOrigin::byDefault, r.fileName}, 0, 0};
  if (reading.base != nullptr && reading.base->cost) {
    r.cost = *reading.base->cost;
    r.costSources.fill({ValueOrigin::values, r.fileName});
    for (const std::string_view key : missingCostKeys(r.cost))
      r.costSources[costKeyIndex(*findCostKey(key))] = {};
  } else {
    const bool named = reading.base != nullptr && !reading.base->costFile.empty();
    readCostFile(reading, named ? reading.base->costFile : defaultCostFile(), atFile);
  }
  if (const GivenValue* named = findGiven(reading, kCostFileKey)) {
    r.costFileSource = named->source;
    if (const std::optional<std::string> path = pathValue(reading, *named, kCostFileKey)) {
      r.costFile = *path;
      readCostFile(reading, *path, *named);
    }
  }
  const std::string prefix = std::string(kCostSection) + ".";
  for (const ValueOrigin origin : {ValueOrigin::file, ValueOrigin::setting}) {
    std::vector<CostGiven> layer;
    for (const CostKeyInfo& info : kCostKeys)
      if (const GivenValue* given = findGiven(reading, prefix + std::string(info.key));
          given != nullptr && given->source.origin == origin)
        layer.push_back({&info, *given});
    applyCostLayer(reading, layer, prefix);
  }
  reportMissingCosts(reading, prefix);
}

// The settings over what the file (or the base values) gave, then the station they make, checked.
void resolveWithSettings(Reading& reading, const std::vector<std::string>& settings) {
  for (std::size_t i = 0; i < settings.size(); ++i)
    collectSetting(reading, settings[i], static_cast<int>(i) + 1);
  resolveParameters(reading);
  checkRequiredKeys(reading);
  checkParameterRanges(reading);
  resolveDemand(reading);
  resolveVehicleLayers(reading);
  resolveProtocolTable(reading);
  resolveTables(reading);
  checkDemandFitsSchedule(reading);
  resolveCost(reading);
  orderProblems(reading.station.problems);
}

}  // namespace

std::string problemLine(const StationProblem& problem) {
  std::string line = problem.place + ": ";
  if (problem.severity == Severity::note) line += "note: ";
  if (!problem.key.empty()) line += problem.key + ": ";
  return line + problem.message;
}

bool takesProfileDemand(const ParameterValues& values) {
  return values.values[demandSource().position] == demandCode("profile");
}

bool ResolvedStation::refused() const {
  return std::any_of(problems.begin(), problems.end(),
                     [](const StationProblem& p) { return p.severity == Severity::error; });
}

std::string defaultTableDirectory() {
  std::error_code error;
  if (fs::is_directory(H2STATION_SOURCE_DATA_DIR, error)) return H2STATION_SOURCE_DATA_DIR;
  return H2STATION_INSTALLED_DATA_DIR;
}

std::string defaultCostFile() {
  std::error_code error;
  if (fs::is_regular_file(H2STATION_SOURCE_COST_FILE, error)) return H2STATION_SOURCE_COST_FILE;
  return H2STATION_INSTALLED_COST_FILE;
}

namespace {

// Checks the shape of the station file's `text`, then parses and resolves it.
void readStationText(Reading& reading, std::string_view text, const std::vector<std::string>& settings) {
  const std::string& fileName = reading.station.fileName;
  if (const std::optional<TomlShapeProblem> shape = checkTomlShape(text)) {
    report(reading, Severity::error,
           fileName + ":" + std::to_string(shape->line) + ":" + std::to_string(shape->column), shape->line,
           shape->column, {}, shape->message);
    return;
  }
  try {
    reading.document = toml::parse(text, std::string_view(fileName));
  } catch (const toml::parse_error& error) {
    const int line = static_cast<int>(error.source().begin.line);
    const int column = static_cast<int>(error.source().begin.column);
    const SyntaxHint hint = syntaxHint(text, line, column, error.description());
    report(reading, Severity::error, fileName + ":" + std::to_string(line) + ":" + std::to_string(column),
           line, column, hint.key, shownPath(hint.message));
    return;
  }
  collectFileKeys(reading, reading.document, "");
  resolveWithSettings(reading, settings);
}

}  // namespace

ResolvedStation resolveStationFile(const std::string& fileName, const std::vector<std::string>& settings) {
  ResolvedStation resolved;
  resolved.fileName = fileName;
  Reading reading{resolved, {}, {}, {}, {}};
  InputProblem unreadable;
  const std::optional<std::string> text = readInputFile(fileName, kStationFileInput, unreadable);
  if (!text) {
    report(reading, Severity::error, fileName, 0, 0, {},
           "cannot read the station file: " + inputProblemReason(unreadable));
    return resolved;
  }
  readStationText(reading, *text, settings);
  return resolved;
}

ResolvedStation resolveStationText(const std::string& name, std::string_view text,
                                   const std::vector<std::string>& settings) {
  ResolvedStation resolved;
  resolved.fileName = name;
  Reading reading{resolved, {}, {}, {}, {}};
  readStationText(reading, text, settings);
  return resolved;
}

ResolvedStation resolveStationValues(const StationValues& base, const std::vector<std::string>& settings) {
  ResolvedStation resolved;
  resolved.fileName = base.name;
  Reading reading{resolved, {}, {}, {}, {}, &base};
  resolveWithSettings(reading, settings);
  return resolved;
}

HourlyDemand dayDemand(const StationParameters& p, const HourlyDemand& unscaled) {
  HourlyDemand demand = unscaled;
  if (p.dailyDemand) {
    const double daily = *p.dailyDemand;
    const double total = std::accumulate(unscaled.begin(), unscaled.end(), 0.0);
    for (double& kilograms : demand) kilograms = kilograms / total * daily;
    // The roundings of the hours leave their sum an ulp or so beside the daily demand; the last hour
    // with demand takes the rest, so that the day, summed in hour order, is exactly the demand asked.
    const auto last = std::find_if(demand.rbegin(), demand.rend(), [](double kg) { return kg > 0.0; });
    if (last != demand.rend()) {
      const double before = std::accumulate(demand.begin(), last.base() - 1, 0.0);
      *last = std::max(daily - before, 0.0);
    }
  } else {
    for (double& kilograms : demand) kilograms *= p.demandScale;
  }
  return demand;
}

std::optional<DemandScaleProblem> demandScaleProblem(const StationParameters& p,
                                                     const HourlyDemand& unscaled) {
  if (p.dailyDemand) {
    const double total = std::accumulate(unscaled.begin(), unscaled.end(), 0.0);
    if (total > 0.0 && std::isfinite(total)) return std::nullopt;
    return DemandScaleProblem{
        "demand.daily_kg", "is " + numberText(*p.dailyDemand) + " kg, but the demand it scales adds up to " +
                               numberText(total) + " kg in the day: a daily demand needs a day with demand"};
  }
  const HourlyDemand scaled = dayDemand(p, unscaled);
  for (int hour = 0; hour < kHoursPerDay; ++hour)
    if (!std::isfinite(scaled[hour]))
      return DemandScaleProblem{"demand.scale", "is " + numberText(p.demandScale) + ": the demand of hour " +
                                                    std::to_string(hour) + " (" + numberText(unscaled[hour]) +
                                                    " kg) scaled by it is not a finite number of kg"};
  return std::nullopt;
}

CostFigures readCostFigures(const std::string& path) {
  ResolvedStation resolved;
  resolved.fileName = path;
  Reading reading{resolved, {}, {}, {}, {}};
  readCostFile(reading, path, {nullptr, {ValueOrigin::byDefault, path}, 0, 0});
  reportMissingCosts(reading, "");
  return {resolved.cost, resolved.problems};
}

void fillStation(const ResolvedStation& resolved, Station& station) {
  applyParameterValues(resolved.values, station.parameters);
  station.stationDemand = resolved.demand;
  station.properties = resolved.properties.get();
  station.vehicleLayers = resolved.vehicleLayers;
  station.protocolTable = resolved.protocolTable;
}

}  // namespace h2station
