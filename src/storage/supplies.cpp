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

constexpr SupplyOperations kSupplies[] = {
    {SupplyMode::gh2Delivery, initializeGh2Delivery, runGh2Delivery, startGh2DeliveryDay},
    {SupplyMode::lh2Delivery, initializeLh2Supply, runLh2Supply, nullptr},
    {SupplyMode::trailerSwap, initializeTrailerSwap, runSwapSupply, startTrailerSwapDay},
    {SupplyMode::pipeline, initializePipelineSupply, runPipelineSupply, nullptr},
    {SupplyMode::onsiteProduction, initializeOnsiteProduction, runOnsiteProduction, nullptr},
};

}  // namespace

void initializeSupplies(Station& station) {
  for (const SupplyOperations& supply : kSupplies) supply.initialize(station);
}

void startSupplyDay(Station& station) {
  for (const SupplyOperations& supply : kSupplies)
    if (supply.mode == station.parameters.supplyMode && supply.startDay != nullptr) supply.startDay(station);
}

void runSupply(Station& station) {
  for (const SupplyOperations& supply : kSupplies)
    if (supply.mode == station.parameters.supplyMode) supply.run(station);
}

void dropRefillsAndFeeds(Station& station) {
  stopBothCompressors(station);
  station.production.active = false;
  station.pipeline.active = false;
  station.lh2Pump.active = false;
}

}  // namespace h2station
