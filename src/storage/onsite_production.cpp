/*
 * Feeds hydrogen made at the station into the banks through the bank feed it shares with the
 * pipeline. Each step, that feed sets the switch and the flow, and only then are the total and the
 * ledger entry derived from the flow. The outlet enthalpy is computed once at initialization, as
 * its pressure and temperature stay fixed.
 */
#include "storage/onsite_production.h"

#include "physics/property_lookups.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/feed_target.h"

namespace h2station {

void initializeOnsiteProduction(Station& station) {
  station.production = OnsiteProduction{};
  // Must follow the reset above, which would otherwise wipe the rate that serves as the flow limit
  // each step.
  station.production.rate = station.parameters.productionRate;
  station.production.outletEnthalpy =
      enthalpyAt(tables(station), station.parameters.productionPressure, kSupplyGasTemperature);
}

void runOnsiteProduction(Station& station) {
  const StationParameters& p = station.parameters;
  OnsiteProduction& production = station.production;
  runBankFeed(station, production.active, production.flow,
              BankFeedSettings{FeedMode::production, p.productionPressure, production.rate,
                               p.productionTriggerLevel});
  production.producedTotal += production.flow * station.state.timeStep;
  postFeed(station, Mover::production, {PlaceKind::production}, production.flow, production.outletEnthalpy);
}

namespace {

void stopProductionFeed(Station& station) {
  // Only the switch is cleared; the amount produced so far stays in the total.
  station.production.active = false;
}

double onsiteProductionSupplyTotal(const Station& station) {
  return station.production.producedTotal;
}

}  // namespace

const SupplyDescriptor kOnsiteProductionSupply = {
    .mode = SupplyMode::onsiteProduction,
    .initialize = initializeOnsiteProduction,
    .run = runOnsiteProduction,
    .dropFeed = stopProductionFeed,
    .total = onsiteProductionSupplyTotal,
    .hydrogenBought = false,
    .progressLabel = "Amount of H2 produced",
    .seriesTitle = "Produced amount",
    .seriesColumn = "produced_kg",
    .name = "produced on site",
    .summaryPrefix = "produced_",
};

}  // namespace h2station
