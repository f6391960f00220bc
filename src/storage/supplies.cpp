#include "storage/supplies.h"

#include "station/station.h"
#include "storage/compressors.h"
#include "storage/gh2_delivery.h"
#include "storage/lh2_supply.h"
#include "storage/onsite_production.h"
#include "storage/pipeline_supply.h"
#include "storage/trailer_swap.h"

namespace h2station {
namespace {

// In the order of their totals' columns in the time series.
constexpr const SupplyDescriptor* kSupplies[] = {&kOnsiteProductionSupply, &kGh2DeliverySupply,
                                                 &kLh2DeliverySupply, &kTrailerSwapSupply, &kPipelineSupply};

}  // namespace

std::span<const SupplyDescriptor* const> supplies() {
  return kSupplies;
}

const SupplyDescriptor* supplyOf(SupplyMode mode) {
  for (const SupplyDescriptor* supply : kSupplies)
    if (supply->mode == mode) return supply;
  return nullptr;
}

void initializeSupplies(Station& station) {
  for (const SupplyDescriptor* supply : kSupplies) supply->initialize(station);
}

void startSupplyDay(Station& station) {
  const SupplyDescriptor* supply = supplyOf(station.parameters.supplyMode);
  if (supply != nullptr && supply->startDay != nullptr) supply->startDay(station);
}

void runSupply(Station& station) {
  const SupplyDescriptor* supply = supplyOf(station.parameters.supplyMode);
  if (supply != nullptr) supply->run(station);
}

void dropRefillsAndFeeds(Station& station) {
  stopBothCompressors(station);
  for (const SupplyDescriptor* supply : kSupplies)
    if (supply->dropFeed != nullptr) supply->dropFeed(station);
}

}  // namespace h2station
