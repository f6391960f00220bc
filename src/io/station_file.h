// The station file: a station in TOML. Every parameter has its key of the parameter table (units in
// the key names, words for codes), the keys of the station file alone among them (demand.scale,
// demand.daily_kg, banks.volume_scale, ...); beside them the station file names its demand (demand.file,
// a profile of lines hour,kg; or demand.hourly_kg, 24 values), its property tables (day.tables) and its
// arrivals (arrivals.file, an arrival list; arrivals.arrival_soc_percent, the range of generated
// arrivals). Paths in the file are relative to the file; paths given with --set are relative to the
// working directory.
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
#include <string_view>
#include <vector>

#include "base/input_file.h"
#include "parameters/cost_inputs.h"
#include "parameters/parameter_checks.h"
#include "parameters/parameter_table.h"
#include "physics/property_tables.h"
#include "physics/tank_thermal.h"
#include "station/arrival_records.h"
#include "station/demand_schedule.h"
#include "station/dispenser_records.h"
#include "station/run_plan.h"

namespace h2station {

struct Station;

inline constexpr InputLimit kStationFileInput{"a station file", kMebibyte};
inline constexpr InputLimit kCostFileInput{"a cost file", kMebibyte};

// The keys of the station file beyond the parameter table: paths and arrays.
inline constexpr const char* kDemandFileKey = "demand.file";
inline constexpr const char* kHourlyDemandKey = "demand.hourly_kg";
inline constexpr const char* kTablesKey = "day.tables";
inline constexpr const char* kArrivalFileKey = "arrivals.file";
inline constexpr const char* kArrivalSocKey = "arrivals.arrival_soc_percent";
inline constexpr const char* kVehicleLayersKey = "vehicle.layers";       // [[vehicle.layers]], inside out
inline constexpr const char* kProtocolTableKey = "fill.protocol_table";  // a path
inline constexpr const char* kDailyScaleKey = "demand.daily_scale";
inline constexpr const char* kWeatherFileKey = "day.weather_file";
// The key of the parameter table that also takes 24 values, one an hour.
inline constexpr const char* kAmbientKey = "day.ambient_c";

// What a run of several days and its weather take beside the keys of the table, as given.
struct RunInputs {
  std::vector<HourlyDemand> dayProfile;  // kg, unscaled, days 1.. of a profile with a day column; empty: none
  std::vector<double> dailyScale;        // demand.daily_scale: a factor a day, repeated; empty: 1 every day
  std::vector<double> ambient;           // °C: day.ambient_c's 24 hours, or the weather file's hours
  bool ambientEachDay = false;           // the 24 of day.ambient_c: every day alike
};

// The plan of a run of `parameters.days` days from its inputs: each day's demand (the profile's day, or
// `unscaledDay`, after demand.scale or demand.daily_kg and the day's factor), none when every day is
// alike, and the ambient temperature of the hours (K), none when it is the parameters'.
RunPlan runPlanOf(const StationParameters& parameters, const HourlyDemand& unscaledDay,
                  const RunInputs& inputs);
// The cost file of a station, and the section of its cost keys (those of kCostKeys after "cost.").
inline constexpr const char* kCostFileKey = "cost.file";
inline constexpr std::string_view kCostSection = "cost";

// Where a value of the resolved station came from.
enum class ValueOrigin {
  file,       // the station file
  setting,    // a --set KEY=VALUE
  byDefault,  // the key's default
  absent,     // not given, no default: not used by this station (else the station is refused)
  values,     // the values of a station given by its values (resolveStationValues)
  costFile,   // a cost file: the shipped default one or the one the station names (place: FILE:LINE:COLUMN)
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
  ParameterValues values;  // every key of the table, in file units; an absent key 0 (kNotGiven if optional)
  std::array<ValueSource, kParameterTableSize> sources;

  std::string demandFile;  // as usable from the working directory; empty when not given
  ValueSource demandFileSource;
  std::optional<HourlyDemand> hourlyValues;  // demand.hourly_kg
  std::optional<HourlyDemand> fileDemand;    // the unscaled first day of demand.file, once read
  ValueSource hourlyValuesSource;
  std::string tableDirectory;  // as usable from the working directory, ending in '/'
  ValueSource tableDirectorySource;
  std::vector<WallLayer> vehicleLayers;  // vehicle.layers; empty: the station's two layers
  ValueSource vehicleLayersSource;
  std::string protocolTableFile;  // fill.protocol_table as usable from the working directory
  ValueSource protocolTableSource;
  std::vector<FillProtocolRow> protocolTable;  // its rows, read when fill.protocol is "table"
  RunInputs runInputs;                         // a run of several days, the ambient of its hours
  ValueSource dailyScaleSource;
  ValueSource hourlyAmbientSource;  // day.ambient_c given as 24 values
  std::string weatherFile;          // as usable from the working directory; empty when not given
  ValueSource weatherFileSource;
  RunPlan plan;  // each day's demand and the hours' ambient, as the run uses them

  std::string arrivalFile;  // as usable from the working directory; empty when not given
  ValueSource arrivalFileSource;
  ValueSource arrivalSocSource;
  ArrivalPlan arrivals;  // the arrival file's vehicles or the generated arrivals' SOC range

  CostInputs cost;                                     // the default cost file, the station's, the section
  std::array<ValueSource, kCostKeyCount> costSources;  // of each cost key; absent for an alternative not used
  std::string costFile;                                // cost.file, as usable from the working directory
  ValueSource costFileSource;

  HourlyDemand demand{};  // the demand of each hour of its first day, scaled but for demand.daily_scale
  std::unique_ptr<HydrogenProperties> properties;  // loaded when the tables could be read
  std::vector<StationProblem> problems;            // in the order of the file, then the settings

  bool refused() const;  // any error among the problems
};

// True when the values take the demand from a profile (demand.source = "profile", code 1).
bool takesProfileDemand(const ParameterValues& values);

// The property-table directory of a station file that names none: the committed tables of the
// source tree when it is there, else the installed ones.
std::string defaultTableDirectory();

// The shipped cost file, whose figures (each with its source) every station's costs start from: the
// source tree's when it is there, else the installed one.
std::string defaultCostFile();

// Reads the station file `fileName` and applies `settings` ("KEY=VALUE", later ones win) over it.
ResolvedStation resolveStationFile(const std::string& fileName, const std::vector<std::string>& settings);

// As resolveStationFile, for the text of a station file that is no file of its own (standard input):
// `name` places its problems, and its paths are taken from the folder of `name` (the working directory
// for a bare name such as "<stdin>").
ResolvedStation resolveStationText(const std::string& name, std::string_view text,
                                   const std::vector<std::string>& settings);

// A station given by its values, as a positional parameter file gives them or a program sets them.
struct StationValues {
  std::string name;                            // where the values came from: the place of their problems
  ParameterValues values;                      // in file units; those not given keep their defaults
  std::optional<HourlyDemand> hourly;          // demand.hourly_kg, before the scale
  std::string tableDirectory;                  // empty: defaultTableDirectory()
  std::vector<WallLayer> vehicleLayers;        // empty: the station's two layers
  std::vector<FillProtocolRow> protocolTable;  // the rows of fill.protocol_table
  RunInputs runInputs;                         // those a setting does not replace
  std::optional<CostInputs> cost;              // the costs under the settings; none: those of costFile
  std::string costFile;                        // empty: defaultCostFile()
};

// The station of `base` with `settings` ("KEY=VALUE", later ones win) over it, read and checked as a
// station file with those settings is: a setting's problems are placed at "--set", the base values' at
// the base's name.
ResolvedStation resolveStationValues(const StationValues& base, const std::vector<std::string>& settings);

// The station's demand of each hour as the day takes it: `unscaled` (the built-in day, the profile or
// demand.hourly_kg) times demand.scale, or scaled so that the day's demand is demand.daily_kg.
HourlyDemand dayDemand(const StationParameters& parameters, const HourlyDemand& unscaled);

// What keeps the scales from giving a usable demand: a daily demand asked of a day whose demand does
// not add up to a positive number, or an hour whose scaled demand is not finite.
struct DemandScaleProblem {
  std::string_view key;  // the key that scales: demand.daily_kg when given, else demand.scale
  std::string message;
};
std::optional<DemandScaleProblem> demandScaleProblem(const StationParameters& parameters,
                                                     const HourlyDemand& unscaled);

// The figures of one cost file alone, and every problem found (a figure it leaves out among them).
struct CostFigures {
  CostInputs cost;
  std::vector<StationProblem> problems;
};
CostFigures readCostFigures(const std::string& path);

// Puts the resolved parameters, demand, run plan and property tables into `station`. The station points to
// the tables of `resolved`, which must outlive its day.
void fillStation(const ResolvedStation& resolved, Station& station);

}  // namespace h2station
