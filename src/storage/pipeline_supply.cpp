/*
 * Draws hydrogen from a pipeline into the banks, with the shared bank feed choosing the target and
 * setting the flow. That call must come first in a step, since the supplied total and the ledger
 * entry both use its flow.
 */
#include "storage/pipeline_supply.h"

#include "physics/property_lookups.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/feed_target.h"

namespace h2station {

void initializePipelineSupply(Station& station) {
  station.pipeline = PipelineSupply{};
  // Needs the property tables; later steps reuse this value instead of looking it up again.
  station.pipeline.inletEnthalpy =
      enthalpyAt(tables(station), station.parameters.pipelinePressure, kSupplyGasTemperature);
}

void runPipelineSupply(Station& station) {
  const StationParameters& p = station.parameters;
  // The settings are positional: mode, pressure limit, flow limit, trigger level. Swapped numbers
  // would still compile. The cast is there because braces reject an implicit conversion from an
  // integer variable to double.
  runBankFeed(station, station.pipeline.active, station.pipeline.flow,
              BankFeedSettings{FeedMode::pipeline, p.pipelinePressure, p.pipelineMaxFlow,
                               static_cast<double>(p.pipelineTriggerLevel)});
  station.pipeline.suppliedTotal += station.pipeline.flow * station.state.timeStep;
  postFeed(station, Mover::pipeline, {PlaceKind::pipeline}, station.pipeline.flow,
           station.pipeline.inletEnthalpy);
}

namespace {

void stopPipelineFeed(Station& station) {
  station.pipeline.active = false;
}

double pipelineSupplyTotal(const Station& station) {
  return station.pipeline.suppliedTotal;
}

}  // namespace

const SupplyDescriptor kPipelineSupply = {
    .mode = SupplyMode::pipeline,
    .initialize = initializePipelineSupply,
    .run = runPipelineSupply,
    .dropFeed = stopPipelineFeed,
    .total = pipelineSupplyTotal,
    .hydrogenBought = true,
    .progressLabel = "Amount of H2 supplied in pipeline",
    .seriesTitle = "Amount supplied in pipeline",
    .seriesDecimals = 3,
    .seriesColumn = "pipeline_supplied_kg",
    .name = "pipeline",
    .summaryPrefix = "pipeline_",
};

}  // namespace h2station
