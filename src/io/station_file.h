// The station file: a station in TOML. Every parameter has its key of the parameter table (units in
// the key names, words for codes); beside them the station file names its demand (demand.file, a
// profile of lines hour,kg; or demand.hourly_kg, 24 values; scaled by demand.scale) and its property
// tables (day.tables). Paths in the file are relative to the file; paths given with --set are relative
// to the working directory.
//
// A station file is read completely and checked before anything runs: every problem is reported as
// `FILE:LINE:COLUMN: key: what is wrong` (unknown keys with the nearest known key, wrong types,
// missing required keys, values outside their range, combinations that cannot run), and odd but
// legal stations as notes.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "parameters/parameter_checks.h"
#include "parameters/parameter_table.h"
#include "physics/property_tables.h"
#include "station/demand_schedule.h"

namespace h2station {

struct Station;

inline constexpr InputLimit kStationFileInput{"a station file", kMebibyte};

// The keys of the station file beyond the 67 parameters.
inline constexpr const char* kDemandFileKey = "demand.file";
inline constexpr const char* kHourlyDemandKey = "demand.hourly_kg";
inline constexpr const char* kDemandScaleKey = "demand.scale";
inline constexpr const char* kTablesKey = "day.tables";

// Where a value of the resolved station came from.
enum class ValueOrigin {
  file,       // the station file
  setting,    // a --set KEY=VALUE
  byDefault,  // the key's default
  absent,     // not given, no default: not used by this station (else the station is refused)
  values,     // the values of a station given by its values (resolveStationValues)
};

struct ValueSource {
  ValueOrigin origin = ValueOrigin::absent;
  std::string place;  // "FILE:LINE:COLUMN" of a value of the file, "--set" of a setting; else empty
  int line = 0;       // of a value of the file
};

struct StationProblem {
  Severity severity = Severity::error;
  std::string place;    // "FILE:LINE:COLUMN", "FILE" or "--set"
  std::string key;      // empty for a problem of the whole file
  std::string message;  // what is wrong
  int line = 0;         // of the place in the file, 0 when it has none: for ordering
  int column = 0;       // of the place in the file; of a setting, its number from 1
};

// "place: key: message", with "note: " before the key of a note.
std::string problemLine(const StationProblem& problem);

// A station as its file and the settings give it, with every problem found.
struct ResolvedStation {
  std::string fileName;    // as named on the command line
  ParameterValues values;  // all 67, in file units; 0 for an absent key
  std::array<ValueSource, kParameterCount> sources;

  std::string demandFile;  // as usable from the working directory; empty when not given
  ValueSource demandFileSource;
  std::optional<HourlyDemand> hourlyValues;  // demand.hourly_kg
  ValueSource hourlyValuesSource;
  double demandScale = 1.0;
  ValueSource demandScaleSource;
  std::string tableDirectory;  // as usable from the working directory, ending in '/'
  ValueSource tableDirectorySource;

  HourlyDemand demand{};  // the station's demand of each hour as the day uses it, scaled
  std::unique_ptr<HydrogenProperties> properties;  // loaded when the tables could be read
  std::vector<StationProblem> problems;            // in the order of the file, then the settings

  bool refused() const;  // any error among the problems
};

// True when the values take the demand from a profile (demand.source = "profile", code 1).
bool takesProfileDemand(const ParameterValues& values);

// The property-table directory of a station file that names none: the committed tables of the
// source tree when it is there, else the installed ones.
std::string defaultTableDirectory();

// Reads the station file `fileName` and applies `settings` ("KEY=VALUE", later ones win) over it.
ResolvedStation resolveStationFile(const std::string& fileName, const std::vector<std::string>& settings);

// A station given by its values, as a positional parameter file gives them or a program sets them.
struct StationValues {
  std::string name;                    // where the values came from: the place of their problems
  ParameterValues values;              // all 67, in file units
  std::optional<HourlyDemand> hourly;  // demand.hourly_kg, before the scale
  double demandScale = 1.0;
  std::string tableDirectory;  // empty: defaultTableDirectory()
};

// The station of `base` with `settings` ("KEY=VALUE", later ones win) over it, read and checked as a
// station file with those settings is: a setting's problems are placed at "--set", the base values' at
// the base's name.
ResolvedStation resolveStationValues(const StationValues& base, const std::vector<std::string>& settings);

// Puts the resolved parameters, demand and property tables into `station`. The station points to the
// tables of `resolved`, which must outlive its day.
void fillStation(const ResolvedStation& resolved, Station& station);

}  // namespace h2station
