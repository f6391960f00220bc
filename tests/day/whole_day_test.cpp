// Whole days of every example station and of the two reference days. Each example's day must end
// normally, write well-formed files with physical values, close the station's hydrogen balance, give the
// same files when run again, and show its supply and form at work; the reference days must agree with
// their expected files to the printed digit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/run_driver.h"
#include "base/text_input.h"
#include "day/day_loop.h"
#include "day/vehicle_schedule.h"
#include "io/demand_profile.h"
#include "io/parameter_file.h"
#include "io/station_file.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "parameters/parameter_checks.h"
#include "parameters/parameter_table.h"
#include "parameters/station_parameters.h"
#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/demand_schedule.h"
#include "station/station.h"
#include "storage/banks.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

constexpr double kDaySeconds = 86400.0;
constexpr int kIdleRowInterval = 20;  // s between rows while no vehicle is filled
constexpr int kFixedColumns = 18;     // time, LH2 storage and the 16 closing columns
constexpr double kCelsius = 273.15;

const fs::path kSourceDirectory = H2STATION_SOURCE_DIR;

// ---------------------------------------------------------------------------------------------------
// Files and text

struct TemporaryDirectory {
  fs::path path;
  explicit TemporaryDirectory(const std::string& name)
      : path(fs::temp_directory_path() /
             ("h2station-" + name + "-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(path);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// A number written by the outputs: the whole field must parse.
std::optional<double> parseNumber(const std::string& field) {
  if (field.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  if (end != field.c_str() + field.size()) return std::nullopt;
  return value;
}

// Decimals after the point of a printed number: the unit of its last digit is 10^-decimals.
int decimalsOf(const std::string& field) {
  const std::size_t point = field.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(field.size() - point - 1);
}

struct CsvFile {
  std::string headerLine;
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> rows;
};

CsvFile parseCsv(const std::string& text) {
  CsvFile csv;
  const std::vector<std::string> lines = splitLines(text);
  if (lines.empty()) return csv;
  csv.headerLine = lines[0];
  csv.titles = splitFields(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) csv.rows.push_back(splitFields(lines[i]));
  return csv;
}

// The values of a file whose every field is a finite number; a failure names the first bad field.
std::vector<std::vector<double>> numericRows(const CsvFile& csv, const std::string& fileName) {
  std::vector<std::vector<double>> values;
  values.reserve(csv.rows.size());
  for (std::size_t r = 0; r < csv.rows.size(); ++r) {
    std::vector<double> row;
    for (std::size_t c = 0; c < csv.rows[r].size(); ++c) {
      const std::optional<double> value = parseNumber(csv.rows[r][c]);
      if (!value || !std::isfinite(*value)) {
        ADD_FAILURE() << fileName << " row " << r + 1 << " column '" << csv.titles[c] << "' holds '"
                      << csv.rows[r][c] << "'";
        return {};
      }
      row.push_back(*value);
    }
    values.push_back(std::move(row));
  }
  return values;
}

// `text` with each title of its header line replaced by `nameOf(title)`.
template <typename NameOf>
std::string withNamedHeader(const std::string& text, NameOf nameOf) {
  const std::size_t end = text.find('\n');
  std::string header;
  for (std::size_t at = 0; at <= end;) {
    const std::size_t next = std::min(text.find(',', at), end);
    header += (at == 0 ? "" : ",") + nameOf(std::string_view(text).substr(at, next - at));
    at = next + 1;
  }
  return header + text.substr(end);
}

std::string firstDifference(const std::string& a, const std::string& b) {
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const std::size_t at = static_cast<std::size_t>(mismatch.first - a.begin());
  const std::size_t line = static_cast<std::size_t>(std::count(a.begin(), a.begin() + at, '\n')) + 1;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at line " + std::to_string(line);
}

// A paths file naming the five files of a run, one a line.
void writePathsFile(const fs::path& file, const std::vector<std::string>& paths) {
  std::ofstream out(file);
  for (const std::string& path : paths) out << path << "\n";
}

// The five lines of a paths file, with relative paths taken from `base`.
std::vector<std::string> pathsRelativeTo(const fs::path& pathsFile, const fs::path& base) {
  std::vector<std::string> paths = splitLines(testing::readFile(pathsFile));
  paths.resize(5);
  for (std::string& path : paths)
    if (fs::path(path).is_relative()) path = (base / path).string();
  return paths;
}

// ---------------------------------------------------------------------------------------------------
// The in-process day and what it did

struct DayActivity {
  double hpCompressorMass = 0.0;  // kg the HP compressor moved (into HP banks, or into vehicles as booster)
  double mpCompressorMass = 0.0;  // kg the MP compressor moved into MP banks
  double directPhaseMass = 0.0;   // kg all dispensers put into vehicles in the direct phase of a fill
  double directSourceMass = 0.0;  // kg the booster or the LH2 pump gave in the direct phase
  int swapsCompleted = 0;
  double largestBalanceError = 0.0;  // kg, over the checkpoints of the day
};

double bankMass(const Station& station) {
  double mass = 0.0;
  for (const BankClass& c : station.classes)
    for (int i = 1; i <= c.count; ++i) mass += c.banks[i].mass;
  return mass;
}

int bankCount(const Station& station) {
  int count = 0;
  for (const BankClass& c : station.classes) count += c.count;
  return count;
}

// Hydrogen that the supply has put into the banks (or, from the LH2 tanks, into banks and vehicles).
double suppliedMass(const Station& s) {
  const double fromLiquid = s.lh2Storage.capacity + s.lh2Delivery.deliveredTotal - s.lh2Storage.mass;
  return s.gh2Delivery.deliveredTotal + s.pipeline.suppliedTotal + s.production.producedTotal +
         s.trailerSwap.swappedTotal - s.trailerSwap.removedTotal + fromLiquid;
}

// Mass that entered the station's hydrogen inventory less what is still in it: 0 when nothing is lost.
double balanceError(const Station& s) {
  return s.storage.initialStoredMass + suppliedMass(s) - s.state.dispensedTotal - bankMass(s);
}

double balanceScale(const Station& s) {
  return s.storage.initialStoredMass + suppliedMass(s) + s.state.dispensedTotal + s.lh2Storage.capacity;
}

DayForm formOf(const StationParameters& parameters) {
  return dayFormOf(chooseDayForm(parameters)).value_or(DayForm{});
}

std::string readBack(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[1 << 16];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, read);
  return text;
}

// Runs the whole day step by step, watching what moves gas.
DayActivity runWatchedDay(testing::TestStation& test) {
  Station& s = *test;
  constexpr int kBalanceCheckpoint = 900;  // steps
  DayActivity activity;
  bool previousSwapState = false;
  while (s.state.running) {
    runStep(s, test.observers());
    const double dt = s.state.timeStep;
    activity.hpCompressorMass += s.hpCompressor.massFlow * dt;
    activity.mpCompressorMass += s.mpCompressor.massFlow * dt;
    if (s.dispensers[0].boosterPhase == BoosterPhase::direct) {
      activity.directPhaseMass += s.parameters.dispenserCount * s.dispensers[0].dispenserFlow * dt;
      activity.directSourceMass +=
          s.parameters.lh2PumpPresent ? s.lh2Pump.flow : s.hpCompressor.massFlow * dt;
    }
    if (previousSwapState && !s.trailerSwap.swapping) ++activity.swapsCompleted;
    previousSwapState = s.trailerSwap.swapping;
    if (s.state.stepCount % kBalanceCheckpoint == 0 || !s.state.running)
      activity.largestBalanceError = std::max(activity.largestBalanceError, std::abs(balanceError(s)));
  }
  writeHourlyFile(test.hourly.get(), s);
  return activity;
}

// ---------------------------------------------------------------------------------------------------
// Checks of the written files

struct Columns {
  int time = -1, lh2Mass = -1, massFlow = -1, dispensed = -1, dispensedAtSoc = -1, hosePressure = -1,
      hoseTemperature = -1, vehicleNumber = -1, vehiclePressure = -1, vehicleTemperature = -1,
      vehicleMass = -1, vehicleSoc = -1, produced = -1, gh2Delivered = -1, lh2Delivered = -1, swapped = -1,
      pipeline = -1, ambient = -1;
  std::vector<int> bankPressures, bankTemperatures, bankMasses;
};

Columns findColumns(const std::vector<std::string>& titles) {
  Columns k;
  const std::vector<std::pair<std::string, int*>> fixed = {{"Time", &k.time},
                                                           {"LH2 storage mass", &k.lh2Mass},
                                                           {"Mass flow", &k.massFlow},
                                                           {"Mass Dispensed", &k.dispensed},
                                                           {" Mass Dispensed at SOClimit", &k.dispensedAtSoc},
                                                           {" Hose press", &k.hosePressure},
                                                           {"Hose temp", &k.hoseTemperature},
                                                           {"Vehicle #", &k.vehicleNumber},
                                                           {"Active vehicle press", &k.vehiclePressure},
                                                           {"Active vehicle temp", &k.vehicleTemperature},
                                                           {"Active vehicle mass", &k.vehicleMass},
                                                           {"Active vehicle SOC", &k.vehicleSoc},
                                                           {"Produced amount", &k.produced},
                                                           {"GH2 delivery amount", &k.gh2Delivered},
                                                           {"LH2 delivery amount", &k.lh2Delivered},
                                                           {"Swapped amount", &k.swapped},
                                                           {"Amount supplied in pipeline", &k.pipeline},
                                                           {"Ambient temp", &k.ambient}};
  for (int i = 0; i < static_cast<int>(titles.size()); ++i)
    for (const auto& [title, column] : fixed)
      if (titles[i] == title) *column = i;
  return k;
}

// The bank titles HP1.., MP1.., LP1.. in class order, three for each bank of the station.
std::vector<std::string> expectedBankTitles(const Station& station) {
  const char* prefixes[] = {"HP", "MP", "LP"};
  std::vector<std::string> titles;
  for (int c = 0; c < 3; ++c)
    for (int i = 1; i <= station.classes[c].count; ++i)
      for (const char* quantity : {" press", " Temp", " mass"})
        titles.push_back(prefixes[c] + std::to_string(i) + quantity);
  return titles;
}

int failuresSoFar() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

void expectWithin(double value, double low, double high, const char* what, double time) {
  if (value < low || value > high)
    ADD_FAILURE() << what << " " << value << " outside " << low << ".." << high << " at " << time << " s";
}

void checkTimeSeries(const std::string& text, const Station& station) {
  const CsvFile csv = parseCsv(text);
  const int banks = bankCount(station);
  ASSERT_EQ(csv.titles.size(), static_cast<std::size_t>(3 * banks + kFixedColumns)) << csv.headerLine;
  const std::vector<std::string> bankTitles = expectedBankTitles(station);
  ASSERT_EQ(std::vector<std::string>(csv.titles.begin() + 2, csv.titles.begin() + 2 + 3 * banks), bankTitles);
  const Columns k = findColumns(csv.titles);
  ASSERT_EQ(k.time, 0);
  ASSERT_EQ(k.lh2Mass, 1);
  ASSERT_EQ(k.massFlow, 2 + 3 * banks);
  ASSERT_EQ(k.ambient, static_cast<int>(csv.titles.size()) - 1);
  for (std::size_t r = 0; r < csv.rows.size(); ++r)
    ASSERT_EQ(csv.rows[r].size(), csv.titles.size()) << "row " << r + 1;
  const std::vector<std::vector<double>> rows = numericRows(csv, "time series");
  ASSERT_FALSE(rows.empty());

  const int failuresBefore = failuresSoFar();
  const StationParameters& p = station.parameters;
  const double ambient = p.ambientTemperature - kCelsius;
  double previousTime = 0.0;
  int rowsOnTheGrid = 0;
  int previousVehicle = 0;     // the last vehicle number shown so far
  int previousRowVehicle = 0;  // the vehicle number of the previous row
  std::vector<double> previous(rows[0].size(), 0.0);
  const std::vector<int> runningTotals = {k.dispensed,    k.dispensedAtSoc, k.produced, k.gh2Delivered,
                                          k.lh2Delivered, k.swapped,        k.pipeline};
  for (const std::vector<double>& row : rows) {
    const double t = row[k.time];
    ASSERT_EQ(t, std::floor(t)) << "time " << t << " is not a whole second";
    // A row falls on every multiple of 20 s and on every second in which a vehicle is filled.
    const double nextOnGrid = (std::floor(previousTime / kIdleRowInterval) + 1) * kIdleRowInterval;
    ASSERT_GT(t, previousTime) << "time goes back";
    ASSERT_LE(t, nextOnGrid) << "no row at " << nextOnGrid << " s";
    const bool onGrid = std::fmod(t, kIdleRowInterval) == 0.0;
    if (onGrid) ++rowsOnTheGrid;
    const int vehicle = static_cast<int>(row[k.vehicleNumber]);
    if (!onGrid) {
      EXPECT_GT(vehicle, 0) << "a row off the 20 s grid at " << t << " s shows no vehicle being filled";
      if (vehicle > 0 && vehicle == previousRowVehicle) {
        EXPECT_EQ(t, previousTime + 1) << "rows missing within the fill of vehicle " << vehicle;
      }
    }
    if (vehicle == 0) {
      for (int column : {k.massFlow, k.hosePressure, k.vehiclePressure, k.vehicleMass, k.vehicleSoc})
        EXPECT_EQ(row[column], 0.0) << csv.titles[column] << " between fills at " << t << " s";
    } else {
      EXPECT_GE(vehicle, previousVehicle) << "vehicle numbers go back at " << t << " s";
      previousVehicle = vehicle;
    }
    previousRowVehicle = vehicle;
    for (std::size_t b = 0; b < static_cast<std::size_t>(banks); ++b) {
      expectWithin(row[2 + 3 * b], 0.0, 110.0, "bank pressure (MPa)", t);
      expectWithin(row[3 + 3 * b], -100.0, 150.0, "bank temperature (C)", t);
      expectWithin(row[4 + 3 * b], 0.0, 1e6, "bank mass (kg)", t);
    }
    expectWithin(row[k.lh2Mass], 0.0, station.lh2Storage.capacity + 0.005, "LH2 storage mass (kg)", t);
    expectWithin(row[k.massFlow], 0.0, 1000.0, "mass flow (g/s)", t);
    expectWithin(row[k.hosePressure], 0.0, 110.0, "hose pressure (MPa)", t);
    expectWithin(row[k.hoseTemperature], -100.0, 150.0, "hose temperature (C)", t);
    expectWithin(row[k.vehiclePressure], 0.0, 110.0, "vehicle pressure (MPa)", t);
    expectWithin(row[k.vehicleTemperature], -100.0, 150.0, "vehicle temperature (C)", t);
    expectWithin(row[k.vehicleMass], 0.0, p.vehicleTankCapacity + 0.005, "vehicle mass (kg)", t);
    expectWithin(row[k.vehicleSoc], 0.0, 110.0, "vehicle state of charge (%)", t);
    EXPECT_NEAR(row[k.ambient], ambient, 0.05);
    for (int column : runningTotals)
      EXPECT_GE(row[column], previous[column]) << csv.titles[column] << " falls at " << t << " s";
    previous = row;
    previousTime = t;
    if (failuresSoFar() > failuresBefore) return;  // one broken row is enough to read
  }
  EXPECT_EQ(rowsOnTheGrid, static_cast<int>(kDaySeconds) / kIdleRowInterval);
  EXPECT_TRUE(previousTime == kDaySeconds || previousTime == kDaySeconds + 1)
      << "last row at " << previousTime;
  EXPECT_EQ(previousVehicle, station.state.fillingEvents);

  // The last row carries the day's totals as the station holds them, to the printed digit.
  const std::vector<std::pair<int, double>> totals = {{k.dispensed, station.state.dispensedTotal},
                                                      {k.dispensedAtSoc, station.state.dispensedAtSocLimit},
                                                      {k.produced, station.production.producedTotal},
                                                      {k.gh2Delivered, station.gh2Delivery.deliveredTotal},
                                                      {k.lh2Delivered, station.lh2Delivery.deliveredTotal},
                                                      {k.swapped, station.trailerSwap.swappedTotal},
                                                      {k.pipeline, station.pipeline.suppliedTotal},
                                                      {k.lh2Mass, station.lh2Storage.mass}};
  for (const auto& [column, total] : totals) {
    const double unit = std::pow(10.0, -decimalsOf(csv.rows.back()[column]));
    EXPECT_NEAR(rows.back()[column], total, 0.51 * unit) << csv.titles[column];
  }
}

void checkHourly(const std::string& text, const Station& station, double finalDispensedShown,
                 int dispensedDecimalsShown) {
  const CsvFile csv = parseCsv(text);
  ASSERT_EQ(csv.headerLine, "Time,Number of vehicles,Dispensed mass");
  for (std::size_t r = 0; r < csv.rows.size(); ++r) ASSERT_EQ(csv.rows[r].size(), 3u) << "row " << r + 1;
  const std::vector<std::vector<double>> rows = numericRows(csv, "hourly file");
  const int dispensers = station.parameters.dispenserCount;
  std::size_t expectedRows = 0;
  for (int vehicles : station.demand.vehiclesPerHour)
    expectedRows += static_cast<std::size_t>(vehicles * dispensers);
  ASSERT_EQ(rows.size(), expectedRows);

  std::size_t r = 0;
  double shownTotal = 0.0;
  double massTotal = 0.0;
  for (int hour = 0; hour < kHoursPerDay; ++hour) {
    const int vehicles = station.demand.vehiclesPerHour[hour];
    for (int j = 1; j <= vehicles; ++j) {
      const double mass = station.state.dispensedMass[hour][j];
      massTotal += dispensers * mass;
      for (int d = 1; d <= dispensers; ++d, ++r) {
        ASSERT_EQ(rows[r][0], hour) << "row " << r + 1;
        ASSERT_EQ(rows[r][1], (j - 1) * dispensers + d) << "row " << r + 1;
        const double unit = std::pow(10.0, -decimalsOf(csv.rows[r][2]));
        EXPECT_NEAR(rows[r][2], mass, 0.51 * unit) << "row " << r + 1;
        expectWithin(rows[r][2], 0.0, station.parameters.vehicleTankCapacity, "dispensed mass (kg)",
                     hour * 3600.0);
        shownTotal += rows[r][2];
      }
    }
  }
  // Every kilogram dispensed went into a scheduled vehicle.
  EXPECT_NEAR(massTotal, station.state.dispensedTotal, 1e-9 * (1.0 + station.state.dispensedTotal));
  const int hourlyDecimals = csv.rows.empty() ? 0 : decimalsOf(csv.rows[0][2]);
  const double rounding = 0.5 * static_cast<double>(rows.size()) * std::pow(10.0, -hourlyDecimals) +
                          0.5 * std::pow(10.0, -dispensedDecimalsShown);
  EXPECT_NEAR(shownTotal, finalDispensedShown, rounding + 1e-9);
}

// What each example is there to show: its compressors, its supply and its form at work.
void checkStationActs(const Station& s, const DayActivity& activity) {
  const StationParameters& p = s.parameters;
  const BankClass& mp = s.classes[kMediumPressure - 1];
  const BankClass& lp = s.classes[kLowPressure - 1];
  EXPECT_GT(s.state.dispensedTotal, 0.0);
  if (s.form.booster && p.lh2PumpPresent) {
    EXPECT_EQ(activity.hpCompressorMass, 0.0) << "the LH2 pump takes the booster's place";
  } else if (p.hpCompressorUnits > 0) {
    EXPECT_GT(activity.hpCompressorMass, 0.0) << "the HP compressor never ran";
  }
  if (p.mpCompressorUnits > 0 && mp.count > 0 && lp.count > 0) {
    EXPECT_GT(activity.mpCompressorMass, 0.0) << "the MP compressor never ran";
  }
  switch (p.supplyMode) {
    case SupplyMode::gh2Delivery:
      EXPECT_GT(s.gh2Delivery.count, 0);
      EXPECT_GT(s.gh2Delivery.deliveredTotal, 0.0);
      break;
    case SupplyMode::lh2Delivery:
      EXPECT_GT(s.lh2Delivery.deliveredTotal, 0.0);
      EXPECT_GT(s.lh2Storage.capacity + s.lh2Delivery.deliveredTotal - s.lh2Storage.mass, 0.0)
          << "the LH2 pump moved nothing";
      break;
    case SupplyMode::trailerSwap: {
      EXPECT_GT(activity.swapsCompleted, 0);
      // Every bank brought in by a swap arrives full: the swapped total is a whole number of full banks.
      const double fullMass = s.classes[s.trailerSwap.swapClass - 1].fullMass;
      const double banksBroughtIn = s.trailerSwap.swappedTotal / fullMass;
      EXPECT_NEAR(banksBroughtIn, std::round(banksBroughtIn), 1e-9);
      EXPECT_GE(std::round(banksBroughtIn), activity.swapsCompleted);
      break;
    }
    case SupplyMode::pipeline:
      EXPECT_GT(s.pipeline.suppliedTotal, 0.0);
      break;
    case SupplyMode::onsiteProduction:
      EXPECT_GT(s.production.producedTotal, 0.0);
      break;
    default:
      break;
  }
  if (s.form.booster) {
    EXPECT_GT(activity.directPhaseMass, 0.0) << "no fill reached its direct phase";
    // The booster (or the LH2 pump) puts its flow straight into the vehicles.
    EXPECT_NEAR(activity.directSourceMass, activity.directPhaseMass, 1e-9 * (1.0 + activity.directPhaseMass));
  } else {
    EXPECT_EQ(activity.directPhaseMass, 0.0);
  }
}

// ---------------------------------------------------------------------------------------------------
// The example stations

// The examples of one day that have a positional form: beside their station file, or kept for the
// tests. A run of several days is tested in days_test; a station with arrivals has no positional form
// and its days are checked with the arrivals.
std::vector<std::string> exampleNames() {
  std::vector<std::string> names;
  const int daysPosition = findParameter("day.days")->position;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSourceDirectory / "examples")) {
    const std::string name = entry.path().filename().string();
    const bool positional =
        fs::exists(entry.path() / "station.txt") ||
        fs::exists(kSourceDirectory / "tests" / "fixtures" / "positional" / (name + ".txt"));
    if (entry.is_directory() && fs::exists(entry.path() / "station.toml") && positional &&
        resolveStationFile((entry.path() / "station.toml").string(), {}).values.values[daysPosition] == 1.0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string testNameOf(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

// The positional parameter file of an example: in the example's folder for the examples that keep the
// positional form beside the station file, else the copy kept for the tests.
fs::path positionalFileOf(const std::string& example) {
  const fs::path beside = kSourceDirectory / "examples" / example / "station.txt";
  return fs::exists(beside) ? beside
                            : kSourceDirectory / "tests" / "fixtures" / "positional" / (example + ".txt");
}

// The paths file of the positional run of an example, with its outputs in `work`.
void writePositionalPaths(const std::string& example, const TemporaryDirectory& work) {
  const fs::path folder = kSourceDirectory / "examples" / example;
  std::vector<std::string> paths = {positionalFileOf(example).string(), (folder / "demand.csv").string(),
                                    (work.path / "timeseries.csv").string(),
                                    (kSourceDirectory / "data" / "hydrogen").string() + "/",
                                    (work.path / "hourly.csv").string()};
  if (fs::exists(folder / "paths.txt")) {
    // The example's own paths file, but for its outputs.
    const std::vector<std::string> own = pathsRelativeTo(folder / "paths.txt", folder);
    paths[0] = own[0];
    paths[1] = own[1];
    paths[3] = own[3];
  }
  writePathsFile(work.path / "paths.txt", paths);
}

// The values with every parameter that this station does not use set as an absent key leaves it:
// its default, else 0.
ParameterValues withUnusedKeysLeftOut(ParameterValues values) {
  const ParameterValues given = values;
  for (const ParameterInfo& info : kParameterTable)
    if (!isRelevant(info, given) && info.relevance != Relevance::whenGiven)
      values.values[info.position] = info.byDefault.value_or(0.0);
  return values;
}

class ExampleDay : public ::testing::TestWithParam<std::string> {};

// Each example runs three times, and each run must write the same files: its positional parameter file
// through the positional form; that file converted to a station file, through `h2station run`; and its
// committed station file in memory, watched step by step, with the keys it does not use left out. The
// committed station file must give the values of the positional file.
TEST_P(ExampleDay, RunsAWholeDayThatKeepsItsFilesAndItsHydrogen) {
  const std::string example = GetParam();
  const TemporaryDirectory work("whole-day-" + example);
  writePositionalPaths(example, work);
  ASSERT_EQ(runStation((work.path / "paths.txt").string(), nullptr), kExitSuccess);
  const std::string timeSeries = testing::readFile(work.path / "timeseries.csv");
  const std::string hourly = testing::readFile(work.path / "hourly.csv");

  const FileHandle positionalFile = openFile(positionalFileOf(example).string(), "r");
  ASSERT_TRUE(positionalFile);
  const ParameterValues positional = readParameterValues(positionalFile.get());
  const bool profile = positional.values[findParameter("demand.source")->position] == 1;
  const fs::path demandFile = kSourceDirectory / "examples" / example / "demand.csv";
  {
    SCOPED_TRACE("the converted positional file, run");
    const fs::path converted = work.path / "converted.toml";
    ASSERT_EQ(convertCommand(positionalFileOf(example).string(), profile ? demandFile.string() : "",
                             converted.string()),
              kExitSuccess);
    ASSERT_EQ(runCommand({converted.string(), (work.path / "converted-out").string(), {}, true}),
              kExitSuccess);
    // The station-file run heads its files with the columns' names: the rest is the same bytes.
    const std::string convertedTimeSeries = testing::readFile(work.path / "converted-out" / "timeseries.csv");
    const std::string named = withNamedHeader(timeSeries, timeSeriesName);
    EXPECT_TRUE(convertedTimeSeries == named) << firstDifference(convertedTimeSeries, named);
    EXPECT_TRUE(testing::readFile(work.path / "converted-out" / "hourly.csv") ==
                withNamedHeader(hourly, [](std::string_view title) {
                  for (const HourlyColumn& column : kHourlyColumns)
                    if (column.title == title) return std::string(column.name);
                  return std::string("(no name)");
                }));
  }

  const ResolvedStation committed = resolveStationFile(testing::exampleStationFile(example), {});
  ASSERT_FALSE(committed.refused());
  EXPECT_TRUE(committed.problems.empty()) << problemLine(committed.problems[0]);
  for (int p = 0; p < kParameterCount; ++p)
    EXPECT_EQ(committed.values.values[p], positional.values[p]) << kParameterTable[p].key;
  const HourlyDemand demand = profile ? readDemandProfile(demandFile.string()).value() : kBuiltinHourlyDemand;
  EXPECT_EQ(committed.demand, demand);

  StationParameters parameters;
  applyParameterValues(withUnusedKeysLeftOut(committed.values), parameters);
  testing::TestStation test = testing::makeStation(parameters, formOf(parameters), committed.demand);
  Station& station = *test;
  const DayActivity activity = runWatchedDay(test);

  const std::string timeSeriesAgain = readBack(test.timeSeries.get());
  EXPECT_TRUE(timeSeriesAgain == timeSeries)
      << "the time series differs between two runs: " << firstDifference(timeSeriesAgain, timeSeries);
  EXPECT_TRUE(readBack(test.hourly.get()) == hourly) << "the hourly file differs between two runs";

  {
    SCOPED_TRACE("time series");
    checkTimeSeries(timeSeries, station);
  }
  {
    SCOPED_TRACE("hourly file");
    const CsvFile series = parseCsv(timeSeries);
    const Columns k = findColumns(series.titles);
    ASSERT_FALSE(series.rows.empty());
    const std::string& shown = series.rows.back()[k.dispensed];
    checkHourly(hourly, station, parseNumber(shown).value_or(-1.0), decimalsOf(shown));
  }

  const double scale = balanceScale(station);
  EXPECT_LE(activity.largestBalanceError, 1e-9 * scale)
      << "hydrogen balance: start " << station.storage.initialStoredMass << " kg + supplied "
      << suppliedMass(station) << " kg - dispensed " << station.state.dispensedTotal << " kg != in the banks "
      << bankMass(station) << " kg";
  checkStationActs(station, activity);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleDay, ::testing::ValuesIn(exampleNames()), testNameOf);

// The scalar state of the day that the row step reads or changes, with the dispenser and vehicle.
std::vector<double> stepStateOf(const Station& s) {
  const StationState& d = s.state;
  return {d.clock,
          static_cast<double>(d.stepCount),
          static_cast<double>(d.stepsSinceRow),
          static_cast<double>(d.fillingEvents),
          static_cast<double>(s.dispensers[0].fillState),
          static_cast<double>(d.rowInterval),
          static_cast<double>(d.vehicleNumberShown),
          d.dispensedTotal,
          s.dispensers[0].dispensingMassFlow,
          s.dispensers[0].hosePressure,
          s.vehicles[0].mass,
          s.vehicles[0].temperature};
}

// What the day keeps besides its files: the state of the day, every bank and its wall, the vehicle, the
// dispenser and the supplies' totals.
std::vector<double> dayStateOf(const Station& s) {
  const StationState& d = s.state;
  std::vector<double> values = stepStateOf(s);
  values.insert(values.end(),
                {static_cast<double>(d.hourIndex), static_cast<double>(d.vehicleInHour), d.arrivalTime,
                 s.dispensers[0].fillEndTime, d.dispensedAtSocLimit, s.dispensers[0].hoseTemperature,
                 s.vehicles[0].pressure, s.vehicles[0].stateOfCharge, s.production.producedTotal,
                 s.gh2Delivery.deliveredTotal, s.lh2Delivery.deliveredTotal, s.lh2Storage.mass,
                 s.trailerSwap.swappedTotal, s.pipeline.suppliedTotal});
  values.insert(values.end(), s.vehicles[0].wallTemperature.begin(), s.vehicles[0].wallTemperature.end());
  for (const BankClass& c : s.classes) {
    for (int i = 1; i <= c.count; ++i) {
      const StorageBank& bank = c.banks[i];
      values.insert(values.end(), {bank.pressure, bank.temperature, bank.mass, bank.internalEnergy});
      const WallTemperatures wall = wallOf(s.bankBatch, bankTank(c, i));
      values.insert(values.end(), wall.begin(), wall.end());
    }
  }
  for (const std::vector<double>& hour : d.dispensedMass)
    values.insert(values.end(), hour.begin(), hour.end());
  return values;
}

class DayWithoutTimeSeries : public ::testing::TestWithParam<std::string> {};

// The same day with and without its time series, step for step: only the time-series file is missing.
TEST_P(DayWithoutTimeSeries, KeepsEveryStateAndTheHourlyFile) {
  const ResolvedStation resolved = resolveStationFile(testing::exampleStationFile(GetParam()), {});
  ASSERT_FALSE(resolved.refused());
  StationParameters parameters;
  applyParameterValues(resolved.values, parameters);
  const HourlyDemand demand = resolved.demand;
  testing::TestStation with = testing::makeStation(parameters, formOf(parameters), demand);
  Station without;
  without.parameters = parameters;
  without.properties = &testing::committedProperties();
  without.stationDemand = demand;
  const testing::TestFile hourly(std::tmpfile(), &std::fclose);
  ASSERT_FALSE(setUpDay(without, formOf(parameters)).has_value());
  while (with->state.running) {
    runStep(*with, with.observers());
    runStep(without);
    ASSERT_EQ(stepStateOf(without), stepStateOf(*with)) << "step " << with->state.stepCount;
  }
  EXPECT_EQ(without.state.running, with->state.running);
  EXPECT_EQ(dayStateOf(without), dayStateOf(*with));
  writeHourlyFile(with.hourly.get(), *with);
  writeHourlyFile(hourly.get(), without);
  const std::string hourlyText = readBack(with.hourly.get());
  EXPECT_EQ(readBack(hourly.get()), hourlyText);
  EXPECT_NE(hourlyText.find('\n'), hourlyText.rfind('\n')) << "the day filled vehicles";
  EXPECT_GT(readBack(with.timeSeries.get()).size(), 0u);
}

// One example of each form of the day.
INSTANTIATE_TEST_SUITE_P(Examples, DayWithoutTimeSeries,
                         ::testing::Values("bank-only", "booster-compressor", "trailer-groups",
                                           "booster-trailer-groups"),
                         testNameOf);

// ---------------------------------------------------------------------------------------------------
// The reference days

// Compares two files of numbers field by field, allowing `digits` units of the expected value's last
// printed digit.
void compareNumerically(const std::string& actualText, const std::string& expectedText, double digits) {
  const CsvFile actual = parseCsv(actualText);
  const CsvFile expected = parseCsv(expectedText);
  ASSERT_EQ(actual.headerLine, expected.headerLine);
  ASSERT_EQ(actual.rows.size(), expected.rows.size());
  int mismatches = 0;
  constexpr int kReportedMismatches = 10;
  for (std::size_t r = 0; r < expected.rows.size(); ++r) {
    ASSERT_EQ(actual.rows[r].size(), expected.rows[r].size()) << "row " << r + 1;
    for (std::size_t c = 0; c < expected.rows[r].size(); ++c) {
      const std::optional<double> a = parseNumber(actual.rows[r][c]);
      const std::optional<double> e = parseNumber(expected.rows[r][c]);
      ASSERT_TRUE(a && e) << "row " << r + 1 << " column " << expected.titles[c];
      const double tolerance = digits * std::pow(10.0, -decimalsOf(expected.rows[r][c])) + 1e-9;
      if (std::abs(*a - *e) > tolerance && ++mismatches <= kReportedMismatches)
        ADD_FAILURE() << "row " << r + 1 << " (time " << expected.rows[r][0] << ") column '"
                      << expected.titles[c] << "': " << actual.rows[r][c] << ", expected "
                      << expected.rows[r][c];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

class ReferenceDay : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceDay, AgreesWithTheExpectedFilesToThePrintedDigit) {
  // A folder named at configuration must hold the reference days; the default one beside the
  // checkout may be absent.
  const bool named = H2STATION_REFERENCE_DAYS_NAMED;
  const fs::path scenarios = H2STATION_REFERENCE_DAYS;
  const fs::path reference = scenarios / GetParam();
  if (!fs::exists(reference / "station.txt")) {
    if (named) FAIL() << "no reference day at " << reference;
    GTEST_SKIP() << "no reference days at " << scenarios;
  }
  const TemporaryDirectory work("reference-" + GetParam());
  writePathsFile(work.path / "paths.txt",
                 {(reference / "station.txt").string(), (work.path / "none.csv").string(),
                  (work.path / "timeseries.csv").string(), (scenarios / "tables").string() + "/",
                  (work.path / "hourly.csv").string()});
  ASSERT_EQ(runStation((work.path / "paths.txt").string(), nullptr), kExitSuccess);

  const fs::path expectedTimeSeries = work.path / "expected-timeseries.csv";
  const std::string unpack = "gzip -dc \"" + (reference / "timeseries.csv.gz").string() + "\" > \"" +
                             expectedTimeSeries.string() + "\"";
  ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
  constexpr double kPrintedDigits = 2.5;
  {
    SCOPED_TRACE("time series");
    compareNumerically(testing::readFile(work.path / "timeseries.csv"), testing::readFile(expectedTimeSeries),
                       kPrintedDigits);
  }
  {
    SCOPED_TRACE("hourly file");
    compareNumerically(testing::readFile(work.path / "hourly.csv"),
                       testing::readFile(reference / "hourly.csv"), kPrintedDigits);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ReferenceDay, ::testing::Values("bank-only-day", "gh2-delivery-day"),
                         testNameOf);

}  // namespace
}  // namespace h2station
