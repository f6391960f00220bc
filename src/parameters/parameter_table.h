// The one table of the station's parameters: for each, its key in the station file, its units, how it
// is converted and stored, the range in which it gives a meaningful day, and what it means. The first 67
// are the parameters of the positional parameter file, in its order; the entries after them are keys of
// the station file alone, which the positional form leaves at their defaults. The positional reader,
// the station-file reader and its checks, the converter, `check`, the Python package and the tests all
// read this table.
//
// A key of the station file alone is one row at the end of the table (its position the next index),
// one field of StationParameters whose initialiser is the key's default in SI units, and its use.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "parameters/station_parameters.h"

namespace h2station {

// How a number of the file becomes the stored value.
enum class Conversion {
  integer,           // a count or code: a number a hair (1e-6) below a whole number counts as it
  truncated,         // truncated toward zero without that allowance
  real,              // stored as given
  pascal,            // MPa → Pa
  dispensingFloor,   // MPa → Pa, at least 0.5 MPa
  kelvin,            // °C → K
  perSecond,         // kg/h → kg/s
  pascalPerSecond,   // MPa/min → Pa/s
  seconds,           // min → s
  tankClassDensity,  // tank-class code → density of a full tank, kg/m³
  supplyMode,        // supply code → SupplyMode
  watt,              // kW → W
  joulePerKilogram,  // kWh/kg → J/kg
};

// A rule that ties a parameter to the ones before it in the file.
enum class Rule {
  none,
  atMost99,             // at most 99 deliveries
  limitsSwapBankCount,  // a bank count of the swap class lowers the number of banks a swap exchanges
  onlyWithProduction,   // 0 unless the supply mode is on-site production
  onlyWithLh2,          // 0 unless the supply mode is LH2 delivery; sets lh2PumpPresent
  largerPumpFlow,       // the pump flow is the larger of the two LH2 flows, 0 unless LH2 delivery
};

// How the station file writes a parameter.
enum class ValueKind {
  number,  // a float or an integer, in the unit of the key
  count,   // a whole number ≥ 0
  flag,    // true/false, stored 1/0
  word,    // one of the parameter's words
};

// A word of the station file and the code it stands for.
struct CodeWord {
  std::string_view word;
  int code;
};

// The values with which a parameter gives a meaningful day, in the unit of the file. Both ends are
// included unless marked excluded.
struct ValueRange {
  double lowest;
  double highest;
  bool lowestExcluded = false;
  bool highestExcluded = false;
};

// When a parameter matters: its range is checked (and, without a default, the key required) only then.
enum class Relevance {
  always,
  withHpBanks,
  withMpBanks,
  withLpBanks,
  withGh2Delivery,
  withLh2Delivery,
  withTrailerSwap,
  withPipeline,
  withProduction,
  withHpCompressor,
  withMpCompressor,
  never,      // read and stored, but no result depends on it
  whenGiven,  // optional, without a default: never required, checked when given (kNotGiven otherwise)
};

using ParameterField =
    std::variant<int StationParameters::*, double StationParameters::*, SupplyMode StationParameters::*,
                 std::optional<double> StationParameters::*>;

struct ParameterInfo {
  int position;                 // index in the table and in ParameterValues; below 67, in the parameter file
  std::string_view key;         // in the station file, e.g. "banks.hp.count"
  std::string_view fileUnit;    // unit of the value in both files; empty for a plain factor
  std::string_view storedUnit;  // unit inside the simulation
  ParameterField field;         // where it is stored
  Conversion conversion;
  Rule rule;
  ValueKind kind;
  std::span<const CodeWord> words;  // the words of a `word` parameter
  std::optional<double> byDefault;  // file units; none: the key is required where relevant
  ValueRange range;
  Relevance relevance;
  std::string_view description;
};

// The parameters of the positional parameter file, and the whole table with the keys of the station
// file alone after them.
inline constexpr int kParameterCount = 67;
inline constexpr int kParameterTableSize = 104;

// The key of the run's start, which `convert` writes as "full": a parameter file's day starts full.
inline constexpr std::string_view kDayStartKey = "day.start";

// The upper end of a range that has none: any finite value.
inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The value of an optional key (Relevance::whenGiven) that is not given; a given value is finite.
inline constexpr double kNotGiven = std::numeric_limits<double>::quiet_NaN();

// The bounds of the counts that size a day's memory, work and output, far above any real station.
// With them a day of any accepted station stays well below 1 GB of memory, and its output below 2 GB:
// the time series has at most 86 401 rows of three columns a bank (750 banks at the usual 22
// characters a bank: 1.4 GB; a day whose time series would pass 2 GB is stopped), the hourly file one
// row a vehicle and dispenser (with at most 3600 vehicles an hour at each dispenser, see
// kMostVehiclesPerHour: 8.6 million rows, 0.2 GB).
inline constexpr int kMostBanksPerClass = 250;
inline constexpr int kMostDispensers = 100;
inline constexpr int kMostTrailerSwaps = 1000;    // a swap takes its duration, a day at most 86 400 steps
inline constexpr int kMostDays = 366;             // a run of day.days days: a year, leap day included
inline constexpr int kMostArrivals = 100000;      // vehicles of a run's arrival list, read or generated
inline constexpr int kMostStartIterations = 366;  // runs of a periodic start: a run of a day, a year of them

// The physical ranges of the keys: within them every step of a station's day stays within its domain
// (physical_domain.h stops the rare combination that still leaves it).
// The ambient air of every form (day.ambient_c, its 24 values, a weather file), °C: air temperatures
// recorded at weather stations lie between about −68 and 57 °C (the WMO archive of weather and climate
// extremes); the station is laid out for −60…60 °C, well within the property tables.
inline constexpr double kLowestAmbient = -60.0;
inline constexpr double kHighestAmbient = 60.0;
// A gas temperature a key gives (precooling, a compressor's rated suction), °C: the property tables'
// 200–500 K.
inline constexpr double kLowestGasTemperature = -73.15;
inline constexpr double kHighestGasTemperature = 226.85;
// The largest vehicle tank, kg: road vehicles carry up to about 100 kg and rail vehicles a few hundred
// (fuel-cell trucks and trains in service); a tank ten times larger is none.
inline constexpr double kLargestVehicleCapacity = 1000.0;
// The smallest storage bank, m³: the smallest cylinders of stationary storage hold about 50 l; a bank of
// 10 l empties in a few seconds of a fill.
inline constexpr double kSmallestBankVolume = 0.01;
// The fastest hose ramp, MPa/min: fuelling protocols ramp at up to a few tens of MPa/min; at 100 MPa/min
// a 70 MPa tank would be full in under a minute.
inline constexpr double kFastestRampRate = 100.0;
// The narrowest inlet bore and the smallest inner diameter or length of a vehicle tank, m: receptacle
// bores are a few millimetres, tank diameters some tenths of a metre.
inline constexpr double kNarrowestInletBore = 0.001;
inline constexpr double kSmallestTankDimension = 0.05;

// The values of a table of only defaults: 0 for a positional parameter, the default of a key of the
// station file alone (kNotGiven for an optional one).
std::array<double, kParameterTableSize> defaultParameterValues();

// The values of a whole station as written in either file, in table order and file units (codes as
// their numbers). Entries from `count` on are not given: a positional file gives at most the first 67,
// and the keys of the station file alone then hold their defaults.
struct ParameterValues {
  std::array<double, kParameterTableSize> values = defaultParameterValues();
  int count = 0;  // values given, from position 0
};

// All parameters, in table order: entry i has position i.
extern const std::array<ParameterInfo, kParameterTableSize> kParameterTable;

// True for a parameter of the positional parameter file (the others are keys of the station file alone).
bool hasFilePosition(const ParameterInfo& info);

// True when `value` stands for an optional key that is not given.
bool isNotGiven(const ParameterInfo& info, double value);

// The entry of a station-file key, or null.
const ParameterInfo* findParameter(std::string_view key);
// The entry of a key that the program itself names; throws std::logic_error for a key not in the table.
const ParameterInfo& parameterOfKey(std::string_view key);

// A count or code as the station stores it: the integer conversion, held inside the range of int.
int countOfValue(double value);

// The word of a code (empty when the code has none) and the code of a word.
std::string_view wordOfCode(const ParameterInfo& info, int code);
std::optional<int> codeOfWord(const ParameterInfo& info, std::string_view word);

// True when `value` (file units) lies in the parameter's range.
bool inRange(const ParameterInfo& info, double value);

// Stores `value` (file units) as the parameter at `position`, with its conversion and its rule. The
// rules read the parameters before it, so a whole station is applied in table order.
void applyParameter(StationParameters& parameters, int position, double value);

// Applies the given values in table order; parameters not given keep their start values (for the keys
// of the station file alone, their defaults).
void applyParameterValues(const ParameterValues& values, StationParameters& parameters);

// The density of a full vehicle tank of tank-class code 1 (H70), 2 (H50) or 3 (H35), kg/m³; 0 for any
// other code.
double fullTankDensityOfCode(int code);

// The nominal working pressure of tank-class code 1 (70 MPa), 2 (50 MPa) or 3 (35 MPa), Pa; 0 for any
// other code.
double nominalWorkingPressureOfCode(int code);

// The tank-class code whose full-tank density is `fullTankDensity`; 0 when none has it.
int tankClassCodeOfDensity(double fullTankDensity);

// The stored value of a parameter of a code or count field, for messages and tests.
double storedValue(const StationParameters& parameters, const ParameterInfo& info);

}  // namespace h2station
