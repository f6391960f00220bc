/*
 * Adds up the electricity a run spends, in joules, from the ledger entries its steps post. Each
 * step's compression, pumping, production and precooling go into the slot of the run's current
 * hour; a day's end adds the chiller's standby to that day's hours and sums them, and the run's
 * end sums the days. The start of the run must come first, because it sizes the hours, reserves
 * the room that later bounds the days and the power series, and prepares the compression terms the
 * steps reuse. The observer class holds no logic of its own and forwards the run's callbacks to
 * these functions.
 */
#include "observers/day_energy.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/units.h"
#include "physics/property_lookups.h"
#include "station/station.h"

namespace h2station {
namespace {

// The steps of a run: its days' 86 400 seconds and the step that passes the end.
constexpr int kStepsRoomBeyondRun = 2;
constexpr double kOneSecond = 1.0;  // s

// The clamp puts the step that passes the run's end into the last hour: in a one-day run, hour
// index 24 lands in slot 23. `hours` must not be empty, or the upper bound would be -1, below the
// lower one; recordStepEnergy checks that first.
EnergyUse& hourOf(DayEnergy& energy, const Station& station) {
  const int last = static_cast<int>(energy.hours.size()) - 1;
  return energy.hours[static_cast<std::size_t>(std::clamp(station.state.hourIndex, 0, last))];
}

// A day count of zero is taken as one day, so the record has at least 24 hours.
int daysOf(const Station& station) {
  return std::max(station.state.days, 1);
}

// The hours of the day in which vehicles come: those of its schedule, or of the vehicles that arrived
// in it.
std::array<bool, kHoursPerDay> hoursWithVehicles(const Station& station) {
  std::array<bool, kHoursPerDay> open{};
  for (int h = 0; h < kHoursPerDay; ++h) open[h] = station.demand.vehiclesPerHour[h] > 0;
  // The arrivals are in time order, so those of a day are together.
  const std::vector<ArrivingVehicle>& arrivals = station.arrivals.vehicles;
  const int today = station.state.day;
  // A binary search for today's first arrival, which relies on the day never decreasing along the
  // list.
  auto vehicle = std::partition_point(arrivals.begin(), arrivals.end(),
                                      [today](const ArrivingVehicle& v) { return v.day < today; });
  for (; vehicle != arrivals.end() && vehicle->day == today; ++vehicle) open[vehicle->hour] = true;
  return open;
}

// Goes through the consumer table by member pointer, so a new field of EnergyUse reaches the day
// and run sums once it has a row in kEnergyConsumers.
void add(EnergyUse& sum, const EnergyUse& part) {
  for (const EnergyConsumer& consumer : kEnergyConsumers) sum.*consumer.field += part.*consumer.field;
}

}  // namespace

CompressorEfficiency compressorEfficiency(const StationParameters& p, int targetClass) {
  if (targetClass == kHighPressure)
    return {p.hpCompressorIsentropicEfficiency, p.hpCompressorMotorEfficiency, p.hpCompressorMaxStageRatio,
            p.hpCompressorHeatCapacityRatio};
  return {p.mpCompressorIsentropicEfficiency, p.mpCompressorMotorEfficiency, p.mpCompressorMaxStageRatio,
          p.mpCompressorHeatCapacityRatio};
}

double ratedUnitPower(const Station& station, const RefillCompressor& compressor) {
  if (compressor.units <= 0) return 0.0;
  // The energy of one second at the unit capacity is the power.
  return compressionEnergyAt(
      tables(station), compressor.unitCapacity * kOneSecond, compressor.ratedSuctionPressure,
      compressor.maximumDischargePressure, compressor.ratedSuctionTemperature,
      compressionTerms(compressorEfficiency(station.parameters, compressor.targetClass)));
}

double precoolingHeat(const Station& station, double mass, double hosePressure, double hoseTemperature) {
  const double ambient = station.state.ambientTemperature;
  // Written as negated comparisons so that a NaN mass or temperature also gives no heat.
  if (!(mass > 0.0) || !(hoseTemperature < ambient)) return 0.0;
  const PropertyTables& t = tables(station);
  const double warm = enthalpyAt(t, hosePressure, temperaturePlace(ambient));
  // The enthalpy difference is held at zero or above, so a lookup can't turn precooling into a
  // gain.
  return mass * std::max(warm - enthalpyAt(t, hosePressure, temperaturePlace(hoseTemperature)), 0.0);
}

void beginDayEnergy(DayEnergy& energy, const Station& station, bool keepPower) {
  energy = DayEnergy{};
  energy.observed = true;
  energy.hours.resize(static_cast<std::size_t>(daysOf(station)) * kHoursPerDay);
  energy.days.reserve(static_cast<std::size_t>(daysOf(station)));
  // The terms depend on the parameters alone, so they are worked out once here; slot 0 is the HP
  // compressor and slot 1 the MP one.
  for (const int targetClass : {kHighPressure, kMediumPressure})
    energy.compression[targetClass - 1] =
        compressionTerms(compressorEfficiency(station.parameters, targetClass));
  energy.keepsPower = keepPower;
  if (!keepPower) return;
  // One day in steps of 1 s reserves 86 400 + 2 places for each series.
  const auto steps = static_cast<std::size_t>(daysOf(station) * kSecondsPerDay / station.state.timeStep) +
                     kStepsRoomBeyondRun;
  for (std::vector<double>* series : {&energy.powerTime, &energy.hpPower, &energy.mpPower})
    series->reserve(steps);
}

void recordStepEnergy(DayEnergy& energy, const Station& station) {
  if (energy.hours.empty()) return;  // not begun: a test that steps without the run's start
  const StationParameters& p = station.parameters;
  const double step = station.state.timeStep;
  EnergyUse& hour = hourOf(energy, station);
  double compressors[2] = {0.0, 0.0};  // J this step: HP, MP
  double heat = 0.0;                   // J taken from the gas dispensed this step
  for (const LedgerEntry& entry : station.ledger.entries) {
    if (!(entry.mass > 0.0)) continue;
    switch (entry.by) {
      case Mover::hpCompressor:
      case Mover::mpCompressor: {
        // Compression is reckoned for gas drawn from a bank. The break leaves just the switch, so
        // an entry skipped here still counts for precooling below if it goes to a vehicle.
        if (entry.from.kind != PlaceKind::bank) break;
        const int targetClass = entry.by == Mover::hpCompressor ? kHighPressure : kMediumPressure;
        compressors[targetClass - 1] +=
            compressionEnergyAt(tables(station), entry.mass, entry.suctionPressure, entry.dischargePressure,
                                entry.suctionTemperature, energy.compression[targetClass - 1]);
        break;
      }
      case Mover::lh2Pump:
        hour.lh2Pump += entry.mass * p.lh2PumpEnergy;
        break;
      case Mover::production:
        hour.production += entry.mass * p.productionEnergy;
        break;
      default:
        break;
    }
    // Outside the switch on purpose: gas reaching a vehicle is precooled whichever mover brought
    // it.
    if (entry.to.kind == PlaceKind::vehicle)
      heat += precoolingHeat(station, entry.mass, entry.dischargePressure, entry.dischargeTemperature);
  }
  hour.hpCompressor += compressors[0];
  hour.mpCompressor += compressors[1];
  // The chiller's electricity is the heat over its COP, while the peak load on the next line stays
  // in heat: 300 kJ in a 1 s step is a load of 300 kW.
  hour.precooling += heat / p.chillerCop;
  energy.peakCoolingLoad = std::max(energy.peakCoolingLoad, heat / step);
  // Stops recording once the reserved room is full, so the series never reallocate during the
  // steps and keep equal lengths.
  if (energy.keepsPower && energy.powerTime.size() < energy.powerTime.capacity()) {
    energy.powerTime.push_back(station.state.clock);
    energy.hpPower.push_back(compressors[0] / step);
    energy.mpPower.push_back(compressors[1] / step);
  }
}

void recordDayEnergy(DayEnergy& energy, const Station& station) {
  const auto first = static_cast<std::size_t>(station.state.dayStartHour);
  // Leaves a day out when its row has no reserved room or its 24 hours don't fit the record, which
  // also covers a record that was never begun.
  if (energy.days.size() >= energy.days.capacity() || first + kHoursPerDay > energy.hours.size()) return;
  const double standby = station.parameters.chillerStandbyPower * kSecondsPerHour;
  const std::array<bool, kHoursPerDay> open = hoursWithVehicles(station);
  EnergyUse day;
  for (int h = 0; h < kHoursPerDay; ++h) {
    EnergyUse& hour = energy.hours[first + static_cast<std::size_t>(h)];
    // The standby goes into the hour itself before the sum, so hours and day agree; this must
    // therefore run once for a day, after its last step.
    if (open[h]) hour.precooling += standby;
    add(day, hour);
  }
  energy.days.push_back(day);
}

void finishDayEnergy(DayEnergy& energy) {
  // Cleared first, so that finishing twice gives the same total.
  energy.total = EnergyUse{};
  for (const EnergyUse& day : energy.days) add(energy.total, day);
}

void EnergyObserver::runStarted(const Station& station) {
  beginDayEnergy(energy_, station, keepPower_);
}
void EnergyObserver::stepEnded(const Station& station) {
  recordStepEnergy(energy_, station);
}
void EnergyObserver::dayEnded(const Station& station) {
  recordDayEnergy(energy_, station);
}
void EnergyObserver::runEnded(const Station&) {
  finishDayEnergy(energy_);
}

}  // namespace h2station
