// The demand profile: any bytes read as a profile or are refused with a message; an accepted profile
// has no negative hour, and an hour named by no line has no demand.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "io/demand_profile.h"

using h2station::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static h2station::fuzz::InputFile file;
  std::string problem;
  const std::optional<h2station::HourlyDemand> demand =
      h2station::readDemandProfile(file.holding(data, size), &problem);
  if (!demand) {  // a demand that is not a finite number of at least 0 kg
    require(!problem.empty(), "a refused profile says why");
    return 0;
  }
  for (const double kilograms : *demand) require(kilograms >= 0.0, "every hour's demand is at least 0");
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find(',') == std::string::npos)
    for (const double kilograms : *demand) require(kilograms == 0.0, "no line, no demand");
  return 0;
}
