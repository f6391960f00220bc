/*
 * Runs the two compressors that lift gas from a lower bank class into HP or MP. runRefillControl
 * keeps or renews a compressor's pair of source and target bank, then computeCompressorFlow sets
 * the flow from the step-start states and posts it to the ledger; the banks themselves change
 * later, in advanceBanks. A pair is held through the banks' flags: refillAvailable is cleared on
 * the target and dispensingAvailable on the source. The choice reads priorityOrder and stepStart,
 * so the banks must be ordered and copied first.
 */
#include "storage/compressors.h"

#include <algorithm>

#include "physics/property_lookups.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/feed_target.h"

namespace h2station {
namespace {

RefillCompressor makeCompressor(const PropertyTables& t, int targetClass, int units, double minimumSuction,
                                double maximumDischarge, double unitCapacity, double ratedPressure,
                                double ratedTemperature) {
  RefillCompressor c;
  c.targetClass = targetClass;
  c.units = units;
  c.minimumSuctionPressure = minimumSuction;
  c.maximumDischargePressure = maximumDischarge;
  c.unitCapacity = unitCapacity;
  c.ratedSuctionPressure = ratedPressure;
  c.ratedSuctionTemperature = ratedTemperature;
  c.massCapacity = units * unitCapacity;
  // The swept volume is fixed by the rated suction state, so thin gas lowers the mass flow. Two
  // units of 0.01 kg/s rated at 10 kg/m³ give 0.002 m³/s: a source at 5 kg/m³ yields 0.01 kg/s,
  // and one at 20 kg/m³ is held to the 0.02 kg/s mass capacity.
  c.volumetricCapacity = c.massCapacity / densityAt(t, ratedPressure, ratedTemperature);
  return c;
}

// Continuation check of a running pair: drops it when the target is full or the source too low.
void checkRunningPair(Station& station, RefillCompressor& compressor) {
  // Expects an active pair, since both bank numbers are used as indices unchecked.
  BankClass& target = bankClass(station, compressor.targetClass);
  BankClass& source = bankClass(station, sourceClassOf(station, compressor));
  StorageBank& targetBank = target.banks[compressor.targetBank];
  // With a nominal pressure of 50 MPa and the 0.1 MPa margin, the target counts as full from 49.9
  // MPa, or earlier if the compressor's discharge limit is lower.
  if (targetBank.pressure >= target.nominalPressure - kFullMargin ||
      targetBank.pressure >= compressor.maximumDischargePressure)
    compressor.stopRequested = true;
  // chooseSource demands a pressure strictly above the same limit, so a source dropped here is not
  // picked again from the same snapshot.
  if (source.banks[compressor.sourceBank].stepStart.pressure <= compressor.minimumSuctionPressure)
    compressor.stopRequested = true;
  // The flags are handed back at once, so that the choice that follows in the same control call
  // can use these banks again.
  if (compressor.stopRequested) {
    // A bank the supply feeds keeps its reservation; with trailer groups there is no such bank.
    const bool fedBySupply = station.feedTarget.targetBank[compressor.targetClass] == compressor.targetBank;
    if (station.form.trailerGroups || !fedBySupply) targetBank.refillAvailable = 1;
    compressor.targetBank = 0;
    source.banks[compressor.sourceBank].dispensingAvailable = 1;
  }
  // The release above may have set a flag of a bank that a swap has taken away, so those banks are
  // blocked once more.
  blockSwappedBanks(station);
}

// Walks the order from its low end, so the emptiest bank by pressure that passes all tests becomes
// the target. Just that one target is tried: if it finds no source, the compressor stays idle.
void choosePair(Station& station, RefillCompressor& compressor) {
  compressor.active = false;
  compressor.targetBank = 0;
  compressor.sourceBank = 0;
  BankClass& target = bankClass(station, compressor.targetClass);
  for (int k = 1; k <= target.count; ++k) {
    const int b = target.priorityOrder[k];
    StorageBank& bank = target.banks[b];
    if (bank.pressure <= target.nominalPressure - kFullMargin &&
        bank.pressure < compressor.maximumDischargePressure && bank.refillAvailable == 1 &&
        targetFlagsAllow(station, bank)) {
      reserveAsTarget(station, bank);
      compressor.targetBank = b;
      break;
    }
  }
  // With no target, chooseSource is not called and so no source bank gets reserved for nothing.
  if (compressor.targetBank == 0 || chooseSource(station, compressor)) return;
  // No source: the two compressors hand the target back differently.
  StorageBank& taken = target.banks[compressor.targetBank];
  // An HP target may dispense again but stays closed to refilling. An MP target may be refilled
  // again, but stays closed to dispensing where the station does not refill while dispensing.
  if (compressor.targetClass == kHighPressure)
    taken.dispensingAvailable = 1;
  else
    taken.refillAvailable = 1;
  compressor.targetBank = 0;
}

}  // namespace

void postCompressorFlow(Station& station, const RefillCompressor& compressor, Place to,
                        double dischargePressure, double dischargeTemperature) {
  // An idle compressor leaves no entry. One end is enough to post, and a pair whose flow is 0
  // still posts an entry of 0 kg.
  if (compressor.sourceBank <= 0 && to.kind == PlaceKind::none) return;
  const Mover by = compressor.targetClass == kHighPressure ? Mover::hpCompressor : Mover::mpCompressor;
  // The ledger holds mass, not flow: 0.02 kg/s over a 10 s step is 0.2 kg. The flow and enthalpy
  // must therefore be set before this call.
  LedgerEntry entry{by, {}, to, compressor.massFlow * station.state.timeStep, compressor.dischargeEnthalpy};
  if (compressor.sourceBank > 0) {
    const int sourceClass = sourceClassOf(station, compressor);
    const BankSnapshot& suction = bankClass(station, sourceClass).banks[compressor.sourceBank].stepStart;
    entry.from = bankPlace(sourceClass, compressor.sourceBank);
    entry.suctionPressure = suction.pressure;
    entry.suctionTemperature = suction.temperature;
  }
  entry.dischargePressure = dischargePressure;
  entry.dischargeTemperature = dischargeTemperature;
  postEntry(station.ledger, entry);
}

bool chooseSource(Station& station, RefillCompressor& compressor) {
  BankClass& source = bankClass(station, sourceClassOf(station, compressor));
  // Runs from the high end of the order, as denser suction gas gives more flow. Of equal pressures
  // the lower bank number is met first.
  for (int k = source.count; k >= 1; --k) {
    const int s = source.priorityOrder[k];
    StorageBank& bank = source.banks[s];
    if (bank.dispensingAvailable == 1 && bank.stepStart.pressure > compressor.minimumSuctionPressure) {
      compressor.active = true;
      // Keeps the other compressor from choosing the same source, as it tests this flag too.
      bank.dispensingAvailable = 0;
      compressor.sourceBank = s;
      return true;
    }
  }
  return false;
}

// Both records are replaced whole, so a pair, flow or stop request from before is forgotten. The
// property tables must be in place, as the rated density is looked up here.
void initializeCompressors(Station& station) {
  const StationParameters& p = station.parameters;
  station.hpCompressor =
      makeCompressor(tables(station), kHighPressure, p.hpCompressorUnits, p.hpCompressorMinSuction,
                     p.hpCompressorMaxDischarge, p.hpCompressorUnitCapacity,
                     p.hpCompressorRatedSuctionPressure, p.hpCompressorRatedSuctionTemperature);
  station.mpCompressor =
      makeCompressor(tables(station), kMediumPressure, p.mpCompressorUnits, p.mpCompressorMinSuction,
                     p.mpCompressorMaxDischarge, p.mpCompressorUnitCapacity,
                     p.mpCompressorRatedSuctionPressure, p.mpCompressorRatedSuctionTemperature);
}

int sourceClassOf(const Station& station, const RefillCompressor& compressor) {
  // HP draws from MP when that class has banks and otherwise straight from LP; MP draws from LP.
  // sourceBank is a number within this class, so the MP bank count must not change while a pair
  // runs.
  if (compressor.targetClass == kHighPressure && bankClass(station, kMediumPressure).count > 0)
    return kMediumPressure;
  return kLowPressure;
}

void stopBothCompressors(Station& station) {
  stopCompressor(station.hpCompressor);
  stopCompressor(station.mpCompressor);
}

void stopIfFeedTarget(Station& station, RefillCompressor& compressor) {
  // Two zeros match as well: a compressor without a target is also stopped when the feed has no
  // bank in that class.
  if (compressor.targetBank == station.feedTarget.targetBank[compressor.targetClass])
    stopCompressor(compressor);
}

void runRefillControl(Station& station, RefillCompressor& compressor) {
  // The check can itself raise stopRequested, and the next line then chooses a new pair in the
  // same call. Swapping the two lines would put that off to the next call.
  if (compressor.active && !compressor.stopRequested) checkRunningPair(station, compressor);
  if (compressor.stopRequested || !compressor.active) choosePair(station, compressor);
}

namespace {

Place targetOf(const RefillCompressor& compressor) {
  return compressor.targetBank > 0 ? bankPlace(compressor.targetClass, compressor.targetBank) : Place{};
}

void decideCompressorFlow(Station& station, RefillCompressor& compressor) {
  // Clears the values of the last step, which would otherwise be posted again.
  if (!compressor.active) {
    compressor.massFlow = 0.0;
    compressor.dischargeEnthalpy = 0.0;
    return;
  }
  const BankClass& target = bankClass(station, compressor.targetClass);
  const StorageBank& source =
      bankClass(station, sourceClassOf(station, compressor)).banks[compressor.sourceBank];
  const StorageBank& targetBank = target.banks[compressor.targetBank];
  double flow = std::min(source.stepStart.density * compressor.volumetricCapacity, compressor.massCapacity);
  const double room = target.fullMass - targetBank.stepStart.mass;
  if (flow > room) flow = room;
  // A target holding more than a full bank (colder than ambient) has no room: nothing moves back.
  compressor.massFlow = std::max(flow, 0.0);
  // sumBankFlows multiplies this by the mass moved, which makes it the energy the target receives.
  compressor.dischargeEnthalpy =
      enthalpyAt(tables(station), targetBank.stepStart.pressure, station.state.ambientTemperature);
}

}  // namespace

void computeCompressorFlow(Station& station, RefillCompressor& compressor) {
  // Must come first, because the posted entry reads the mass flow and enthalpy set here.
  decideCompressorFlow(station, compressor);
  // The gas enters the target at the target's pressure, cooled to the ambient temperature.
  const double dischargePressure =
      compressor.targetBank > 0
          ? bankClass(station, compressor.targetClass).banks[compressor.targetBank].stepStart.pressure
          : 0.0;
  postCompressorFlow(station, compressor, targetOf(compressor), dischargePressure,
                     station.state.ambientTemperature);
}

}  // namespace h2station
