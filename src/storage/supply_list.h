// The rows of the supply table (storage/supplies.cpp): every supply's descriptor, in the order of their
// totals' columns in the time series. A new supply adds the include of its header and its row here.
#pragma once

#include "storage/gh2_delivery.h"
#include "storage/lh2_supply.h"
#include "storage/onsite_production.h"
#include "storage/pipeline_supply.h"
#include "storage/trailer_swap.h"

namespace h2station {

// One row a line.
// clang-format off
inline constexpr const SupplyDescriptor* kSupplyList[] = {
    &kOnsiteProductionSupply,
    &kGh2DeliverySupply,
    &kLh2DeliverySupply,
    &kTrailerSwapSupply,
    &kPipelineSupply,
};
// clang-format on

}  // namespace h2station
