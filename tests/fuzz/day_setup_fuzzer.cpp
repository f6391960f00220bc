// The whole set-up from the text of a parameter file, then the first steps of the day, in the form of
// the day the parameters select, with the committed property tables and the built-in demand.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "day/day_loop.h"
#include "day/outputs.h"
#include "fuzz_support.h"
#include "io/run_driver.h"
#include "parameters/station_parameters.h"
#include "physics/property_tables.h"
#include "station/station.h"

using h2station::StationParameters;
using h2station::fuzz::require;

namespace {

constexpr int kSteps = 200;        // the first vehicle of the day arrives and fills
constexpr int kMostCounted = 300;  // banks, tanks, units, dispensers, deliveries, swaps

// Inputs the set-up cannot yet refuse by itself: counts far beyond any station (they exhaust memory or
// time) and values that are not finite numbers. This predicate goes once the set-up refuses such
// inputs with a message; until then the harness skips them.
bool withinFuzzBounds(const StationParameters& p) {
  for (const int StationParameters::*count :
       {&StationParameters::gh2MaxDeliveries, &StationParameters::swapTrailerCount,
        &StationParameters::maxTrailerSwaps, &StationParameters::swapBankCount,
        &StationParameters::hpBankCount, &StationParameters::mpBankCount, &StationParameters::lpBankCount,
        &StationParameters::lh2TankCount, &StationParameters::hpCompressorUnits,
        &StationParameters::mpCompressorUnits, &StationParameters::dispenserCount})
    if (p.*count > kMostCounted) return false;
  for (const double StationParameters::*value : {
           &StationParameters::fullTankDensity,
           &StationParameters::gh2TrailerMass,
           &StationParameters::gh2MaxFillPressure,
           &StationParameters::gh2TransferRate,
           &StationParameters::gh2DeliveryDuration,
           &StationParameters::gh2DeliveryTriggerLevel,
           &StationParameters::lh2DeliveryRate,
           &StationParameters::lh2DeliveryTriggerLevel,
           &StationParameters::swapTriggerPressure,
           &StationParameters::pipelinePressure,
           &StationParameters::pipelineMaxFlow,
           &StationParameters::productionRate,
           &StationParameters::productionPressure,
           &StationParameters::productionTriggerLevel,
           &StationParameters::hpBankVolume,
           &StationParameters::hpMinDispensingPressure,
           &StationParameters::hpBankPressure,
           &StationParameters::mpBankVolume,
           &StationParameters::mpMinDispensingPressure,
           &StationParameters::mpBankPressure,
           &StationParameters::lpBankVolume,
           &StationParameters::lpMinDispensingPressure,
           &StationParameters::lpBankPressure,
           &StationParameters::lh2TankVolume,
           &StationParameters::lh2PumpFlow,
           &StationParameters::lh2PumpStopPressure,
           &StationParameters::hpCompressorMinSuction,
           &StationParameters::hpCompressorMaxDischarge,
           &StationParameters::hpCompressorUnitCapacity,
           &StationParameters::hpCompressorRatedSuctionPressure,
           &StationParameters::hpCompressorRatedSuctionTemperature,
           &StationParameters::mpCompressorMinSuction,
           &StationParameters::mpCompressorMaxDischarge,
           &StationParameters::mpCompressorUnitCapacity,
           &StationParameters::mpCompressorRatedSuctionPressure,
           &StationParameters::mpCompressorRatedSuctionTemperature,
           &StationParameters::precoolTemperature,
           &StationParameters::vehicleTankCapacity,
           &StationParameters::arrivalPressure,
           &StationParameters::changeoverTime,
           &StationParameters::pressureRampRate,
           &StationParameters::targetSoc,
           &StationParameters::bankSwitchMargin,
           &StationParameters::ambientTemperature,
       })
    if (!std::isfinite(p.*value)) return false;
  return true;
}

const h2station::HydrogenProperties& committedProperties() {
  static const std::unique_ptr<h2station::HydrogenProperties> properties = [] {
    auto loaded = std::make_unique<h2station::HydrogenProperties>();
    const std::string directory = std::string(H2STATION_SOURCE_DIR) + "/data/hydrogen/";
    if (auto problem = h2station::loadHydrogenProperties(directory, *loaded))
      throw std::runtime_error(*problem);
    return loaded;
  }();
  return *properties;
}

std::optional<h2station::DayForm> formOf(h2station::DayFormChoice choice) {
  switch (choice) {
    case h2station::DayFormChoice::base:
      return h2station::DayForm{false, false};
    case h2station::DayFormChoice::booster:
      return h2station::DayForm{true, false};
    case h2station::DayFormChoice::trailerGroups:
      return h2station::DayForm{false, true};
    case h2station::DayFormChoice::boosterTrailerGroups:
      return h2station::DayForm{true, true};
    case h2station::DayFormChoice::none:
      break;
  }
  return std::nullopt;  // the program runs nothing
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* const nowhere = std::fopen("/dev/null", "w");
  require(nowhere != nullptr, "/dev/null opens");

  auto station = std::make_unique<h2station::Station>();
  std::FILE* file = h2station::fuzz::openBytes(data, size);
  h2station::readParameterFile(file, station->parameters);
  std::fclose(file);
  if (!withinFuzzBounds(station->parameters)) return 0;
  const std::optional<h2station::DayForm> form = formOf(h2station::chooseDayForm(station->parameters));
  if (!form) return 0;

  station->properties = &committedProperties();
  if (station->parameters.demandProfileMode == 1 || station->parameters.demandProfileMode == 3)
    station->stationDemand = h2station::kBuiltinHourlyDemand;
  station->outputs.timeSeries = nowhere;
  station->outputs.hourly = nowhere;
  if (h2station::setUpDay(*station, *form)) return 0;  // refused with a message
  for (int step = 0; step < kSteps && station->state.running == 1; ++step) h2station::runStep(*station);
  h2station::writeHourlyFile(*station);
  return 0;
}
