// Small helpers for the storage and supply tests: stations of the banks-only example with named
// parameter positions, bank states set at a chosen pressure, and the day loop's sub-steps that the
// storage operations rely on.
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "physics/property_lookups.h"
#include "station/bank_records.h"
#include "station/demand_schedule.h"
#include "station/station.h"
#include "station/supply_records.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "support/test_station.h"

namespace h2station::testing {

// The example station's classes are nominally at 90 MPa (HP), 45 MPa (MP) and 20 MPa (LP); every
// supply delivers at up to 25 MPa.
inline constexpr double kMPa = 1e6;  // Pa

// No vehicle all day: the banks change only by the supplies and compressors under test.
inline constexpr HourlyDemand kNoDemand{};

inline TestStation quietStation(const ParameterChanges& changes) {
  return makeStation(bankOnlyParametersWith(changes), DayForm{}, kNoDemand);
}

// A bank at `pressure` and ambient temperature, in a settled state (as a bank left to rest).
inline void setBankState(Station& station, int code, int bank, double pressure) {
  BankClass& c = bankClass(station, code);
  StorageBank& b = c.banks[bank];
  const double ambient = station.parameters.ambientTemperature;
  b.pressure = pressure;
  b.temperature = ambient;
  b.density = densityAt(tables(station), pressure, ambient);
  b.mass = b.density * c.volume;
  b.internalEnergy = internalEnergyAt(tables(station), pressure, ambient);
  b.previousDensity = b.density;
}

// Sets what a bank still takes to be full, kg, leaving its pressure as it is.
inline void setRoom(Station& station, int code, int bank, double room) {
  BankClass& c = bankClass(station, code);
  c.banks[bank].mass = c.fullMass - room;
  c.banks[bank].density = c.banks[bank].mass / c.volume;
}

// The day loop's sub-steps before the supplies: clock and per-step switches, ordering, step-start copy.
inline void beginStep(Station& station) {
  advanceClock(station);
  for (BankClass& c : station.classes) orderBanksByPressure(c);
  takeStepStartSnapshot(station);
}

// The compressor sub-step of the day loop for one compressor.
inline void runCompressorStep(Station& station, RefillCompressor& compressor) {
  runRefillCompressor(station, compressor);
}

// Everything written to a station's time-series file so far, one entry per line.
inline std::vector<std::string> timeSeriesLines(TestStation& test) {
  std::vector<std::string> lines;
  std::istringstream stream(writtenText(test.timeSeries.get()));
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(field);
  return fields;
}

}  // namespace h2station::testing
