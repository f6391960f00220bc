// The storage's gain by the ledger: what crosses the storage's boundary counts, what moves inside it or
// outside it does not, and a completed swap counts what it brought less what it took away.
#include "station/ledger.h"

#include <gtest/gtest.h>

namespace h2station {
namespace {

TEST(StorageGain, CountsOnlyWhatCrossesTheStoragesBoundary) {
  StepLedger ledger;
  reserveLedger(ledger, 8, 4);
  const Place trailer{PlaceKind::gh2Trailer, 0, 1};
  const Place tanks{PlaceKind::lh2Tanks};
  postEntry(ledger, {.by = Mover::gh2Delivery, .from = trailer, .to = bankPlace(3, 1), .mass = 2.0});
  postEntry(ledger, {.by = Mover::dispenser, .from = bankPlace(1, 2), .to = vehiclePlace(1), .mass = 0.5});
  postEntry(ledger, {.by = Mover::mpCompressor, .from = bankPlace(3, 1), .to = bankPlace(2, 1), .mass = 7.0});
  postEntry(ledger, {.by = Mover::lh2Pump, .from = tanks, .to = bankPlace(1, 1), .mass = 9.0});
  EXPECT_DOUBLE_EQ(storageGain(ledger), 1.5);

  LedgerEvent swap{EventKind::swapComplete, 1};
  swap.mass = 40.0;
  swap.removedMass = 10.0;
  postEvent(ledger, swap);
  postEvent(ledger, {EventKind::swapStart, 2});
  EXPECT_DOUBLE_EQ(storageGain(ledger), 31.5);
}

}  // namespace
}  // namespace h2station
