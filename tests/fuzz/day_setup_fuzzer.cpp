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

#include "day/day_form.h"
#include "day/day_loop.h"
#include "fuzz_support.h"
#include "io/parameter_file.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "parameters/parameter_checks.h"
#include "parameters/station_parameters.h"
#include "physics/property_tables.h"
#include "station/station.h"

using h2station::fuzz::require;

namespace {

constexpr int kSteps = 200;  // the first vehicle of the day arrives and fills

// Every state the day shows is a finite number: a value that would make the day meaningless is
// refused at set-up, never carried through it.
void requireFiniteState(const h2station::Station& station) {
  for (const h2station::BankClass& c : station.classes)
    for (int i = 1; i <= c.count; ++i) {
      const h2station::StorageBank& bank = c.banks[i];
      require(std::isfinite(bank.pressure) && std::isfinite(bank.temperature) && std::isfinite(bank.mass),
              "every bank's state is finite");
    }
  const h2station::VehicleTank& v = station.vehicles[0];
  require(std::isfinite(v.pressure) && std::isfinite(v.temperature) && std::isfinite(v.mass),
          "the vehicle's state is finite");
  require(std::isfinite(station.state.dispensedTotal), "the dispensed total is finite");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* const nowhere = std::fopen("/dev/null", "w");
  require(nowhere != nullptr, "/dev/null opens");

  std::FILE* file = h2station::fuzz::openBytes(data, size);
  const h2station::ParameterValues values = h2station::readParameterValues(file);
  std::fclose(file);
  // As the program does: a file of fewer than 67 numbers, or with a value the checks refuse, runs
  // nothing.
  if (values.count < h2station::kParameterCount) return 0;
  for (const h2station::ParameterFinding& finding : h2station::checkParameterValues(values))
    if (finding.severity == h2station::Severity::error) return 0;
  auto station = std::make_unique<h2station::Station>();
  h2station::applyParameterValues(values, station->parameters);
  const std::optional<h2station::DayForm> form =
      h2station::dayFormOf(h2station::chooseDayForm(station->parameters));
  if (!form) return 0;

  station->properties = &committedProperties();
  if (station->parameters.demandProfileMode == 1 || station->parameters.demandProfileMode == 3)
    station->stationDemand = h2station::kBuiltinHourlyDemand;
  if (h2station::setUpDay(*station, *form)) return 0;  // refused with a message
  h2station::TimeSeriesWriter rows(nowhere);
  h2station::DayObserver* const observers[] = {&rows};
  rows.runStarted(*station);
  for (int step = 0; step < kSteps && station->state.running; ++step) h2station::runStep(*station, observers);
  requireFiniteState(*station);
  h2station::writeHourlyFile(nowhere, *station);
  return 0;
}
