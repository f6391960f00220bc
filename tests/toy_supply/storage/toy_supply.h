// A toy supply, built only into the toy test: it brings in 1 kg an hour, on paper (it moves no gas).
#pragma once

#include "storage/supply_descriptor.h"

namespace h2station {

// The code after the station's own supplies.
inline constexpr SupplyMode kToySupplyMode = static_cast<SupplyMode>(kLastSupplyCode + 1);

extern const SupplyDescriptor kToySupply;

}  // namespace h2station
