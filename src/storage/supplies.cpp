/*
 * Routes set-up, day starts and steps to the supply modes through the function pointers in their
 * descriptors, so that no code here branches on a particular mode.
 */
#include "storage/supplies.h"

#include "station/station.h"
#include "storage/compressors.h"
#include "storage/supply_list.h"

namespace h2station {

std::span<const SupplyDescriptor* const> supplies() {
  return kSupplyList;
}

const SupplyDescriptor* supplyOf(SupplyMode mode) {
  for (const SupplyDescriptor* supply : kSupplyList)
    if (supply->mode == mode) return supply;
  return nullptr;
}

void initializeSupplies(Station& station) {
  for (const SupplyDescriptor* supply : kSupplyList) supply->initialize(station);
}

void startSupplyDay(Station& station) {
  const SupplyDescriptor* supply = supplyOf(station.parameters.supplyMode);
  // supplyOf gives null for a mode without a row, and startDay may be null in a row, so both are
  // tested.
  if (supply != nullptr && supply->startDay != nullptr) supply->startDay(station);
}

void runSupply(Station& station) {
  const SupplyDescriptor* supply = supplyOf(station.parameters.supplyMode);
  if (supply != nullptr) supply->run(station);
}

void dropRefillsAndFeeds(Station& station) {
  stopBothCompressors(station);
  for (const SupplyDescriptor* supply : kSupplyList)
    if (supply->dropFeed != nullptr) supply->dropFeed(station);
}

}  // namespace h2station
