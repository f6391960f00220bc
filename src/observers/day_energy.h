// The electricity a run of days spends, from the state the model's own steps worked between: the compressors'
// suction and discharge in each entry they post, the heat the precooler takes from the gas dispensed
// at the hose pressure, the LH2 pump and the on-site production by the kilograms they move or make.
// The energy observes the run at the end of every step and of every day and never changes it.
#pragma once

#include <array>
#include <vector>

#include "day/day_observer.h"
#include "physics/compression.h"
#include "station/demand_schedule.h"
#include "station/supply_records.h"

namespace h2station {

struct Station;
struct StationParameters;

// The electricity of the station's consumers, J.
struct EnergyUse {
  double hpCompressor = 0.0;  // the HP compressor (the booster in that form)
  double mpCompressor = 0.0;
  double precooling = 0.0;  // the chiller: the heat it takes over its COP, and its standby
  double lh2Pump = 0.0;
  double production = 0.0;
  double total() const { return hpCompressor + mpCompressor + precooling + lh2Pump + production; }
};

// The consumers by the word the result files give their kWh (energy.csv's columns, the summary's keys).
struct EnergyConsumer {
  const char* word;
  double EnergyUse::*field;
};
inline constexpr EnergyConsumer kEnergyConsumers[] = {
    {"hp_compressor_kwh", &EnergyUse::hpCompressor}, {"mp_compressor_kwh", &EnergyUse::mpCompressor},
    {"precooling_kwh", &EnergyUse::precooling},      {"lh2_pump_kwh", &EnergyUse::lh2Pump},
    {"production_kwh", &EnergyUse::production},
};

// The electricity of a run: of each of its hours and days, and in all.
struct DayEnergy {
  std::vector<EnergyUse> hours;  // one per hour of the run (24 a day), by the run's clock; the one step
                                 // past the run's end in its last hour
  std::vector<EnergyUse> days;   // one per day of the run, once it has ended: the sum of its hours
  EnergyUse total;               // the run's, once it has ended
  double peakCoolingLoad = 0.0;  // W, the heat taken from the gas in the step that took most
  bool observed = false;         // an energy observer watched the run
  std::array<CompressionTerms, 2> compression{};  // of the HP and the MP compressor, from their keys
  // Each step's compressor power, W, with the time at its end, s; kept only when asked for (Python's
  // Result.power), in room reserved for the run's steps.
  bool keepsPower = false;
  std::vector<double> powerTime, hpPower, mpPower;
};

// The efficiencies the keys give the HP or the MP compressor (by its target class).
CompressorEfficiency compressorEfficiency(const StationParameters& parameters, int targetClass);

// The electric power, W, of one unit of a compressor at its rating: its unit capacity drawn at the
// rated suction pressure and temperature and pushed to its largest discharge pressure. 0 without units.
double ratedUnitPower(const Station& station, const RefillCompressor& compressor);

// The heat, J, the precooler takes from `mass` kg of gas at the hose pressure, from the ambient
// temperature to the hose temperature; none when the hose is not colder.
double precoolingHeat(const Station& station, double mass, double hosePressure, double hoseTemperature);

// Collects a run's energy into `energy`, with each step's compressor power when `keepPower`.
class EnergyObserver final : public DayObserver {
 public:
  explicit EnergyObserver(DayEnergy& energy, bool keepPower = false)
      : energy_(energy), keepPower_(keepPower) {}
  void runStarted(const Station& station) override;
  void stepEnded(const Station& station) override;
  void dayEnded(const Station& station) override;
  void runEnded(const Station& station) override;

 private:
  DayEnergy& energy_;
  bool keepPower_;
};

// The observer's parts, for tests that step a day by hand. Sizes the record for the run's hours and days
// and, with `keepPower`, reserves the room of the per-step power; after setUpDay, before the first step.
void beginDayEnergy(DayEnergy& energy, const Station& station, bool keepPower = false);

// Sub-step 18a: the energy of the step's entries, into the hour of the run's clock.
void recordStepEnergy(DayEnergy& energy, const Station& station);

// A day's end, before the next day's schedule replaces its own: the chiller's standby in each of its
// hours with vehicles, and the day's sum.
void recordDayEnergy(DayEnergy& energy, const Station& station);

// After the run's last day: its sum.
void finishDayEnergy(DayEnergy& energy);

}  // namespace h2station
