// A whole run of any station file the checks accept: every step's state that the observers see is
// physical (every bank's and every filling vehicle's mass and pressure finite and not negative, its
// temperature finite), and the run either ends with every summary, energy and cost figure finite or
// stops with the one message of a step outside the physical domain. Its dictionary
// (station_day.dict) offers the fuzzer the extreme values: 1e308, 1e-300, -273.15, 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "day/day_form.h"
#include "day/day_observer.h"
#include "fuzz_support.h"
#include "io/result_files.h"
#include "io/station_file.h"
#include "observers/day_cost.h"
#include "observers/day_results.h"
#include "station/station.h"

using h2station::fuzz::require;

namespace {

// Runs of this size keep one input to a few seconds under the sanitizers; the property is the same for
// larger ones.
constexpr int kMostDays = 2;
constexpr int kMostBanks = 40;
constexpr int kMostDispensers = 8;

bool physical(double mass, double pressure, double temperature) {
  return std::isfinite(mass) && mass >= 0.0 && std::isfinite(pressure) && pressure >= 0.0 &&
         std::isfinite(temperature) && temperature > 0.0;
}

class PhysicalStateWatch final : public h2station::DayObserver {
 public:
  void stepEnded(const h2station::Station& station) override {
    for (const h2station::BankClass& c : station.classes)
      for (int i = 1; i <= c.count; ++i) {
        const h2station::StorageBank& bank = c.banks[i];
        require(physical(bank.mass, bank.pressure, bank.temperature), "every bank's state is physical");
      }
    for (std::size_t d = 0; d < station.dispensers.size(); ++d) {
      if (station.dispensers[d].fillState != h2station::FillState::filling) continue;
      const h2station::VehicleTank& v = station.vehicles[d];
      require(physical(v.mass, v.pressure, v.temperature), "every filling vehicle's state is physical");
    }
    require(std::isfinite(station.state.dispensedTotal) && station.state.dispensedTotal >= 0.0,
            "the dispensed total is finite");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static h2station::fuzz::InputFile file;
  const h2station::ResolvedStation resolved = h2station::resolveStationFile(file.holding(data, size), {});
  if (resolved.refused()) return 0;
  auto station = std::make_unique<h2station::Station>();
  h2station::fillStation(resolved, *station);
  // One run from full banks: a periodic start repeats the same run up to 30 times, which shows no state
  // that the first run does not, in a thirtieth of the time.
  station->parameters.dayStart = 0;
  const h2station::StationParameters& p = station->parameters;
  if (p.days > kMostDays || p.hpBankCount + p.mpBankCount + p.lpBankCount > kMostBanks ||
      p.dispenserCount > kMostDispensers)
    return 0;
  h2station::DayResults results;
  h2station::ResultsObserver collector(results);
  PhysicalStateWatch watch;
  h2station::DayObserver* const observers[] = {&collector, &watch};
  const std::optional<std::string> problem =
      h2station::runDayForm(*station, h2station::chooseDayForm(station->parameters), observers);
  if (problem) {
    require(!problem->empty() && problem->find('\n') == std::string::npos,
            "a stopped run says why in a line");
    return 0;
  }
  results.cost = h2station::dayCost(resolved.cost, *station, results);
  require(!h2station::unsoundFigure(results), "every figure of a whole run is finite");
  return 0;
}
