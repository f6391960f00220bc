// h2station._core: the compiled part of the Python package. Each function hands one action to the
// library: the parameter table, the checks, the positional readers, the property tables, and one day
// run in memory.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "base/text_input.h"
#include "base/units.h"
#include "day/day_loop.h"
#include "day/results.h"
#include "io/demand_profile.h"
#include "io/fill_file.h"
#include "io/fill_result_files.h"
#include "io/parameter_file.h"
#include "io/result_files.h"
#include "io/run_paths.h"
#include "io/station_file.h"
#include "lab/fill_lab.h"
#include "parameters/parameter_checks.h"
#include "parameters/parameter_table.h"
#include "physics/property_tables.h"
#include "station/demand_schedule.h"
#include "station/station.h"

namespace py = pybind11;
using namespace h2station;

namespace {

// An in-memory stream and, once it is closed, what it received.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&buffer_, &size_)) {
    if (file_ == nullptr) throw std::runtime_error("no memory for an output stream");
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  ~MemoryStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* file() const { return file_; }
  // Closes the stream and returns what it holds.
  std::string text() {
    std::fclose(file_);
    file_ = nullptr;
    return buffer_ == nullptr ? std::string() : std::string(buffer_, size_);
  }

 private:
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

// The values of a station in table order: the 67 of a parameter file, or every key of the table. An
// optional key that is not given is None in Python, kNotGiven here.
using PythonValues = std::vector<std::optional<double>>;

ParameterValues parameterValues(const PythonValues& values) {
  if (values.size() > kParameterTableSize)
    throw std::invalid_argument("a station has at most " + std::to_string(kParameterTableSize) + " values");
  ParameterValues result;
  std::transform(values.begin(), values.end(), result.values.begin(),
                 [](const std::optional<double>& value) { return value.value_or(kNotGiven); });
  result.count = static_cast<int>(values.size());
  return result;
}

PythonValues valueList(const ParameterValues& values) {
  PythonValues list;
  for (int i = 0; i < values.count; ++i) {
    const double value = values.values[i];
    list.push_back(isNotGiven(kParameterTable[i], value) ? std::nullopt : std::optional<double>(value));
  }
  return list;
}

const char* kindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::number:
      return "number";
    case ValueKind::count:
      return "count";
    case ValueKind::flag:
      return "flag";
    case ValueKind::word:
      return "word";
  }
  return "number";
}

py::dict parameterDict(const ParameterInfo& info) {
  py::list words;
  for (const CodeWord& w : info.words) words.append(py::make_tuple(std::string(w.word), w.code));
  py::dict d;
  d["position"] = hasFilePosition(info) ? py::object(py::int_(info.position)) : py::object(py::none());
  d["key"] = std::string(info.key);
  d["unit"] = std::string(info.fileUnit);
  d["kind"] = kindName(info.kind);
  d["words"] = words;
  d["default"] = info.byDefault ? py::object(py::float_(*info.byDefault)) : py::none();
  d["range"] = py::make_tuple(info.range.lowest, info.range.highest, info.range.lowestExcluded,
                              info.range.highestExcluded);
  d["description"] = std::string(info.description);
  return d;
}

// The files of one day's run folder, by name, as their bytes.
using RunFiles = std::vector<std::pair<std::string, std::string>>;

template <typename Write>
std::string writtenBy(Write write, const DayResults& results) {
  MemoryStream stream;
  write(stream.file(), results);
  return stream.text();
}

StationParameters appliedParameters(const ParameterValues& values) {
  StationParameters parameters;
  applyParameterValues(values, parameters);
  return parameters;
}

// The day's demand of a station from its unscaled demand, as a station file's is; a demand the scales
// cannot give raises ValueError with the key and what is wrong.
HourlyDemand scaledDemandOf(const StationParameters& parameters, const HourlyDemand& unscaled) {
  if (const std::optional<DemandScaleProblem> problem = demandScaleProblem(parameters, unscaled))
    throw py::value_error(std::string(problem->key) + ": " + problem->message);
  return dayDemand(parameters, unscaled);
}

HourlyDemand hourlyDemandOf(const std::vector<double>& demand) {
  if (demand.size() != kHoursPerDay) throw py::value_error("the demand needs 24 hourly values");
  HourlyDemand hourly{};
  std::copy(demand.begin(), demand.end(), hourly.begin());
  return hourly;
}

// The vehicle's wall layers and the fill protocol's table as Python passes them, in SI units: (thickness,
// density, heat capacity, conductivity, nodes) and (ambient temperature, ramp rate, end pressure).
using PythonLayers = std::vector<std::tuple<double, double, double, double, int>>;
using PythonProtocol = std::vector<std::tuple<double, double, double>>;

// The tables of a station beyond its values.
struct StationRows {
  std::vector<WallLayer> vehicleLayers;
  std::vector<FillProtocolRow> protocolTable;
};

StationRows stationRows(const PythonLayers& layers, const PythonProtocol& protocol) {
  StationRows rows;
  for (const auto& [thickness, density, heatCapacity, conductivity, nodes] : layers)
    rows.vehicleLayers.push_back({thickness, density, heatCapacity, conductivity, nodes});
  for (const auto& [ambient, ramp, end] : protocol) rows.protocolTable.push_back({ambient, ramp, end});
  return rows;
}

PythonLayers pythonLayers(const std::vector<WallLayer>& layers) {
  PythonLayers list;
  for (const WallLayer& l : layers)
    list.emplace_back(l.thickness, l.density, l.heatCapacity, l.conductivity, l.nodes);
  return list;
}

PythonProtocol pythonProtocol(const std::vector<FillProtocolRow>& table) {
  PythonProtocol list;
  for (const FillProtocolRow& row : table)
    list.emplace_back(row.ambientTemperature, row.rampRate, row.endPressure);
  return list;
}

RunFiles runInMemory(const HydrogenProperties& properties, const StationParameters& parameters,
                     const StationRows& rows, const HourlyDemand& demand, bool keepTimeSeries) {
  auto station = std::make_unique<Station>();
  station->parameters = parameters;
  station->vehicleLayers = rows.vehicleLayers;
  station->protocolTable = rows.protocolTable;
  station->properties = &properties;
  station->stationDemand = demand;
  // A day without a time-series stream writes no rows.
  std::optional<MemoryStream> timeSeries;
  if (keepTimeSeries) timeSeries.emplace();
  MemoryStream hourly;
  station->outputs.timeSeries = timeSeries ? timeSeries->file() : nullptr;
  station->outputs.hourly = hourly.file();
  auto results = std::make_unique<DayResults>();
  if (auto problem = runDayForm(*station, chooseDayForm(station->parameters), DayObserver{results.get()}))
    throw std::runtime_error(*problem);
  station->outputs = {};
  RunFiles files;
  files.emplace_back("timeseries.csv", timeSeries ? timeSeries->text() : std::string());
  files.emplace_back("hourly.csv", hourly.text());
  files.emplace_back("fills.csv", writtenBy(writeFillsCsv, *results));
  files.emplace_back("events.csv", writtenBy(writeEventsCsv, *results));
  files.emplace_back("summary.json", summaryJson(*results));
  files.emplace_back("summary.txt", formatSummaryTable(*results));
  return files;
}

// The dict of a resolved station for Python; `resolve` runs without the GIL.
template <typename Resolve>
py::dict resolvedDict(Resolve resolve) {
  ResolvedStation resolved;
  std::optional<HourlyDemand> profile;
  std::string profileProblem;
  {
    py::gil_scoped_release release;
    resolved = resolve();
    if (resolved.hourlyValues)
      profile = resolved.hourlyValues;
    else if (!resolved.refused() && !resolved.demandFile.empty())
      profile = readDemandProfile(resolved.demandFile, &profileProblem);
  }
  py::list errors, notes;
  for (const StationProblem& problem : resolved.problems)
    (problem.severity == Severity::error ? errors : notes).append(problemLine(problem));
  if (!resolved.refused() && !resolved.demandFile.empty() && !profile) errors.append(profileProblem);
  py::dict d;
  d["errors"] = errors;
  d["notes"] = notes;
  d["values"] = valueList(resolved.values);
  d["profile"] = profile ? py::object(py::cast(std::vector<double>(profile->begin(), profile->end())))
                         : py::object(py::none());
  d["table_directory"] = resolved.tableDirectory;
  d["vehicle_layers"] = pythonLayers(resolved.vehicleLayers);
  d["protocol_table"] = pythonProtocol(resolved.protocolTable);
  return d;
}

// One column of a fill's rows, in the units of fill.csv.
template <typename Value>
py::array_t<double> fillColumn(const FillRun& run, Value value) {
  py::array_t<double> column(static_cast<py::ssize_t>(run.rows.size()));
  auto out = column.mutable_unchecked<1>();
  for (std::size_t i = 0; i < run.rows.size(); ++i) out(static_cast<py::ssize_t>(i)) = value(run.rows[i]);
  return column;
}

py::dict fillColumns(const FillRun& run) {
  py::dict columns;
  columns["time_s"] = fillColumn(run, [](const FillRow& r) { return r.time; });
  columns["pressure_mpa"] =
      fillColumn(run, [&](const FillRow& r) { return r.pressure / kPascalPerMegapascal; });
  columns["gas_temperature_c"] =
      fillColumn(run, [&](const FillRow& r) { return r.gasTemperature - kCelsiusOffset; });
  columns["mass_kg"] = fillColumn(run, [](const FillRow& r) { return r.mass; });
  columns["mass_flow_kg_per_s"] = fillColumn(run, [](const FillRow& r) { return r.massFlow; });
  columns["inner_wall_temperature_c"] =
      fillColumn(run, [&](const FillRow& r) { return r.innerWallTemperature - kCelsiusOffset; });
  columns["outer_wall_temperature_c"] =
      fillColumn(run, [&](const FillRow& r) { return r.outerWallTemperature - kCelsiusOffset; });
  columns["heat_transfer_coefficient_w_per_m2k"] =
      fillColumn(run, [](const FillRow& r) { return r.heatTransferCoefficient; });
  return columns;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of h2station: the parameter table, the checks, the readers and the day.";

  m.attr("PARAMETER_COUNT") = kParameterCount;
  m.attr("PARAMETER_TABLE_SIZE") = kParameterTableSize;

  m.def(
      "parameters",
      [] {
        py::list table;
        for (const ParameterInfo& info : kParameterTable) table.append(parameterDict(info));
        return table;
      },
      "The parameter table, in table order: one dict per key (position in the parameter file, None for a "
      "key of the station file alone; key, unit, kind, words, default, range, description).");

  m.def(
      "check",
      [](const PythonValues& values) {
        std::vector<py::tuple> findings;
        for (const ParameterFinding& f : checkParameterValues(parameterValues(values)))
          findings.push_back(
              py::make_tuple(f.position, f.severity == Severity::error ? "error" : "note", f.message));
        return findings;
      },
      py::arg("values"),
      "The findings (index in the table, severity, message) about a station's values (the 67 of a "
      "parameter file, the other keys at their defaults; or every key of the table).");

  m.def(
      "read_parameter_file",
      [](const std::string& path) {
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) throw py::value_error(missingFileMessage(path));
        const ParameterValues values = readParameterValues(file);
        std::fclose(file);
        return valueList(values);
      },
      py::arg("path"), "The numbers of a positional parameter file, in file order (at most 67).");

  m.def(
      "read_paths_file",
      [](const std::string& path) {
        RunPaths paths;
        if (auto problem = readPathsFile(path, paths)) throw py::value_error(*problem);
        py::dict d;
        d["parameter_file"] = paths.parameterFile;
        d["demand_profile_file"] = paths.demandProfileFile;
        d["timeseries_file"] = paths.timeSeriesFile;
        d["table_directory"] = paths.tableDirectory;
        d["hourly_file"] = paths.hourlyFile;
        return d;
      },
      py::arg("path"), "The five paths of a paths file, as written in it.");

  m.def(
      "read_demand_profile",
      [](const std::string& path) {
        std::string problem;
        const std::optional<HourlyDemand> profile = readDemandProfile(path, &problem);
        if (!profile) throw py::value_error(problem);
        return std::vector<double>(profile->begin(), profile->end());
      },
      py::arg("path"), "The 24 hourly station demands (kg) of a demand profile file.");

  m.def(
      "resolve_station_file",
      [](const std::string& path, const std::vector<std::string>& settings) {
        return resolvedDict([&] { return resolveStationFile(path, settings); });
      },
      py::arg("path"), py::arg("settings"),
      "Reads and checks a station file with KEY=VALUE settings over it, as `h2station run --set` does: "
      "a dict of the error and note lines (as the command line prints them), the values of every key of "
      "the table, the unscaled hourly profile of a profile demand (or None) and the table directory.");

  m.def(
      "resolve_station_values",
      [](const PythonValues& values, const std::optional<std::vector<double>>& hourly,
         const std::string& tableDirectory, const std::string& name, const std::vector<std::string>& settings,
         const PythonLayers& layers, const PythonProtocol& protocol) {
        StationValues base;
        base.name = name;
        base.values = parameterValues(values);
        if (hourly) base.hourly = hourlyDemandOf(*hourly);
        base.tableDirectory = tableDirectory;
        StationRows rows = stationRows(layers, protocol);
        base.vehicleLayers = std::move(rows.vehicleLayers);
        base.protocolTable = std::move(rows.protocolTable);
        return resolvedDict([&] { return resolveStationValues(base, settings); });
      },
      py::arg("values"), py::arg("hourly"), py::arg("table_directory"), py::arg("name"), py::arg("settings"),
      py::arg("vehicle_layers") = PythonLayers{}, py::arg("protocol_table") = PythonProtocol{},
      "Checks a station given by its values (those of resolve_station_file; its hourly profile and table "
      "directory, empty for the default; its vehicle layers and protocol table in SI units, empty for none) "
      "with KEY=VALUE settings over it, as `h2station run --set` checks a station file: the dict of "
      "resolve_station_file (with vehicle_layers and protocol_table alike), the values' problems placed at "
      "`name`.");

  m.def(
      "day_demand",
      [](const PythonValues& values, const std::vector<double>& unscaled) {
        const HourlyDemand demand =
            scaledDemandOf(appliedParameters(parameterValues(values)), hourlyDemandOf(unscaled));
        return std::vector<double>(demand.begin(), demand.end());
      },
      py::arg("values"), py::arg("unscaled"),
      "The day's demand of each hour (kg) of a station with these values, from its unscaled hourly demand, "
      "after demand.scale or demand.daily_kg; ValueError for a demand the scales cannot give.");

  m.attr("BUILTIN_HOURLY_DEMAND") =
      py::tuple(py::cast(std::vector<double>(kBuiltinHourlyDemand.begin(), kBuiltinHourlyDemand.end())));

  py::class_<HydrogenProperties, std::shared_ptr<HydrogenProperties>>(
      m, "Properties", "The hydrogen property tables of one table directory, read once and shared.")
      .def(py::init([](const std::string& directory) {
             auto properties = std::make_shared<HydrogenProperties>();
             std::optional<std::string> problem;
             {
               py::gil_scoped_release release;
               problem = loadHydrogenProperties(directory, *properties);
             }
             if (problem) throw py::value_error(*problem);
             return properties;
           }),
           py::arg("directory"),
           "Reads the tables of `directory` (put directly before the file names, so end it with '/').");

  m.def(
      "run_day",
      [](const std::shared_ptr<HydrogenProperties>& properties, const PythonValues& values,
         const std::vector<double>& demand, bool timeSeries, const PythonLayers& layers,
         const PythonProtocol& protocol) {
        if (!properties) throw py::value_error("no property tables");
        const StationParameters parameters = appliedParameters(parameterValues(values));
        const HourlyDemand hourlyDemand = scaledDemandOf(parameters, hourlyDemandOf(demand));
        const StationRows rows = stationRows(layers, protocol);
        RunFiles files;
        {
          py::gil_scoped_release release;
          files = runInMemory(*properties, parameters, rows, hourlyDemand, timeSeries);
        }
        py::dict result;
        for (const auto& [name, text] : files) result[py::str(name)] = py::bytes(text);
        return result;
      },
      py::arg("properties"), py::arg("values"), py::arg("demand"), py::arg("timeseries"),
      py::arg("vehicle_layers") = PythonLayers{}, py::arg("protocol_table") = PythonProtocol{},
      "Runs one day in memory, without the interpreter lock, of a station with these values and this "
      "unscaled hourly demand (scaled as day_demand scales it), its vehicle layers and protocol table as "
      "resolve_station_file gives them (empty: the station's layers, no table), and returns the bytes of "
      "each file of "
      "its run folder by name (the time series empty unless `timeseries`). A demand the scales cannot "
      "give raises ValueError, a set-up problem RuntimeError, each with its one-line message.");

  m.def(
      "run_fill",
      [](const std::shared_ptr<HydrogenProperties>& properties, const std::string& path,
         const std::vector<std::string>& settings) {
        if (!properties) throw py::value_error("no property tables");
        FillReading reading;
        FillRun run;
        {
          py::gil_scoped_release release;
          reading = readFillFile(path, settings);
          if (reading.problems.empty()) run = runFill(*properties, reading.fill);
        }
        py::dict result;
        result["errors"] = reading.problems;
        if (!reading.problems.empty()) return result;
        result["columns"] = fillColumns(run);
        result["summary"] = py::bytes(fillSummaryJson(reading.fill, run));
        return result;
      },
      py::arg("properties"), py::arg("path"), py::arg("settings"),
      "Reads and checks a fill file with KEY=VALUE settings over it, as `h2station fill --set` does, and "
      "fills its tank without the interpreter lock: a dict of the error lines and, when there are none, "
      "the rows' columns (arrays in the units of fill.csv) and the bytes of summary.json.");
}
