// The inputs of a run of days: any bytes read as a weather file or as a profile by day, or are refused
// with a message. An accepted weather file gives its hours in order, each within −60 … 60 °C; an
// accepted profile by day gives days of a run with no negative hour.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/demand_profile.h"
#include "io/weather_file.h"
#include "parameters/parameter_table.h"

using h2station::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const std::optional<std::vector<double>> hours = h2station::parseWeatherFile(text, "weather.csv", problem);
  if (!hours) {
    require(!problem.empty() && problem.find('\n') == std::string::npos,
            "a refused weather file says why, in a line");
  } else {
    require(!hours->empty(), "an accepted weather file gives an hour");
    require(hours->size() <= h2station::kMostDays * 24 + 1, "no more hours than the longest run");
    for (const double celsius : *hours)
      require(celsius >= h2station::kLowestAmbient && celsius <= h2station::kHighestAmbient,
              "every hour in range");
  }
  const std::optional<h2station::DemandProfile> profile =
      h2station::parseDayDemandProfile(text, "demand.csv", problem);
  if (!profile) {
    require(!problem.empty(), "a refused profile says why");
    return 0;
  }
  require(profile->days.size() <= static_cast<std::size_t>(h2station::kMostDays), "days of a run at most");
  for (const h2station::HourlyDemand& day : profile->days)
    for (const double kilograms : day) require(kilograms >= 0.0, "every hour's demand is at least 0");
  return 0;
}
