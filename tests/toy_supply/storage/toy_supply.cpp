/*
 * Fills in a supply descriptor whose initialize and run hooks leave the station untouched and
 * whose total comes from the station clock alone, so 1800 s reads as 0.5 kg.
 */
#include "storage/toy_supply.h"

#include "base/units.h"
#include "station/station.h"

namespace h2station {
namespace {

void leaveAlone(Station&) {}

double toyTotal(const Station& station) {
  return station.state.clock / kSecondsPerHour;  // 1 kg an hour since the run began
}

}  // namespace

const SupplyDescriptor kToySupply = {
    .mode = kToySupplyMode,
    .initialize = leaveAlone,
    .run = leaveAlone,
    .total = toyTotal,
    .progressLabel = "Amount of H2 from the toy",
    .seriesTitle = "Toy amount",
    .seriesColumn = "toy_kg",
    .name = "toy",
    .summaryPrefix = "toy_",
};

}  // namespace h2station
