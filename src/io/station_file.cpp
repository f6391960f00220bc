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
#include "base/units.h"
#include "day/arrival_list.h"
#include "day/vehicle_schedule.h"
#include "io/arrival_file.h"
#include "io/demand_profile.h"
#include "io/fill_protocol_table.h"
#include "io/station_file_writer.h"
#include "io/syntax_hint.h"
#include "io/toml_shape.h"
#include "io/toml_text.h"
#include "io/wall_layers.h"
#include "io/weather_file.h"
#include "physics/property_lookups.h"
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

const std::vector<std::string_view> kExtraKeys = {
    kDemandFileKey,  kHourlyDemandKey, kDailyScaleKey,    kTablesKey,        kWeatherFileKey,
    kArrivalFileKey, kArrivalSocKey,   kVehicleLayersKey, kProtocolTableKey, kCostFileKey};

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
  if (key == kDemandFileKey || key == kTablesKey || key == kWeatherFileKey || key == kArrivalFileKey ||
      key == kProtocolTableKey || key == kCostFileKey)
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
      if (info.key == kAmbientKey && given->node->is_array()) {
        // 24 values, one an hour, read and checked with the weather; the first hour's is the parameter's.
        const toml::node* first = given->node->as_array()->get(0);
        r.sources[p] = given->source;
        r.values.values[p] = first != nullptr ? numberOfValue(*first).value_or(0.0) : 0.0;
        reading.unusable[p] = true;
        continue;
      }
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

// How an array key's values are read: how many it holds, their range and the words of its messages.
struct ArrayShape {
  std::size_t fewest, most;
  std::string_view notAnArray;  // what it must be, for a value that is no array
  std::string_view countRule;   // what it must hold, for an array of another size
  std::string_view element;     // "the value of hour", "the factor of day"
  int firstNumber;              // of the first element: hour 0, day 1
  std::string_view unit;        // of the values, after them in messages ("kg"; empty: none)
  double lowest, highest;       // the values allowed, both included
  std::string_view rangeRule;   // what a value must be
};

const ArrayShape kHourlyDemandShape{kHoursPerDay,
                                    kHoursPerDay,
                                    "must be an array of 24 numbers in kg, one for each hour",
                                    "it must hold 24, one for each hour from 0 to 23",
                                    "the value of hour",
                                    0,
                                    "kg",
                                    0.0,
                                    kUnbounded,
                                    "it must be a number of kg at least 0"};
const ArrayShape kDailyScaleShape{
    1,
    kMostDays,
    "must be an array of factors, one for each day of the run (repeated when shorter)",
    "it must hold 1 to 366, one for each day of the run (repeated when shorter)",
    "the factor of day",
    1,
    "",
    0.0,
    kUnbounded,
    "it must be a finite number of at least 0"};
const ArrayShape kHourlyAmbientShape{kHoursPerDay,
                                     kHoursPerDay,
                                     "must be a number in °C, or an array of 24, one for each hour",
                                     "it must hold 24, one for each hour from 0 to 23 (or be one number)",
                                     "the value of hour",
                                     0,
                                     "°C",
                                     kLowestAmbient,
                                     kHighestAmbient,
                                     "it must be a number of °C from -60 to 60"};

// The numbers of an array key, or nothing when it is no array of the shape's size or holds a value out
// of its range (each such value reported at its place in the file).
std::optional<std::vector<double>> numberArray(Reading& reading, const GivenValue& given,
                                               std::string_view key, const ArrayShape& shape) {
  const toml::array* array = given.node->as_array();
  if (array == nullptr) {
    reportAt(reading, Severity::error, given, key,
             std::string(shape.notAnArray) + ", not " + describeValue(*given.node));
    return std::nullopt;
  }
  if (array->size() < shape.fewest || array->size() > shape.most) {
    reportAt(reading, Severity::error, given, key,
             "holds " + std::to_string(array->size()) + " values; " + std::string(shape.countRule));
    return std::nullopt;
  }
  const std::string unit = shape.unit.empty() ? std::string() : " " + std::string(shape.unit);
  std::vector<double> values;
  bool usable = true;
  for (std::size_t i = 0; i < array->size(); ++i) {
    const toml::node& element = *array->get(i);
    const GivenValue place =
        given.source.origin == ValueOrigin::file ? fileValue(reading, element, element.source()) : given;
    const std::optional<double> number = numberOfValue(element);
    if (!number || !std::isfinite(*number) || *number < shape.lowest || *number > shape.highest) {
      reportAt(reading, Severity::error, place, key,
               std::string(shape.element) + " " + std::to_string(static_cast<int>(i) + shape.firstNumber) +
                   " is " + (number ? numberText(*number) + unit : describeValue(element)) + "; " +
                   std::string(shape.rangeRule));
      usable = false;
      continue;
    }
    values.push_back(*number);
  }
  if (!usable) return std::nullopt;
  return values;
}

std::optional<HourlyDemand> hourlyValues(Reading& reading, const GivenValue& given) {
  const std::optional<std::vector<double>> values =
      numberArray(reading, given, kHourlyDemandKey, kHourlyDemandShape);
  if (!values) return std::nullopt;
  HourlyDemand demand{};
  std::copy(values->begin(), values->end(), demand.begin());
  return demand;
}

// The text of the file `path` that `key` names, or nothing when it cannot be read (reported at the key).
std::optional<std::string> namedFileText(Reading& reading, const GivenValue& given, std::string_view key,
                                         const std::string& path, const InputLimit& limit) {
  InputProblem unreadable;
  std::optional<std::string> text = readInputFile(path, limit, unreadable);
  if (!text)
    reportAt(reading, Severity::error, given, key,
             "cannot read " + shownPath(path) + ": " + inputProblemReason(unreadable));
  return text;
}

// The demand of the profile named by demand.file: refused when the file cannot be read, holds a demand
// that is not a finite number of at least 0 kg, or gives no demand at all from lines that are not
// hour,kg; a note names the lines skipped beside the ones used.
std::optional<HourlyDemand> profileDemand(Reading& reading, const GivenValue& file, const std::string& path) {
  const std::optional<std::string> text =
      namedFileText(reading, file, kDemandFileKey, path, kDemandProfileInput);
  if (!text) return std::nullopt;
  std::string problem;
  const bool byDay = hasDayColumn(*text);
  const std::optional<DemandProfile> profile =
      byDay ? parseDayDemandProfile(*text, path, problem) : parseDemandProfile(*text, path, problem);
  if (!profile) {
    reportAt(reading, Severity::error, file, kDemandFileKey, problem);
    return std::nullopt;
  }
  if (profile->usedLines == 0 && (profile->skippedLines > 0 || byDay)) {
    const std::string example = byDay ? "a line such as 2,7,12.5 gives 12.5 kg in hour 7 of day 2"
                                      : "a line such as 7,12.5 gives 12.5 kg in hour 7";
    reportAt(reading, Severity::error, file, kDemandFileKey,
             shownPath(path) + " gives no demand: " +
                 (profile->skippedLines > 0 ? "its " + skippedLinesText(*profile)
                                            : std::string("it has no line")) +
                 "; " + example);
    return std::nullopt;
  }
  if (profile->skippedLines > 0)
    reportAt(reading, Severity::note, file, kDemandFileKey,
             shownPath(path) + " " + skippedLinesText(*profile) + " (skipped)");
  reading.station.runInputs.dayProfile = profile->days;
  return profile->demand;
}

// The weather file's hours must cover the run: hours 0 to 24 × day.days − 1.
void checkWeatherHours(Reading& reading, const GivenValue& place, const std::string& what) {
  const ResolvedStation& r = reading.station;
  const ParameterInfo& days = parameterOfKey("day.days");
  const double value = r.values.values[days.position];
  if (!inRange(days, value)) return;  // reported at day.days
  const std::size_t needed = static_cast<std::size_t>(countOfValue(value)) * kHoursPerDay;
  const std::size_t hours = r.runInputs.ambient.size();
  if (hours >= needed) return;
  reportAt(reading, Severity::error, place, kWeatherFileKey,
           what + " gives " + std::to_string(hours) + (hours == 1 ? " hour" : " hours") + "; a run of " +
               std::to_string(countOfValue(value)) + (countOfValue(value) == 1 ? " day" : " days") +
               " needs " + std::to_string(needed) + " (hours 0 to " + std::to_string(needed - 1) +
               " from its start)");
}

// The hours of a weather file, in °C; reported at the key when it cannot be read or is refused.
std::optional<std::vector<double>> weatherHours(Reading& reading, const GivenValue& file,
                                                const std::string& path) {
  const std::optional<std::string> text =
      namedFileText(reading, file, kWeatherFileKey, path, kWeatherFileInput);
  if (!text) return std::nullopt;
  std::string problem;
  std::optional<std::vector<double>> hours = parseWeatherFile(*text, path, problem);
  if (!hours) reportAt(reading, Severity::error, file, kWeatherFileKey, problem);
  return hours;
}

// The ambient temperature of the hours: day.ambient_c's 24 values (every day alike), or the hours of
// day.weather_file from the run's start, whose first hour is then the value of day.ambient_c.
void resolveWeather(Reading& reading) {
  ResolvedStation& r = reading.station;
  RunInputs& inputs = r.runInputs;
  const ParameterInfo& ambient = parameterOfKey(kAmbientKey);
  const GivenValue* ambientGiven = findGiven(reading, kAmbientKey);
  const GivenValue* file = findGiven(reading, kWeatherFileKey);
  // A setting of one replaces the file's other, as a setting replaces the file's value of its key.
  if (ambientGiven && file && ambientGiven->source.origin != file->source.origin) {
    if (file->source.origin == ValueOrigin::setting)
      ambientGiven = nullptr;
    else
      file = nullptr;
  }
  if (file) {
    r.weatherFileSource = file->source;
    if (ambientGiven) {
      reportAt(reading, Severity::error, *ambientGiven, kAmbientKey,
               "is given together with day.weather_file; give one of them");
      return;
    }
    // The file gives the ambient; a file that cannot is its own problem, not a missing ambient.
    r.sources[ambient.position] = file->source;
    reading.unusable[ambient.position] = true;
    const std::optional<std::string> path = pathValue(reading, *file, kWeatherFileKey);
    if (!path) return;
    r.weatherFile = *path;
    const std::optional<std::vector<double>> hours = weatherHours(reading, *file, *path);
    if (!hours) return;
    inputs.ambient = *hours;
    inputs.ambientEachDay = false;
    r.values.values[ambient.position] = hours->front();
    reading.unusable[ambient.position] = false;
    checkWeatherHours(reading, *file, shownPath(*path));
    return;
  }
  if (ambientGiven && ambientGiven->node->is_array()) {
    r.hourlyAmbientSource = ambientGiven->source;
    if (const std::optional<std::vector<double>> hours =
            numberArray(reading, *ambientGiven, kAmbientKey, kHourlyAmbientShape)) {
      inputs.ambient = *hours;
      inputs.ambientEachDay = true;
    }
    return;
  }
  // A station given by its values keeps its weather unless a setting gives the ambient.
  if (reading.base == nullptr || ambientGiven || reading.base->runInputs.ambient.empty()) return;
  inputs.ambient = reading.base->runInputs.ambient;
  inputs.ambientEachDay = reading.base->runInputs.ambientEachDay;
  const ValueSource base{ValueOrigin::values, r.fileName};
  if (inputs.ambientEachDay) {
    r.hourlyAmbientSource = base;
  } else {
    r.weatherFileSource = base;
    checkWeatherHours(reading, {nullptr, base, 0, 0}, "the weather of " + r.fileName);
  }
}

// demand.daily_scale, or a base's when no setting gives it.
void resolveDailyScale(Reading& reading) {
  ResolvedStation& r = reading.station;
  if (const GivenValue* given = findGiven(reading, kDailyScaleKey)) {
    r.dailyScaleSource = given->source;
    r.runInputs.dailyScale =
        numberArray(reading, *given, kDailyScaleKey, kDailyScaleShape).value_or(std::vector<double>{});
  } else if (reading.base != nullptr && !reading.base->runInputs.dailyScale.empty()) {
    r.dailyScaleSource = {ValueOrigin::values, r.fileName};
    r.runInputs.dailyScale = reading.base->runInputs.dailyScale;
  }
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

// Every day's demand after its scales must be a finite number of kg in every hour.
void checkDayDemands(Reading& reading, const StationParameters& parameters) {
  const ResolvedStation& r = reading.station;
  for (std::size_t d = 0; d < r.plan.dayDemands.size(); ++d) {
    const HourlyDemand& day = r.plan.dayDemands[d];
    const auto hour = std::find_if(day.begin(), day.end(), [](double kg) { return !std::isfinite(kg); });
    if (hour == day.end()) continue;
    const char* key = findGiven(reading, kDailyScaleKey) ? kDailyScaleKey : "demand.scale";
    const GivenValue place = findGiven(reading, key) ? *findGiven(reading, key)
                                                     : findingPlace(reading, parameterOfKey("demand.scale"));
    reportAt(reading, Severity::error, place, key,
             "gives day " + std::to_string(d + 1) + " a demand in hour " +
                 std::to_string(hour - day.begin()) + " that is not a finite number of kg (scale " +
                 numberText(parameters.demandScale) + ")");
    return;
  }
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
    r.runInputs.dayProfile = reading.base->runInputs.dayProfile;
  }
  resolveDailyScale(reading);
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
      r.fileDemand = profileDemand(reading, *file, *profilePath);
      demand = r.fileDemand.value_or(HourlyDemand{});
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
  if (source != demandCode("profile")) r.runInputs.dayProfile.clear();
  // The scales of a station refused already may be meaningless; they are checked once it is not.
  if (r.refused()) return;
  StationParameters parameters;
  applyParameterValues(r.values, parameters);
  const ParameterInfo& daily = parameterOfKey("demand.daily_kg");
  if (parameters.dailyDemand && !r.runInputs.dayProfile.empty()) {
    reportAt(reading, Severity::error, findingPlace(reading, daily), daily.key,
             "scales one day's demand, but the profile gives each day its own (" +
                 std::string(kDayProfileHeading) + "): scale it with demand.scale or demand.daily_scale");
    return;
  }
  if (const std::optional<DemandScaleProblem> problem = demandScaleProblem(parameters, demand)) {
    const ParameterInfo& info = parameterOfKey(problem->key);
    reportAt(reading, Severity::error, findingPlace(reading, info), info.key, problem->message);
    return;
  }
  r.demand = dayDemand(parameters, demand);
  r.plan = runPlanOf(parameters, demand, r.runInputs);
  checkDayDemands(reading, parameters);
}

// The scaled demand must be one the vehicle schedule can take, which the property tables decide.
void checkDemandFitsSchedule(Reading& reading) {
  const ResolvedStation& r = reading.station;
  if (r.refused() || !r.properties || r.arrivals.source != ArrivalSource::none) return;
  StationParameters parameters;
  applyParameterValues(r.values, parameters);
  for (int day = 0; day < parameters.days; ++day) {
    const std::optional<std::string> problem =
        demandScheduleProblem(parameters, r.properties->tables, demandOfDay(r.plan, r.demand, day),
                              ambientOfDay(r.plan, parameters.ambientTemperature, day));
    if (!problem) continue;
    std::string key;
    const GivenValue place = demandPlace(reading, key);
    const std::string which = parameters.days > 1 ? "day " + std::to_string(day + 1) + ": " : "";
    reportAt(reading, Severity::error, place, key,
             "gives a demand the day cannot schedule: " + which + *problem);
    return;
  }
}

// The highest working pressure of a tube trailer, Pa: about 50 MPa for the composite (Type IV) tube
// trailers of the highest pressure in service (US DOE Hydrogen Delivery Scenario Analysis Model, HDSAM:
// tube trailers of 250 to 500 bar).
constexpr double kMostTubeTrailerPressure = 50e6;

std::string megapascalText(double pascal) {
  return numberInMessage(pascal / kPascalPerMegapascal) + " MPa";
}

std::string celsiusText(double kelvin) {
  return numberInMessage(kelvin - kCelsiusOffset) + " °C";
}

// A scheduled vehicle that arrives at or above its target would take no gas: the day would serve no
// one and still pass. Refused, at the arrival pressure.
void checkArrivalBelowTarget(Reading& reading) {
  const ResolvedStation& r = reading.station;
  if (r.refused() || !r.properties || r.arrivals.source != ArrivalSource::none) return;
  StationParameters p;
  applyParameterValues(r.values, p);
  if (!(p.fullTankDensity > 0.0)) return;
  for (int day = 0; day < p.days; ++day) {
    const HourlyAmbient ambient = ambientOfDay(r.plan, p.ambientTemperature, day);
    for (int h = 0; h < kHoursPerDay; ++h) {
      const double soc =
          densityAt(r.properties->tables, p.arrivalPressure, ambient[h]) / p.fullTankDensity * 100.0;
      if (soc < p.targetSoc) continue;
      const ParameterInfo& info = parameterOfKey("vehicle.arrival_pressure_mpa");
      reportAt(reading, Severity::error, findingPlace(reading, info), info.key,
               megapascalText(p.arrivalPressure) +
                   " is at or above the target: a vehicle arriving at it holds " +
                   numberInMessage(std::round(soc * 10.0) / 10.0) + " % state of charge at " +
                   celsiusText(ambient[h]) + ", fill.target_soc_percent is " + numberInMessage(p.targetSoc) +
                   " %; no vehicle would take gas");
      return;
    }
  }
}

// Inputs that run but mean something a designer would not have meant: one note each, at its key.
void noteImplausibleInputs(Reading& reading) {
  const ResolvedStation& r = reading.station;
  if (r.refused()) return;
  StationParameters p;
  applyParameterValues(r.values, p);
  const auto note = [&reading](const char* key, const std::string& message) {
    const ParameterInfo& info = parameterOfKey(key);
    reportAt(reading, Severity::note, findingPlace(reading, info), info.key, message);
  };
  // The HP compressor of the base form refills HP banks; the booster fills vehicles.
  if (p.variantSelector == 0 && p.hpCompressorUnits > 0 && p.hpBankCount > 0 &&
      p.hpCompressorMaxDischarge < p.hpBankPressure)
    note("compressors.hp.max_discharge_pressure_mpa",
         "is " + megapascalText(p.hpCompressorMaxDischarge) + ", below the " +
             megapascalText(p.hpBankPressure) +
             " of the HP banks it fills (banks.hp.pressure_mpa): it never refills them above it");
  if (p.mpCompressorUnits > 0 && p.mpBankCount > 0 && p.mpCompressorMaxDischarge < p.mpBankPressure)
    note("compressors.mp.max_discharge_pressure_mpa",
         "is " + megapascalText(p.mpCompressorMaxDischarge) + ", below the " +
             megapascalText(p.mpBankPressure) +
             " of the MP banks it fills (banks.mp.pressure_mpa): it never refills them above it");
  double warmest = p.ambientTemperature;
  for (const double k : r.plan.ambient) warmest = std::max(warmest, k);
  if (p.precoolTemperature > warmest)
    note("fill.precool_c", "is " + celsiusText(p.precoolTemperature) + ", above the ambient (" +
                               celsiusText(warmest) +
                               " at its warmest, day.ambient_c): the gas is warmed, not cooled");
  if (p.supplyMode == SupplyMode::gh2Delivery && p.gh2MaxFillPressure > kMostTubeTrailerPressure)
    note("gh2.max_fill_pressure_mpa",
         "is " + megapascalText(p.gh2MaxFillPressure) + ", above the " +
             megapascalText(kMostTubeTrailerPressure) +
             " a tube trailer carries at most: the delivery fills the banks from "
             "a pressure no trailer has");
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

// The arrival SOC range of generated arrivals: two numbers of %, low to high.
std::optional<SocRange> arrivalSocRange(Reading& reading, const GivenValue& given) {
  const toml::array* array = given.node->as_array();
  std::optional<double> low, high;
  if (array != nullptr && array->size() == 2) {
    low = numberOfValue(*array->get(0));
    high = numberOfValue(*array->get(1));
  }
  if (!low || !high) {
    reportAt(reading, Severity::error, given, kArrivalSocKey,
             "must be an array of two numbers in %, [low, high], not " + describeValue(*given.node));
    return std::nullopt;
  }
  const double target = reading.station.values.values[parameterOfKey("fill.target_soc_percent").position];
  std::string problem;
  if (!(*low >= 0.0 && *low <= *high && *high <= 100.0))
    problem = "must rise from at least 0 to at most 100 %";
  else if (*high >= target)
    problem = "reaches the target of " + numberText(target) +
              " % (fill.target_soc_percent): every vehicle must arrive below it";
  if (!problem.empty()) {
    reportAt(reading, Severity::error, given, kArrivalSocKey,
             "is [" + numberText(*low) + ", " + numberText(*high) + "] %; it " + problem);
    return std::nullopt;
  }
  return SocRange{*low, *high};
}

// The vehicles of an arrival file: its own problems placed at its lines, and those the station's values
// decide (the target, the tank class's working pressure).
std::vector<ArrivalLine> arrivalFileLines(Reading& reading, const GivenValue& given,
                                          const std::string& path) {
  InputProblem unreadable;
  const std::optional<std::string> text = readInputFile(path, kArrivalFileInput, unreadable);
  if (!text) {
    reportAt(reading, Severity::error, given, kArrivalFileKey,
             "cannot read " + shownPath(path) + ": " + inputProblemReason(unreadable));
    return {};
  }
  // The times may fall on any day of the run.
  const ParameterInfo& days = parameterOfKey("day.days");
  const int runDays = reading.unusable[days.position]
                          ? 1
                          : std::max(static_cast<int>(reading.station.values.values[days.position]), 1);
  std::vector<ArrivalFileProblem> problems;
  std::vector<ArrivalLine> lines = parseArrivalList(*text, runDays, problems);
  // Placed at the arrival file, after the station file's own problems.
  for (const ArrivalFileProblem& problem : problems)
    report(reading, Severity::error, problem.line > 0 ? path + ":" + std::to_string(problem.line) : path, 0,
           0, problem.column, problem.message);
  return problems.empty() ? lines : std::vector<ArrivalLine>{};
}

// Where the run's vehicles come from: an arrival file or the generator, not both; the other keys of
// [arrivals] need one of them.
void resolveArrivals(Reading& reading) {
  ResolvedStation& r = reading.station;
  const GivenValue* file = findGiven(reading, kArrivalFileKey);
  const GivenValue* soc = findGiven(reading, kArrivalSocKey);
  const ParameterInfo& generate = parameterOfKey("arrivals.generate");
  const bool generated = !isNotGiven(generate, r.values.values[generate.position]);
  if (file) r.arrivalFileSource = file->source;
  if (soc) r.arrivalSocSource = soc->source;
  if (!file && !generated) {
    for (const char* key : {kArrivalSocKey, "arrivals.seed", "arrivals.max_queue", "arrivals.max_wait_min"}) {
      const GivenValue* given = findGiven(reading, key);
      if (given == nullptr) continue;
      reportAt(reading, Severity::error, *given, key,
               "is given, but the station has no arrivals: [arrivals] needs file (an arrival list) or "
               "generate = \"poisson\"");
      return;
    }
    return;
  }
  if (file && generated) {
    reportAt(reading, Severity::error, findingPlace(reading, generate), generate.key,
             "is given together with arrivals.file; give one of them");
    return;
  }
  if (generated) {
    const ParameterInfo& seed = parameterOfKey("arrivals.seed");
    if (isNotGiven(seed, r.values.values[seed.position]) && !findGiven(reading, seed.key))
      reportAt(reading, Severity::error, missingKeyPlace(reading, seed.key), seed.key,
               "is missing; generated arrivals need it: " + std::string(seed.description));
    r.arrivals.source = ArrivalSource::poisson;
    if (soc) r.arrivals.socRange = arrivalSocRange(reading, *soc);
    return;
  }
  r.arrivals.source = ArrivalSource::file;
  if (soc)
    reportAt(reading, Severity::note, *soc, kArrivalSocKey,
             "is not used: the vehicles come from arrivals.file");
  if (const std::optional<std::string> path = pathValue(reading, *file, kArrivalFileKey)) {
    r.arrivalFile = *path;
    r.arrivals.lines = arrivalFileLines(reading, *file, *path);
  }
}

// What the station's values and tables decide about its arrivals: every listed vehicle can take a fill
// (at the ambient temperature of its arrival's hour), and the generator gives a run of no more than
// kMostArrivals vehicles.
void checkArrivals(Reading& reading) {
  const ResolvedStation& r = reading.station;
  if (r.refused() || !r.properties || r.arrivals.source == ArrivalSource::none) return;
  StationParameters parameters;
  applyParameterValues(r.values, parameters);
  const PropertyTables& tables = r.properties->tables;
  const std::string place = r.arrivalFile.empty() ? r.fileName : r.arrivalFile;
  for (const ArrivalLine& line : r.arrivals.lines)
    if (const std::optional<ArrivalLineProblem> problem =
            arrivalLineProblem(line, parameters, tables,
                               ambientOfHour(r.plan, parameters.ambientTemperature,
                                             static_cast<int>(line.time / kSecondsPerHour))))
      report(reading, Severity::error, line.line > 0 ? place + ":" + std::to_string(line.line) : place, 0, 0,
             problem->column, problem->message);
  if (r.arrivals.source != ArrivalSource::poisson) return;
  std::vector<ArrivalLine> generated;
  if (auto problem = generateArrivals(parameters, tables, r.plan, r.demand, r.arrivals.socRange, generated)) {
    const ParameterInfo& generate = parameterOfKey("arrivals.generate");
    reportAt(reading, Severity::error, findingPlace(reading, generate), generate.key, *problem);
  }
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
  resolveWeather(reading);
  checkRequiredKeys(reading);
  checkParameterRanges(reading);
  resolveDemand(reading);
  resolveVehicleLayers(reading);
  resolveProtocolTable(reading);
  resolveTables(reading);
  resolveArrivals(reading);
  checkDemandFitsSchedule(reading);
  checkArrivalBelowTarget(reading);
  noteImplausibleInputs(reading);
  checkArrivals(reading);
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

RunPlan runPlanOf(const StationParameters& p, const HourlyDemand& unscaledDay, const RunInputs& inputs) {
  RunPlan plan;
  const int days = std::max(p.days, 1);
  if (!inputs.dayProfile.empty() || !inputs.dailyScale.empty()) {
    plan.dayDemands.resize(static_cast<std::size_t>(days));
    for (int d = 0; d < days; ++d) {
      const auto day = static_cast<std::size_t>(d);
      const HourlyDemand& unscaled =
          inputs.dayProfile.empty() ? unscaledDay : inputs.dayProfile[day % inputs.dayProfile.size()];
      HourlyDemand demand = dayDemand(p, unscaled);
      if (!inputs.dailyScale.empty())
        for (double& kilograms : demand) kilograms *= inputs.dailyScale[day % inputs.dailyScale.size()];
      plan.dayDemands[day] = demand;
    }
  }
  for (const double celsius : inputs.ambient) plan.ambient.push_back(celsius + kCelsiusOffset);
  plan.ambientEachDay = inputs.ambientEachDay;
  return plan;
}

void fillStation(const ResolvedStation& resolved, Station& station) {
  applyParameterValues(resolved.values, station.parameters);
  station.stationDemand = resolved.demand;
  station.plan = resolved.plan;
  station.properties = resolved.properties.get();
  station.arrivalPlan = resolved.arrivals;
  station.vehicleLayers = resolved.vehicleLayers;
  station.protocolTable = resolved.protocolTable;
}

}  // namespace h2station
