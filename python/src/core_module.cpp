// h2station._core: the compiled part of the Python package. Each function hands one action to the
// library: the parameter table, the checks, the positional readers, the property tables, and one day
// run in memory.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run_assembly.h"
#include "app/run_driver.h"
#include "base/input_file.h"
#include "base/text_input.h"
#include "base/units.h"
#include "day/day_form.h"
#include "day/day_loop.h"
#include "io/demand_profile.h"
#include "io/fill_file.h"
#include "io/fill_result_files.h"
#include "io/parameter_file.h"
#include "io/result_columns.h"
#include "io/result_files.h"
#include "io/run_paths.h"
#include "io/station_file.h"
#include "lab/fill_lab.h"
#include "observers/day_cost.h"
#include "observers/day_results.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "observers/verdict.h"
#include "parameters/cost_inputs.h"
#include "parameters/parameter_checks.h"
#include "parameters/parameter_table.h"
#include "physics/property_tables.h"
#include "station/demand_schedule.h"
#include "station/station.h"
#include "storage/supplies.h"

namespace py = pybind11;
using namespace h2station;

namespace {

// An in-memory stream and, once it is closed, what it received.
class MemoryStream {
 public:
  // open_memstream keeps the addresses of buffer_ and size_ and writes the grown buffer and its
  // length there, so the object must stay at one address while the stream is open. A failed open
  // throws here, and as a constructor that throws runs no destructor, nothing is left to close or
  // free.
  MemoryStream() : file_(open_memstream(&buffer_, &size_)) {
    if (file_ == nullptr) throw std::runtime_error("no memory for an output stream");
  }
  // A copy would hold the same stream and the same buffer, and the two destructors would each
  // close and free them.
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  // file_ is still open here only if text() was not called, as when the writer threw. The stream
  // is closed before the buffer is freed because closing still writes to it; free is the right
  // release, since open_memstream allocates with malloc, and it accepts null.
  ~MemoryStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* file() const { return file_; }
  // Closes the stream and returns what it holds.
  std::string text() {
    // buffer_ and size_ are guaranteed current only after a flush or a close, so the close comes
    // before they are read. Setting file_ to null keeps the destructor from closing the stream a
    // second time. Call this once, as the last use of the stream.
    std::fclose(file_);
    file_ = nullptr;
    // The length comes from size_, not from a terminating zero, so a zero byte in the output would
    // not cut the text short.
    return buffer_ == nullptr ? std::string() : std::string(buffer_, size_);
  }

 private:
  std::FILE* file_ = nullptr;
  // Members are initialised in declared order, so this null is stored after file_ has opened the
  // stream; the pointer that text() reads is the one fclose stores.
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

// The values of a station in table order: the 67 of a parameter file, or every key of the table. An
// optional key that is not given is None in Python, kNotGiven here.
using PythonValues = std::vector<std::optional<double>>;

// Turns the Python list into the library's fixed table of values: None becomes kNotGiven and count
// records how many were given, so the checks can tell a list of 67 from one of every key.
// valueList is the way back.
ParameterValues parameterValues(const PythonValues& values) {
  // The transform below writes through a bare iterator with no bound of its own, so this check is
  // what keeps a long list inside the table. pybind11 raises std::invalid_argument as ValueError.
  if (values.size() > kParameterTableSize)
    throw std::invalid_argument("a station has at most " + std::to_string(kParameterTableSize) + " values");
  ParameterValues result;
  std::transform(values.begin(), values.end(), result.values.begin(),
                 [](const std::optional<double>& value) { return value.value_or(kNotGiven); });
  result.count = static_cast<int>(values.size());
  return result;
}

// The way back from parameterValues. It stops at count, so a positional file that gave 60 numbers
// yields a list of 60, not one padded to the size of the table.
PythonValues valueList(const ParameterValues& values) {
  PythonValues list;
  for (int i = 0; i < values.count; ++i) {
    const double value = values.values[i];
    // Whether a number means "not given" is asked of the table's entry for that key, not decided
    // from the number alone, so value i must stand at the same index as its entry in
    // kParameterTable.
    list.push_back(isNotGiven(kParameterTable[i], value) ? std::nullopt : std::optional<double>(value));
  }
  return list;
}

// The words are what Python reads under "kind", so they are part of the package's interface. The
// switch has no default: a kind added to the enum without a case here falls through to "number".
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

// One table entry as Python sees it. Text is copied into std::string first, and both arms of a
// choice between a value and None are brought to py::object, since a conditional expression needs
// one common type.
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
  // The order is lowest, highest, lowest excluded, highest excluded: a range from 0 to 1 that
  // leaves out 0 itself would read (0, 1, True, False).
  d["range"] = py::make_tuple(info.range.lowest, info.range.highest, info.range.lowestExcluded,
                              info.range.highestExcluded);
  d["description"] = std::string(info.description);
  return d;
}

// The length check comes first because the copy fills a fixed array of one value per hour. The
// demand, the days of a day profile and the hourly cost figures all pass through here, and a wrong
// length raises ValueError.
HourlyDemand hourlyDemandOf(const std::vector<double>& demand) {
  if (demand.size() != kHoursPerDay) throw py::value_error("the demand needs 24 hourly values");
  HourlyDemand hourly{};
  std::copy(demand.begin(), demand.end(), hourly.begin());
  return hourly;
}

// One day run in memory: its end state, its results and (when kept) its time series. Python reads
// them as arrays and records; the run folder's files are formatted from them only when asked for.
struct DayRun {
  // Made together with the DayRun, so runInMemory can fill the station at once without a null
  // check.
  std::unique_ptr<Station> station = std::make_unique<Station>();
  DayResults results;
  HourlyRecorder hourly;
  // Empty unless the caller asked for the time series. Its presence is the one test for it:
  // has_timeseries, timeseries and the file timeseries.csv all look here.
  std::optional<TimeSeriesRecorder> series;
  RunRecord record;  // what ran, for summary.json
};

// The vehicle's wall layers and the fill protocol's table as Python passes them, in SI units: (thickness,
// density, heat capacity, conductivity, nodes) and (ambient temperature, ramp rate, end pressure).
using PythonLayers = std::vector<std::tuple<double, double, double, double, int>>;
using PythonProtocol = std::vector<std::tuple<double, double, double>>;

// The tables of a station beyond its values.
struct StationRows {
  // Empty when Python passes no layers, which is the default of the bindings; the station then
  // runs with the layers of its parameters.
  std::vector<WallLayer> vehicleLayers;
  std::vector<FillProtocolRow> protocolTable;
};

// The tuples carry no names, so their meaning rests on position alone: the order unpacked here
// must be the order in which pythonLayers and pythonProtocol write them, and the order of the
// fields in WallLayer and FillProtocolRow.
StationRows stationRows(const PythonLayers& layers, const PythonProtocol& protocol) {
  StationRows rows;
  for (const auto& [thickness, density, heatCapacity, conductivity, nodes] : layers)
    rows.vehicleLayers.push_back({thickness, density, heatCapacity, conductivity, nodes});
  for (const auto& [ambient, ramp, end] : protocol) rows.protocolTable.push_back({ambient, ramp, end});
  return rows;
}

// The reverse of the first half of stationRows. Layers that went out through resolve_station_file
// come back through run_day or resolve_station_values, so a field added to one side has to be
// added to the other in the same place.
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

// Sets up one station, attaches the observers and runs it. run_day calls this with the interpreter
// lock released, so nothing in it may create, read or drop a Python object; that is why its
// arguments are plain C++ values already converted by the caller.
std::unique_ptr<DayRun> runInMemory(const HydrogenProperties& properties, const StationParameters& parameters,
                                    const StationRows& rows, const HourlyDemand& demand, const RunPlan& plan,
                                    const CostInputs& costs, const ArrivalPlan& arrivals,
                                    bool keepTimeSeries) {
  auto run = std::make_unique<DayRun>();
  Station& station = *run->station;
  station.parameters = parameters;
  station.vehicleLayers = rows.vehicleLayers;
  station.protocolTable = rows.protocolTable;
  station.properties = &properties;
  station.stationDemand = demand;
  station.plan = plan;
  station.arrivalPlan = arrivals;
  // The hourly recorder takes part in every run, so hourly() and hourly.csv have their rows
  // whatever the caller chose about the time series.
  std::vector<DayObserver*> outputs{&run->hourly};
  // emplace creates the recorder inside the DayRun and returns a reference to it. The DayRun is on
  // the heap and is not moved during the run, so the observer pointer stays good until the run is
  // over.
  if (keepTimeSeries) outputs.push_back(&run->series.emplace());
  // The energy of each hour is kept for every run, but the power of each step only along with the
  // time series, because it grows with the number of steps. This choice decides whether
  // powerColumns later finds anything to return.
  const RunRecording recording{.results = &run->results,
                               .resultsOptions = {.energy = true, .stepPower = keepTimeSeries},
                               .costs = &costs,
                               .outputs = outputs};
  // The form of the day is chosen from the parameters, so they have to be in the station by now. A
  // problem comes back as text; throwing it drops the half-run DayRun and reaches Python as
  // RuntimeError.
  if (auto problem = runAssembled(station, chooseDayForm(station.parameters), recording))
    throw std::runtime_error(*problem);
  return run;
}

// Puts a newline between lines and none at the end: "a" and "b" give "a\nb". The test is on the
// text so far, so no separator is written while it is still empty.
std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The cost figures as Python holds them: by the station file's key ("cost.electricity_per_kwh"), a float,
// a list of 24 floats, a str, or None for a figure not given.
py::dict costDict(const CostInputs& costs) {
  // Walks the whole key table, so each cost key is present in the dict, with None for a figure not
  // given. The result can be handed straight back to costInputsOf, which skips those None entries.
  py::dict d;
  for (const CostKeyInfo& info : kCostKeys) {
    // A CostValue holds its figure in one of three optional fields; the first one set decides the
    // Python type, and none set gives None. The keys go in through c_str() because pybind11's dict
    // indexing takes a C string, not a std::string.
    const CostValue value = costValue(costs, info);
    const std::string key = std::string(kCostSection) + "." + std::string(info.key);
    if (value.text)
      d[key.c_str()] = *value.text;
    else if (value.hours)
      d[key.c_str()] = std::vector<double>(value.hours->begin(), value.hours->end());
    else if (value.number)
      d[key.c_str()] = *value.number;
    else
      d[key.c_str()] = py::none();
  }
  return d;
}

// The cost figures of such a dict, checked as a cost file's are; ValueError with the lines of every
// figure it cannot take or leaves without a value.
CostInputs costInputsOf(const py::dict& figures) {
  // Problems are gathered rather than thrown one by one, so a caller with three bad figures sees
  // three lines in a single ValueError. The partly filled costs are returned only when the list of
  // problems is empty.
  CostInputs costs;
  std::vector<std::string> problems;
  const std::string prefix = std::string(kCostSection) + ".";
  for (const auto& [name, item] : figures) {
    const std::string key = py::cast<std::string>(name);
    // rfind with start 0 can match only at the beginning, so this asks whether the key starts with
    // the prefix. "cost.electricity_per_kwh" is looked up as "electricity_per_kwh"; the bare
    // "electricity_per_kwh" gives null and is refused as unknown.
    const CostKeyInfo* info = key.rfind(prefix, 0) == 0 ? findCostKey(key.substr(prefix.size())) : nullptr;
    if (info == nullptr) {
      problems.push_back(key + ": no such cost key");
      continue;
    }
    // None means the figure is not given. It is no problem in itself: the check for missing keys
    // after the loop decides whether the station can do without it.
    if (item.is_none()) continue;
    CostValue value;
    // The test for str must stay ahead of the one for a sequence, because a Python str is a
    // sequence too and one of 24 characters would pass as a list of hours. A list of another
    // length matches no branch, leaves value empty and is left to applyCostValue to judge.
    if (py::isinstance<py::str>(item))
      value.text = py::cast<std::string>(item);
    else if (py::isinstance<py::float_>(item) || py::isinstance<py::int_>(item))
      value.number = py::cast<double>(item);
    else if (py::isinstance<py::sequence>(item) && py::len(item) == kHoursPerDay)
      value.hours = hourlyDemandOf(py::cast<std::vector<double>>(item));
    if (std::optional<std::string> problem = applyCostValue(costs, *info, value))
      problems.push_back(key + ": " + *problem);
  }
  // Runs after all the figures are in, since a key can have an alternative that gives the same
  // figure another way, and that one may come later in the dict.
  for (const std::string_view key : missingCostKeys(costs))
    problems.push_back(prefix + std::string(key) + ": is missing");
  if (!problems.empty()) throw py::value_error(joinedLines(problems));
  return costs;
}

// What a writer of a file puts into a stream, as text.
template <typename Write>
std::string textWrittenBy(Write write) {
  // The writer sees an ordinary FILE*, so the same functions that write the files of a run folder
  // serve here in memory. If the writer throws, the stream's destructor closes it and frees the
  // buffer.
  MemoryStream stream;
  write(stream.file());
  return stream.text();
}

// The bytes of one file of the run folder, as `h2station run` writes it.
std::string runFile(const DayRun& run, const std::string& name) {
  // Called without the interpreter lock, so every branch formats from C++ records alone. A run
  // that kept no time series gives empty text for this file, not an error; a name that matches
  // none of the branches raises KeyError.
  if (name == "timeseries.csv")
    return run.series ? textWrittenBy([&](std::FILE* out) { run.series->write(out, ColumnHeader::names); })
                      : std::string();
  if (name == "hourly.csv")
    return textWrittenBy([&](std::FILE* out) { run.hourly.write(out, ColumnHeader::names); });
  if (name == "fills.csv") return textWrittenBy([&](std::FILE* out) { writeFillsCsv(out, run.results); });
  if (name == "events.csv") return textWrittenBy([&](std::FILE* out) { writeEventsCsv(out, run.results); });
  if (name == "energy.csv") return textWrittenBy([&](std::FILE* out) { writeEnergyCsv(out, run.results); });
  if (name == "summary.json") return summaryJson(run.results, run.record);
  if (name == "summary.txt") return formatSummaryTable(run.results);
  if (name == "days.csv") return textWrittenBy([&](std::FILE* out) { writeDaysCsv(out, run.results); });
  throw py::key_error(name);
}

// A column of doubles as a numpy array.
py::array_t<double> doubles(const std::vector<double>& values) {
  // Given no owner for the memory, pybind11 copies the numbers into an array of its own. Callers
  // may therefore pass local vectors that are gone by the time Python reads the array.
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// The fills as columns, in the units and with the names of fills.csv; a vehicle never connected has
// fill 0 and no times or peaks (NaN).
py::dict fillColumns(const DayResults& results) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One vector per column, each given exactly one entry per fill in the loop below, so all columns
  // have the same length and row i is the same fill throughout. A new column needs its push for
  // vehicles never connected too.
  std::vector<double> start, end, duration, mass, p0, p1, soc0, soc1, peakT, peakP, needed, arrival, wait;
  std::vector<int> fill, day, hour, position, dispenser;
  std::vector<bool> reached, overT, overP;
  py::list reason;
  for (const FillRecord& f : results.fills) {
    // Fills are numbered from 1, and 0 marks a vehicle that never got a dispenser. Its start, end,
    // duration and peaks become NaN; its mass, pressures, states of charge and needed mass are
    // passed on as recorded.
    const bool connected = f.fill > 0;
    fill.push_back(f.fill);
    day.push_back(f.day);
    dispenser.push_back(f.dispenser);
    arrival.push_back(f.arrivalTime);
    wait.push_back(f.wait);
    hour.push_back(f.hour);
    position.push_back(f.position);
    start.push_back(connected ? f.startTime : nan);
    end.push_back(connected ? f.endTime : nan);
    duration.push_back(connected ? f.endTime - f.startTime : nan);
    mass.push_back(f.mass);
    // Records are in SI units and the columns in those of their names: 70e6 Pa becomes 70 MPa
    // here, and a peak of 358.15 K becomes 85 °C below.
    p0.push_back(f.initialPressure / kPascalPerMegapascal);
    p1.push_back(f.finalPressure / kPascalPerMegapascal);
    soc0.push_back(f.initialSoc);
    soc1.push_back(f.finalSoc);
    peakT.push_back(connected ? f.peakGasTemperature - kCelsiusOffset : nan);
    peakP.push_back(connected ? f.peakPressure / kPascalPerMegapascal : nan);
    reached.push_back(f.reachedTarget);
    reason.append(fillEndWord(f.endReason));
    needed.push_back(f.neededMass);
    overT.push_back(f.overTemperature);
    overP.push_back(f.overPressure);
  }
  // A Python dict keeps the order in which keys are added, so the order of the assignments below
  // is the order of the columns when the dict is made into a table.
  py::dict d;
  d["fill"] = py::array_t<int>(static_cast<py::ssize_t>(fill.size()), fill.data());
  // The day column is there only for a run of several days, so a reader of a one-day run must not
  // count on it.
  if (results.summary.days > 1) d["day"] = py::array_t<int>(static_cast<py::ssize_t>(day.size()), day.data());
  // With arrivals, as fills.csv: the dispenser after the fill (or its day; 0: never connected), and when
  // the vehicle arrived and how long it waited after its place in the hour.
  const bool arrivals = results.summary.queue.present;
  if (arrivals)
    d["dispenser"] = py::array_t<int>(static_cast<py::ssize_t>(dispenser.size()), dispenser.data());
  d["hour"] = py::array_t<int>(static_cast<py::ssize_t>(hour.size()), hour.data());
  d["position"] = py::array_t<int>(static_cast<py::ssize_t>(position.size()), position.data());
  if (arrivals) {
    d["arrival_s"] = doubles(arrival);
    d["wait_s"] = doubles(wait);
  }
  d["start_s"] = doubles(start);
  d["end_s"] = doubles(end);
  d["duration_s"] = doubles(duration);
  d["mass_kg"] = doubles(mass);
  d["initial_pressure_mpa"] = doubles(p0);
  d["final_pressure_mpa"] = doubles(p1);
  d["initial_soc_percent"] = doubles(soc0);
  d["final_soc_percent"] = doubles(soc1);
  d["peak_gas_temperature_c"] = doubles(peakT);
  d["peak_pressure_mpa"] = doubles(peakP);
  // std::vector<bool> packs its bits and has no data() to copy from, so the flags go out as Python
  // lists of bool instead of numpy arrays.
  d["reached_target"] = py::cast(reached);
  d["end_reason"] = reason;
  d["needed_kg"] = doubles(needed);
  d["over_temperature"] = py::cast(overT);
  d["over_pressure"] = py::cast(overP);
  return d;
}

// Times and masses become arrays and the two text columns become lists, all in the order of the
// recorded events. The day column appears under the same condition as in the fills: more than one
// day.
py::dict eventColumns(const DayResults& results) {
  std::vector<double> time, mass;
  std::vector<int> day;
  py::list kind, detail;
  for (const EventRecord& e : results.events) {
    time.push_back(e.time);
    day.push_back(e.day);
    kind.append(eventKindWord(e.kind));
    detail.append(eventDetail(e));
    mass.push_back(e.mass);
  }
  py::dict d;
  d["time_s"] = doubles(time);
  if (results.summary.days > 1) d["day"] = py::array_t<int>(static_cast<py::ssize_t>(day.size()), day.data());
  d["kind"] = kind;
  d["detail"] = detail;
  d["mass_kg"] = doubles(mass);
  return d;
}

// The figures of a cost file alone; ValueError with a line for each of its problems.
CostInputs costFileFigures(const std::string& path) {
  // Reading reports its findings instead of throwing. Only errors refuse the file; notes are
  // dropped here, so a file with notes alone still gives its figures.
  const CostFigures figures = readCostFigures(path);
  std::vector<std::string> problems;
  for (const StationProblem& problem : figures.problems)
    if (problem.severity == Severity::error) problems.push_back(problemLine(problem));
  if (!problems.empty()) throw py::value_error(joinedLines(problems));
  return figures.cost;
}

// The run's hours' energy in the units and with the names of energy.csv (a run of several days with its
// day column).
py::dict energyColumns(const DayResults& results) {
  // The hours lie in one flat list over the whole run, and day and hour follow from the index:
  // with 24 hours a day, index 25 gives day 25 / 24 + 1 = 2 and hour 25 % 24 = 1.
  const std::vector<EnergyUse>& hours = results.energy.hours;
  std::vector<std::int64_t> day, hour;                                        // as pandas reads energy.csv's
  // The extra column at the back is the total, so columns[c] belongs to kEnergyConsumers[c] for
  // every c below the last. Filling and naming both go by that index.
  std::vector<std::vector<double>> columns(std::size(kEnergyConsumers) + 1);  // the consumers, the total
  for (std::size_t h = 0; h < hours.size(); ++h) {
    day.push_back(static_cast<std::int64_t>(h / kHoursPerDay) + 1);
    hour.push_back(static_cast<std::int64_t>(h % kHoursPerDay));
    // Each table entry holds a pointer to a member of EnergyUse, so a consumer added to the table
    // gets its column here without a change to this loop.
    for (std::size_t c = 0; c < std::size(kEnergyConsumers); ++c)
      columns[c].push_back(hours[h].*kEnergyConsumers[c].field / kJoulesPerKilowattHour);
    columns.back().push_back(hours[h].total() / kJoulesPerKilowattHour);
  }
  const auto int64s = [](const std::vector<std::int64_t>& values) {
    return py::array_t<std::int64_t>(static_cast<py::ssize_t>(values.size()), values.data());
  };
  py::dict d;
  if (results.summary.days > 1) d["day"] = int64s(day);
  d["hour"] = int64s(hour);
  for (std::size_t c = 0; c < std::size(kEnergyConsumers); ++c)
    d[kEnergyConsumers[c].word] = doubles(columns[c]);
  d["total_kwh"] = doubles(columns.back());
  return d;
}

// Each step's compressor power, kW, by the time at the step's end; None for a day that kept none.
py::object powerColumns(const DayResults& results) {
  // The day keeps its power only if the run was told to, which runInMemory does together with the
  // time series. None tells Python that nothing was kept, which an array of length 0 would not.
  const DayEnergy& e = results.energy;
  if (!e.keepsPower) return py::none();
  // Each output is sized from its own source before the transform, which writes in place and does
  // not grow it. 1500 W comes out as 1.5 kW.
  std::vector<double> hp(e.hpPower.size()), mp(e.mpPower.size());
  std::transform(e.hpPower.begin(), e.hpPower.end(), hp.begin(),
                 [](double w) { return w / kWattsPerKilowatt; });
  std::transform(e.mpPower.begin(), e.mpPower.end(), mp.begin(),
                 [](double w) { return w / kWattsPerKilowatt; });
  py::dict d;
  d["time_s"] = doubles(e.powerTime);
  d["hp_compressor_kw"] = doubles(hp);
  d["mp_compressor_kw"] = doubles(mp);
  return d;
}

// The days as columns, in the units and with the names of days.csv (its column table); a peak or lowest
// pressure that is not defined is NaN.
py::dict dayColumns(const DayResults& results) {
  py::dict d;
  // The name is qualified because this function has the same one and hides the library's column
  // table; without h2station:: it would not find the table. Names, order and values all come from
  // there, as for days.csv.
  for (const ResultColumn<DayRecord>& column : h2station::dayColumns()) {
    std::vector<double> values;
    for (const DayRecord& r : results.days) values.push_back(column.value(results, r));
    // The table gives its values as double. Columns marked as whole numbers are turned into an int
    // array below; the rest stay floats and can hold NaN.
    if (column.decimals != kWholeNumber) {
      d[column.name] = doubles(values);
      continue;
    }
    // Building the vector from the range converts each double to int. NaN has no int value, so a
    // column marked as whole in the table must be defined for every day.
    const std::vector<int> counts(values.begin(), values.end());
    d[column.name] = py::array_t<int>(static_cast<py::ssize_t>(counts.size()), counts.data());
  }
  return d;
}

// Splits the recorded rows into three columns of equal length. The two whole-number columns are 64
// bits wide, so a table made from them compares equal in type to one read from hourly.csv.
py::dict hourlyColumns(const HourlyRecorder& recorder) {
  std::vector<std::int64_t> hour, vehicle;  // as pandas reads the file's whole numbers
  std::vector<double> mass;
  for (const HourlyRow& row : recorder.rows()) {
    hour.push_back(row.hour);
    vehicle.push_back(row.vehicle);
    mass.push_back(row.mass);
  }
  py::dict d;
  d["hour"] = py::array_t<std::int64_t>(static_cast<py::ssize_t>(hour.size()), hour.data());
  d["vehicle"] = py::array_t<std::int64_t>(static_cast<py::ssize_t>(vehicle.size()), vehicle.data());
  d["dispensed_mass_kg"] = doubles(mass);
  return d;
}

// The recorded time series: its column names and a rows × columns array of its values at full precision.
py::object timeSeriesOf(const DayRun& run) {
  if (!run.series) return py::none();
  const TimeSeriesRecorder& series = *run.series;
  // The recorder keeps one flat list of numbers, row after row, and the layout tells how many make
  // a row.
  const auto rows = static_cast<py::ssize_t>(series.rows());
  const auto columns = static_cast<py::ssize_t>(series.layout().titles.size());
  // The new array is not initialised and its default layout is row by row, the same as the
  // recorder's, so a single copy fills it. This needs values() to hold exactly rows times columns
  // numbers.
  py::array_t<double> values({rows, columns});
  std::copy(series.values().begin(), series.values().end(), values.mutable_data());
  return py::make_tuple(series.layout().names, values);
}

// Starts from the defaults of StationParameters and lays the given values over them, so that
// run_day and day_demand see the same parameters for the same list.
StationParameters appliedParameters(const ParameterValues& values) {
  StationParameters parameters;
  applyParameterValues(values, parameters);
  return parameters;
}

// The day's demand of a station from its unscaled demand, as a station file's is; a demand the scales
// cannot give raises ValueError with the key and what is wrong.
HourlyDemand scaledDemandOf(const StationParameters& parameters, const HourlyDemand& unscaled) {
  // The check comes before the scaling: dayDemand has no way here to report a demand that cannot
  // be scaled. run_day and day_demand share this function, so both refuse the same inputs with the
  // same message.
  if (const std::optional<DemandScaleProblem> problem = demandScaleProblem(parameters, unscaled))
    throw py::value_error(std::string(problem->key) + ": " + problem->message);
  return dayDemand(parameters, unscaled);
}

// Indexed by the numeric value of ArrivalSource, so the words must stand in the order of the enum.
// arrivalPlanOf compares against "file" and "poisson" by itself and has to be changed together
// with this list.
const char* kArrivalSourceWords[] = {"none", "file", "poisson"};

// A station's arrivals for Python: None without them, else {"source": "file" or "poisson", "lines":
// [(time_s, tank class code or 0, capacity_kg, arrival_soc_percent, arrival_pressure_pa,
// target_soc_percent, line)] with NaN for what a line leaves to the station, "soc_range": [low, high]
// or None}.
py::object arrivalPlanObject(const ArrivalPlan& plan) {
  // A plan without arrivals is None rather than a dict with the source "none"; arrivalPlanOf turns
  // None back into an empty plan and refuses the word "none".
  if (plan.source == ArrivalSource::none) return py::none();
  py::list lines;
  // Seven items by position, unpacked in the same order by arrivalPlanOf. Any change to this tuple
  // changes what Python keeps and passes back.
  for (const ArrivalLine& l : plan.lines)
    lines.append(py::make_tuple(l.time, l.tankClass, l.capacity, l.arrivalSoc, l.arrivalPressure, l.targetSoc,
                                l.line));
  py::dict d;
  d["source"] = kArrivalSourceWords[static_cast<int>(plan.source)];
  d["lines"] = lines;
  d["soc_range"] = plan.socRange ? py::object(py::make_tuple((*plan.socRange)[0], (*plan.socRange)[1]))
                                 : py::object(py::none());
  return d;
}

ArrivalPlan arrivalPlanOf(const py::object& object) {
  // The default plan is the answer to None: the vehicles then come from the schedule, not from an
  // arrival list.
  ArrivalPlan plan;
  if (object.is_none()) return plan;
  const py::dict d = object.cast<py::dict>();
  // The keys "source", "lines" and "soc_range" must all be in the dict, since indexing a missing
  // one raises KeyError. arrivalPlanObject writes all three, with None for a range not given.
  const std::string source = d["source"].cast<std::string>();
  if (source == "file")
    plan.source = ArrivalSource::file;
  else if (source == "poisson")
    plan.source = ArrivalSource::poisson;
  else
    throw py::value_error("arrivals come from a \"file\" or are \"poisson\", not " + source);
  for (const py::handle line : d["lines"].cast<py::list>()) {
    // The cast checks the shape as well as the types: a line that does not have seven items of the
    // expected kinds is refused. NaN is an ordinary double here and passes through, still meaning
    // that the station decides.
    const auto [time, tankClass, capacity, soc, pressure, target, number] =
        line.cast<std::tuple<double, int, double, double, double, double, int>>();
    plan.lines.push_back({time, tankClass, capacity, soc, pressure, target, number});
  }
  if (!d["soc_range"].is_none()) {
    const auto [low, high] = d["soc_range"].cast<std::pair<double, double>>();
    plan.socRange = SocRange{low, high};
  }
  return plan;
}

// The inputs of a run of several days as Python keeps them: None for each not given.
py::dict runInputsDict(const RunInputs& inputs) {
  // An empty list inside the library means "not given" and becomes None. The one exception is
  // ambient_each_day, which is a plain flag and always present.
  py::dict d;
  py::list days;
  for (const HourlyDemand& day : inputs.dayProfile) days.append(std::vector<double>(day.begin(), day.end()));
  d["day_profile"] = inputs.dayProfile.empty() ? py::object(py::none()) : py::object(days);
  d["daily_scale"] =
      inputs.dailyScale.empty() ? py::object(py::none()) : py::object(py::cast(inputs.dailyScale));
  d["ambient_c"] = inputs.ambient.empty() ? py::object(py::none()) : py::object(py::cast(inputs.ambient));
  d["ambient_each_day"] = inputs.ambientEachDay;
  return d;
}

RunInputs runInputsOf(const std::optional<py::dict>& given) {
  // A key left out and a key set to None mean the same: the input keeps its default. Each day of a
  // day profile goes through hourlyDemandOf, so one of 23 values raises ValueError.
  RunInputs inputs;
  if (!given) return inputs;
  const py::dict& d = *given;
  if (d.contains("day_profile") && !d["day_profile"].is_none())
    for (const std::vector<double>& day : d["day_profile"].cast<std::vector<std::vector<double>>>())
      inputs.dayProfile.push_back(hourlyDemandOf(day));
  if (d.contains("daily_scale") && !d["daily_scale"].is_none())
    inputs.dailyScale = d["daily_scale"].cast<std::vector<double>>();
  if (d.contains("ambient_c") && !d["ambient_c"].is_none())
    inputs.ambient = d["ambient_c"].cast<std::vector<double>>();
  if (d.contains("ambient_each_day")) inputs.ambientEachDay = d["ambient_each_day"].cast<bool>();
  return inputs;
}

// The dict of a resolved station for Python; `resolve` runs without the GIL.
template <typename Resolve>
py::dict resolvedDict(Resolve resolve) {
  ResolvedStation resolved;
  {
    // The inner block ends the release before the first Python object is made below. The
    // destructor takes the lock back on an exception as well, so a `resolve` that throws is still
    // reported properly.
    py::gil_scoped_release release;
    resolved = resolve();
  }
  // Hourly values held by the station itself go before those read from its demand file. With
  // neither, the profile is None.
  const std::optional<HourlyDemand> profile =
      resolved.hourlyValues ? resolved.hourlyValues : resolved.fileDemand;
  py::list errors, notes;
  // Both arms name a list, so the conditional yields the list itself and the line is appended to
  // the one chosen. Whatever is not an error counts as a note, and an error does not stop the dict
  // from being filled.
  for (const StationProblem& problem : resolved.problems)
    (problem.severity == Severity::error ? errors : notes).append(problemLine(problem));
  py::dict d;
  d["errors"] = errors;
  d["notes"] = notes;
  d["values"] = valueList(resolved.values);
  d["cost"] = costDict(resolved.cost);
  d["profile"] = profile ? py::object(py::cast(std::vector<double>(profile->begin(), profile->end())))
                         : py::object(py::none());
  d["table_directory"] = resolved.tableDirectory;
  d["vehicle_layers"] = pythonLayers(resolved.vehicleLayers);
  d["protocol_table"] = pythonProtocol(resolved.protocolTable);
  // True only when the directory was chosen by the file or a setting, so Python can tell a choice
  // from a default that happens to be the same path.
  d["table_directory_given"] = resolved.tableDirectorySource.origin == ValueOrigin::file ||
                               resolved.tableDirectorySource.origin == ValueOrigin::setting;
  d["run_inputs"] = runInputsDict(resolved.runInputs);
  // Every file the station names, by its key, as usable from the working directory: what a station
  // carries to where it runs.
  py::dict files;
  // A file the station does not name has no key at all here, rather than an empty path, so Python
  // can go through the dict and use each entry as it is.
  if (!resolved.demandFile.empty()) files[kDemandFileKey] = resolved.demandFile;
  if (!resolved.weatherFile.empty()) files[kWeatherFileKey] = resolved.weatherFile;
  if (!resolved.arrivalFile.empty()) files[kArrivalFileKey] = resolved.arrivalFile;
  d["files"] = files;
  // The files whose figures the station took in (its cost file, its protocol table): never a place to
  // write.
  py::list read;
  for (const std::string& path : {resolved.costFile, resolved.protocolTableFile})
    if (!path.empty()) read.append(path);
  d["read_files"] = read;
  d["arrivals"] = arrivalPlanObject(resolved.arrivals);
  return d;
}

// One column of a fill's rows, in the units of fill.csv.
template <typename Value>
py::array_t<double> fillColumn(const FillRun& run, Value value) {
  // The length is fixed before the loop, and mutable_unchecked then writes without a bounds check
  // at each element, so the loop must run over the same rows the array was sized from.
  py::array_t<double> column(static_cast<py::ssize_t>(run.rows.size()));
  auto out = column.mutable_unchecked<1>();
  for (std::size_t i = 0; i < run.rows.size(); ++i) out(static_cast<py::ssize_t>(i)) = value(run.rows[i]);
  return column;
}

// An overload of the function above for a single fill, told apart by its argument: a FillRun has
// one row per recorded time, where DayResults has one record per vehicle. The conversions follow
// the units in the column names.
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

// A criterion's values of a dict by criterion word; a word the judge does not know is refused.
CriterionValues criterionValues(const std::map<std::string, std::optional<double>>& given, const char* what) {
  // Every criterion starts unset, and one that stays unset is not judged. None and NaN are treated
  // alike, because a figure taken from a Python table often shows a gap as NaN.
  CriterionValues values;
  for (const auto& [word, value] : given) {
    const std::optional<Criterion> criterion = criterionOfWord(word);
    // The word is checked even if its value is None, so a misspelt criterion is reported instead
    // of quietly not being judged. `what` tells the reader which of the two dicts it was in.
    if (!criterion)
      throw py::value_error(std::string(what) + ": " + word + " is no criterion of the verdict");
    // The criterion's enum value is its index, so figures and thresholds converted by this
    // function line up with each other in judge.
    if (value && !std::isnan(*value)) values[static_cast<std::size_t>(*criterion)] = *value;
  }
  return values;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of h2station: the parameter table, the checks, the readers and the day.";

  m.attr("__version__") = H2STATION_VERSION;
  m.attr("PARAMETER_COUNT") = kParameterCount;
  m.attr("PARAMETER_TABLE_SIZE") = kParameterTableSize;

  m.def("timeseries_column_name", &timeSeriesName, py::arg("title"),
        "The name of a time-series column (hp1_pressure_mpa) of its title in the positional form's header "
        "(HP1 press); empty for none.");
  m.def(
      "timeseries_columns",
      [] {
        // Indexed by the numeric value of the column's group, so the words must follow the order
        // of that enum, and a new group needs its word here.
        static const char* const groups[] = {"station", "bank", "fill", "arrivals", "dispenser", "supply"};
        py::list columns;
        for (const TimeSeriesColumn& c : timeSeriesColumns())
          columns.append(py::dict(py::arg("group") = groups[static_cast<int>(c.group)],
                                  py::arg("title") = c.title, py::arg("name") = c.name,
                                  py::arg("unit") = c.unit,
                                  py::arg("aggregate") = c.aggregate == Aggregate::mean ? "mean" : "last",
                                  py::arg("meaning") = c.meaning));
        return columns;
      },
      "The table of the time series' columns, in the file's order: group (a bank's and a dispenser's "
      "columns follow their prefix, hp1_ or d1_), title, name, unit, aggregate (with --timeseries-every), "
      "meaning.");
  m.def(
      "hourly_columns",
      [] {
        py::list columns;
        for (const HourlyColumn& c : kHourlyColumns)
          columns.append(py::dict(py::arg("title") = c.title, py::arg("name") = c.name,
                                  py::arg("unit") = c.unit, py::arg("meaning") = c.meaning));
        return columns;
      },
      "The table of the hourly file's columns: title, name, unit, meaning.");
  m.def(
      "criteria",
      [] {
        py::list list;
        for (const CriterionInfo& info : kCriteria)
          list.append(py::dict(py::arg("word") = std::string(info.word),
                               py::arg("unit") = std::string(info.unit), py::arg("at_least") = info.atLeast));
        return list;
      },
      "The criteria of the verdict in its order: word, unit and whether the figure must be at least the "
      "threshold (else at most).");

  m.def(
      "judge",
      [](const std::map<std::string, std::optional<double>>& figures,
         const std::map<std::string, std::optional<double>>& thresholds) {
        // Figures and thresholds go through the same conversion and the judging itself is the
        // library's, so a verdict from Python follows the same rules as one from a run.
        const DayVerdict verdict =
            judge(criterionValues(figures, "figures"), criterionValues(thresholds, "thresholds"));
        py::list reasons;
        for (const VerdictReason& r : verdict.reasons)
          reasons.append(py::dict(py::arg("criterion") = std::string(r.criterion),
                                  py::arg("threshold") = r.threshold, py::arg("figure") = r.figure,
                                  py::arg("text") = r.text));
        return py::dict(py::arg("passed") = verdict.passed, py::arg("reasons") = reasons);
      },
      py::arg("figures"), py::arg("thresholds"),
      "The verdict's judge, the one every verdict is: {criterion word: figure} against {criterion word: "
      "threshold} (None or NaN: not given, not judged); returns {passed, reasons}.");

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
        // The length of the list is checked by parameterValues, so one that is too long raises
        // ValueError; problems with the values themselves come back as findings and do not raise.
        for (const ParameterFinding& f : checkParameterValues(parameterValues(values)))
          findings.push_back(
              py::make_tuple(f.position, f.severity == Severity::error ? "error" : "note", f.message));
        return findings;
      },
      py::arg("values"),
      "The findings (index in the table, severity, message) about a station's values (the 67 of a "
      "parameter file, the other keys at their defaults; or every key of the table).");

  m.def(
      "relevant",
      [](const PythonValues& values) {
        const ParameterValues parameters = parameterValues(values);
        std::vector<bool> used;
        // The loop goes over the table, not over the values given, so the answer has one flag per
        // key of the table even for a list of only 67 values.
        for (const ParameterInfo& info : kParameterTable) used.push_back(isRelevant(info, parameters));
        return used;
      },
      py::arg("values"),
      "For every key of the table, in table order, whether a station of these values uses it.");

  m.def(
      "read_parameter_file",
      [](const std::string& path) {
        InputProblem problem;
        // Reading the text and parsing it are separate steps. Only a failed read raises here;
        // `text` must outlive the parse, which gets no more than a view of it.
        const std::optional<std::string> text = readInputFile(path, kParameterFileInput, problem);
        if (!text) throw py::value_error(inputProblemLine(path, problem));
        return valueList(readParameterValues(std::string_view(*text)));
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
        // The lambda captures by reference, which holds because resolvedDict calls it before
        // returning. The path and settings are C++ copies by then, so they can be read without the
        // interpreter lock.
        return resolvedDict([&] { return resolveStationFile(path, settings); });
      },
      py::arg("path"), py::arg("settings"),
      "Reads and checks a station file with KEY=VALUE settings over it, as `h2station run --set` does: "
      "a dict of the error and note lines (as the command line prints them), the values of every key of "
      "the table, the unscaled hourly profile of a profile demand (or None), the table directory and "
      "whether the file or a setting gave it, the files the station names by key, and the run inputs "
      "(day_profile, daily_scale, ambient_c, ambient_each_day; None where not given).");

  m.def(
      "resolve_station_values",
      [](const PythonValues& values, const std::optional<std::vector<double>>& hourly,
         const std::string& tableDirectory, const std::string& name, const std::vector<std::string>& settings,
         const PythonLayers& layers, const PythonProtocol& protocol, const std::optional<py::dict>& runInputs,
         const std::optional<py::dict>& cost, const std::string& costFile) {
        // All the Python arguments are turned into this plain C++ struct first, while the lock is
        // held. Their errors are raised as ValueError at this point; what is wrong with the
        // station itself comes back in the dict's "errors".
        StationValues base;
        base.name = name;
        base.values = parameterValues(values);
        if (hourly) base.hourly = hourlyDemandOf(*hourly);
        base.tableDirectory = tableDirectory;
        StationRows rows = stationRows(layers, protocol);
        base.vehicleLayers = std::move(rows.vehicleLayers);
        base.protocolTable = std::move(rows.protocolTable);
        base.runInputs = runInputsOf(runInputs);
        // Set only when a dict was given, and costInputsOf has then already refused a bad figure.
        // Without it the cost stays empty and the figures come from the file named by cost_file.
        if (cost) base.cost = costInputsOf(*cost);
        base.costFile = costFile;
        return resolvedDict([&] { return resolveStationValues(base, settings); });
      },
      py::arg("values"), py::arg("hourly"), py::arg("table_directory"), py::arg("name"), py::arg("settings"),
      py::arg("vehicle_layers") = PythonLayers{}, py::arg("protocol_table") = PythonProtocol{},
      py::arg("run_inputs") = py::none(), py::arg("cost") = py::none(), py::arg("cost_file") = "",
      "Checks a station given by its values (those of resolve_station_file; its hourly profile and table "
      "directory, empty for the default; its vehicle layers and protocol table in SI units, empty for none; "
      "its run inputs; its cost figures, None for those of `cost_file`, empty for the shipped one) with "
      "KEY=VALUE settings over it, as `h2station run --set` checks a station file: the dict of "
      "resolve_station_file (with vehicle_layers, protocol_table and cost alike), the values' problems "
      "placed at `name`.");

  m.def(
      "read_cost_file", [](const std::string& path) { return costDict(costFileFigures(path)); },
      py::arg("path"),
      "The figures of a cost file alone, by key (as resolve_station_file gives them); ValueError with a "
      "line for each problem.");

  m.def(
      "cost_keys",
      [] {
        py::list keys;
        for (const CostKeyInfo& info : kCostKeys) {
          py::dict d;
          d["key"] = std::string(kCostSection) + "." + std::string(info.key);
          d["unit"] = std::string(info.unit);
          // Three kinds are named and whatever is left reads "number", so a new kind of cost
          // figure needs its own word in this chain.
          d["kind"] = info.kind == CostValueKind::whole    ? "whole"
                      : info.kind == CostValueKind::hourly ? "hourly"
                      : info.kind == CostValueKind::text   ? "text"
                                                           : "number";
          // An empty name in the table means that no other key gives this figure; Python gets None
          // for it. Otherwise the section is put in front, so the name can be looked up among the
          // "key" entries of this same list.
          d["alternative"] =
              info.alternative.empty()
                  ? py::object(py::none())
                  : py::object(py::str(std::string(kCostSection) + "." + std::string(info.alternative)));
          d["description"] = std::string(info.description);
          keys.append(d);
        }
        return keys;
      },
      "The cost keys, in table order: one dict each (key as the station file names it, unit, kind: "
      "number, whole, hourly or text, the key giving the same figure another way, description).");

  m.def(
      "supplies",
      [] {
        py::list list;
        for (const SupplyModeWord& mode : kSupplyModes) {
          const SupplyDescriptor* supply = supplyOf(mode.mode);
          // A mode can have a word and no descriptor; it is left out, so the list can be shorter
          // than kSupplyModes and a position in it is not the mode's code.
          if (supply == nullptr) continue;
          py::dict d;
          d["mode"] = std::string(mode.word);
          d["title"] = supply->seriesTitle;
          d["column"] = supply->seriesColumn;
          d["name"] = supply->name;
          d["summary_prefix"] = supply->summaryPrefix;
          d["start_event"] = supply->startEvent;
          d["start_event_name"] = supply->startEventName;
          list.append(d);
        }
        return list;
      },
      "The supply modes, in the order of their codes: one dict each (mode, the station file's word; "
      "title and column of its total in the time series; name, its figures' name; summary_prefix, the "
      "start of its keys in the summary's supply; start_event and start_event_name, the event that "
      "starts a delivery, \"\" for none).");

  m.def(
      "day_demand",
      [](const PythonValues& values, const std::vector<double>& unscaled) {
        // The same two steps as in run_day, so the hours shown to a user are the ones a run with
        // these values would be given.
        const HourlyDemand demand =
            scaledDemandOf(appliedParameters(parameterValues(values)), hourlyDemandOf(unscaled));
        return std::vector<double>(demand.begin(), demand.end());
      },
      py::arg("values"), py::arg("unscaled"),
      "The day's demand of each hour (kg) of a station with these values, from its unscaled hourly demand, "
      "after demand.scale or demand.daily_kg; ValueError for a demand the scales cannot give.");

  // A tuple cannot be changed, so no caller can alter the demand that the rest of the process
  // reads from the module.
  m.attr("BUILTIN_HOURLY_DEMAND") =
      py::tuple(py::cast(std::vector<double>(kBuiltinHourlyDemand.begin(), kBuiltinHourlyDemand.end())));

  // Held by shared_ptr, as run_day and run_fill take it; the holder named here has to match
  // theirs. Their copy of the pointer keeps the tables alive while a run works without the lock,
  // even if Python drops its own reference meanwhile.
  py::class_<HydrogenProperties, std::shared_ptr<HydrogenProperties>>(
      m, "Properties", "The hydrogen property tables of one table directory, read once and shared.")
      .def(py::init([](const std::string& directory) {
             auto properties = std::make_shared<HydrogenProperties>();
             std::optional<std::string> problem;
             {
               // Reading the tables touches no Python object, so other threads can go on. The
               // problem is only stored inside the block and raised after it, once the lock is
               // held again.
               py::gil_scoped_release release;
               problem = loadHydrogenProperties(directory, *properties);
             }
             if (problem) throw py::value_error(*problem);
             return properties;
           }),
           py::arg("directory"),
           "Reads the tables of `directory` (put directly before the file names, so end it with '/').");

  py::class_<DayRun>(m, "DayRun", "One day run in memory: its results as records, its files on demand.")
      .def(
          "summary_json", [](const DayRun& run) { return summaryJson(run.results, run.record); },
          "summary.json of the day, as text.")
      .def(
          "fills", [](const DayRun& run) { return fillColumns(run.results); },
          "The fills as a dict of columns, named as in fills.csv (fill 0: a vehicle never connected, its "
          "times and peaks NaN).")
      .def(
          "events", [](const DayRun& run) { return eventColumns(run.results); },
          "The events as a dict of columns: time_s (day, in a run of several days), kind, detail, mass_kg.")
      .def(
          "days", [](const DayRun& run) { return dayColumns(run.results); },
          "The days as a dict of columns, named as in days.csv (one row for a run of one day).")
      .def(
          "hourly", [](const DayRun& run) { return hourlyColumns(run.hourly); },
          "The hourly rows as a dict of columns: hour, vehicle, dispensed_mass_kg.")
      .def(
          "energy", [](const DayRun& run) { return energyColumns(run.results); },
          "Each hour's electricity as a dict of columns, named as in energy.csv.")
      .def(
          "power", [](const DayRun& run) { return powerColumns(run.results); },
          "Each step's compressor power as a dict of columns (time_s, hp_compressor_kw, mp_compressor_kw); "
          "None for a day run without its time series.")
      .def(
          "has_timeseries", [](const DayRun& run) { return run.series.has_value(); },
          "True when the day kept its time series.")
      .def(
          "timeseries", [](const DayRun& run) { return timeSeriesOf(run); },
          "(titles, values): the time series' column titles and a rows x columns float array of its "
          "values, unrounded; None for a day run without it.")
      .def(
          "file",
          [](const DayRun& run, const std::string& name) {
            std::string text;
            {
              // Formatting a long time series can take a while and needs only C++ data. The text
              // is declared outside the block because the bytes object can be made only after the
              // lock is back.
              py::gil_scoped_release release;
              text = runFile(run, name);
            }
            // Bytes, not str: the content passes without decoding or a change of line ends, so
            // writing it in binary mode gives the same file.
            return py::bytes(text);
          },
          py::arg("name"),
          "The bytes of one file of the run folder (timeseries.csv, hourly.csv, fills.csv, events.csv, "
          "energy.csv, summary.json, summary.txt) as `h2station run` writes it.");

  m.def(
      "run_day",
      [](const std::shared_ptr<HydrogenProperties>& properties, const PythonValues& values,
         const std::vector<double>& demand, bool timeSeries, const std::optional<std::string>& stationFile,
         const std::vector<std::string>& settings, const PythonLayers& layers, const PythonProtocol& protocol,
         const std::optional<py::dict>& runInputs, const std::optional<py::dict>& cost,
         const py::object& arrivals) {
        // Python's None arrives as a null pointer, which would otherwise be dereferenced in the
        // call below.
        if (!properties) throw py::value_error("no property tables");
        const StationParameters parameters = appliedParameters(parameterValues(values));
        // Both forms are needed: the station takes the scaled demand of the day, while runPlanOf
        // gets the unscaled one along with the parameters. Giving it the scaled demand could apply
        // the scale twice.
        const HourlyDemand unscaled = hourlyDemandOf(demand);
        const HourlyDemand hourlyDemand = scaledDemandOf(parameters, unscaled);
        const RunPlan plan = runPlanOf(parameters, unscaled, runInputsOf(runInputs));
        const StationRows rows = stationRows(layers, protocol);
        // The shipped cost file is read only if no dict is given. Either way a figure that is
        // refused raises ValueError here, before any time goes into the run.
        const CostInputs costs = cost ? costInputsOf(*cost) : costFileFigures(defaultCostFile());
        const ArrivalPlan arrivalPlan = arrivalPlanOf(arrivals);
        std::unique_ptr<DayRun> run;
        {
          // Everything that came from Python has been converted above, so the run itself needs no
          // lock and several threads can each run a station at once. `run` is declared outside the
          // block so that the result outlives it.
          py::gil_scoped_release release;
          run =
              runInMemory(*properties, parameters, rows, hourlyDemand, plan, costs, arrivalPlan, timeSeries);
        }
        // Filled in after the run, as the record only describes it and has no influence on it.
        // Without a station file the name is empty, and summary_json and the summary.json of
        // file() both read it from here.
        run->record = {stationFile.value_or(""), settings, {}};
        return run;
      },
      py::arg("properties"), py::arg("values"), py::arg("demand"), py::arg("timeseries"),
      py::arg("station_file") = py::none(), py::arg("settings") = std::vector<std::string>{},
      py::arg("vehicle_layers") = PythonLayers{}, py::arg("protocol_table") = PythonProtocol{},
      py::arg("run_inputs") = py::none(), py::arg("cost") = py::none(), py::arg("arrivals") = py::none(),
      "Runs the days (day.days) of a station in memory, without the interpreter lock, with these values, "
      "this unscaled hourly demand (scaled as day_demand scales it), its vehicle layers and protocol table "
      "as resolve_station_file gives them (empty: the station's layers, no table), its run inputs, its "
      "cost figures (by key, as resolve_station_file gives them; None: the shipped cost file's) and its "
      "`arrivals` (None: the schedule's vehicles), and returns its DayRun (with the time series and each "
      "step's compressor power only when `timeseries`; its summary records the station file and the "
      "KEY=VALUE settings given). A demand the scales cannot give or a cost figure that is refused raises "
      "ValueError, a set-up problem RuntimeError, each with its one-line message.");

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
          // A fill whose reading reported a problem is not run, so `run` stays empty; the early
          // return below then leaves "columns" and "summary" out of the dict. A caller looks at
          // "errors" first.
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
