/*
 * Keeps the state of the storage banks through a run, from full at set-up to the end of each step.
 * A step reads the banks through two fixed views: the order by pressure and the stepStart copy.
 * Control code then marks banks as taken through the two availability flags, and movers post what
 * they move to the ledger instead of changing a bank. advanceBanks turns those entries into new
 * masses and thermal states, so the snapshot must be taken before it. Gas states sit in the bank
 * records, while wall temperatures sit in station.bankBatch, joined by bankTank.
 */
#include "storage/banks.h"

#include <algorithm>

#include "physics/heat_transfer.h"
#include "physics/property_lookups.h"
#include "station/station.h"

namespace h2station {
namespace {

constexpr double kOrderingBound = 1e9;  // Pa; a bank above it is never placed by the ordering

// classSource fills this by position, so the member order must match its return lists.
struct ClassSource {
  int count;
  double volume, minimumPressure, nominalPressure;
  int dispensingEnabled;
};

// A class as its parameters give it; the banks are sized here, at their volume times the volume scale.
// The booster form has no HP storage; without trailer groups its empty HP class is named at a fixed
// pressure and volume.
ClassSource classSource(const StationParameters& p, DayForm form, int code) {
  // The scale acts on the volume only: a scale of 2 doubles the mass a full bank holds, while bank
  // count and pressures stay as given.
  const double scale = p.bankVolumeScale;
  switch (code) {
    case kHighPressure:
      // Tested before the plain booster case, which would otherwise also catch the form with
      // trailer groups and give it the fixed volume and pressure.
      if (form.booster && form.trailerGroups)
        return {0, p.hpBankVolume * scale, p.hpMinDispensingPressure, p.hpBankPressure, p.hpDispensing};
      if (form.booster)
        return {0, kBoosterHpBankVolume * scale, p.hpMinDispensingPressure, kBoosterHpBankPressure,
                p.hpDispensing};
      return {p.hpBankCount, p.hpBankVolume * scale, p.hpMinDispensingPressure, p.hpBankPressure,
              p.hpDispensing};
    case kMediumPressure:
      return {p.mpBankCount, p.mpBankVolume * scale, p.mpMinDispensingPressure, p.mpBankPressure,
              p.mpDispensing};
    default:
      return {p.lpBankCount, p.lpBankVolume * scale, p.lpMinDispensingPressure, p.lpBankPressure,
              p.lpDispensing};
  }
}

// Needs the class's volume, nominal pressure and firstTank, a sized bank batch and the current
// ambient temperature. It leaves stepStart alone, so a caller in mid-step must renew that copy
// itself.
void setFullBank(Station& station, BankClass& bankClass, int bankNumber) {
  StorageBank& bank = bankClass.banks[bankNumber];
  const double ambient = station.state.ambientTemperature;
  bank.pressure = bankClass.nominalPressure;
  bank.temperature = ambient;
  bank.density = densityAt(tables(station), bank.pressure, bank.temperature);
  bank.mass = bank.density * bankClass.volume;
  bank.internalEnergy = internalEnergyAt(tables(station), bank.pressure, bank.temperature);
  WallTemperatures wall;
  wall.fill(ambient);
  // The wall is not part of StorageBank. Without this a bank brought in by a swap would inherit
  // the wall temperatures of the one it replaces.
  setWall(station.bankBatch, bankTank(bankClass, bankNumber), wall);
  // Equal densities mean that the next thermal step sees only the change made by that step's
  // flows, not the jump from the bank that stood here before.
  bank.previousDensity = bank.density;
  bank.dispensingAvailable = 1;
  bank.refillAvailable = 1;
}

// The bank a place names, or null.
StorageBank* bankOfPlace(Station& station, const Place& place) {
  if (place.kind != PlaceKind::bank || !isBankClass(place.classCode)) return nullptr;
  BankClass& c = bankClass(station, place.classCode);
  return place.number >= 1 && place.number <= c.count ? &c.banks[place.number] : nullptr;
}

// Every bank's flows of the step: the sum of the ledger's entries from and to it.
void sumBankFlows(Station& station) {
  // The sums are cleared first because they still hold the last step's flows. An entry from one
  // bank to another counts at both ends; an end that is not a bank is skipped. Energy is summed
  // for inflows only, since advanceBanks prices the outflow at the bank's own enthalpy.
  for (BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      StorageBank& bank = c.banks[i];
      bank.inflowMass = 0.0;
      bank.inflowEnergy = 0.0;
      bank.outflowMass = 0.0;
    }
  }
  for (const LedgerEntry& entry : station.ledger.entries) {
    if (StorageBank* from = bankOfPlace(station, entry.from)) from->outflowMass += entry.mass;
    if (StorageBank* to = bankOfPlace(station, entry.to)) {
      to->inflowMass += entry.mass;
      to->inflowEnergy += entry.mass * entry.enthalpy;
    }
  }
}

// Both flags 0 for the banks of the connected trailer.
void blockActiveGroup(Station& station) {
  // setGroupFlags indexes the classes with swapClass unchecked, so a station without a trailer
  // class must turn back here.
  if (!hasSwapClass(station)) return;
  setGroupFlags(station, station.trailerSwap.activeGroup, 0);
}

}  // namespace

// Works in two passes because setFullBank writes wall temperatures into the batch, which can be
// sized only when the banks of all classes are counted. With 2 HP, 3 MP and 4 LP banks, firstTank
// becomes 0, 2 and 5 and the batch holds 9 tanks.
void initializeBanks(Station& station) {
  station.storage = StorageTotals{};
  int tanks = 0;  // the banks of the classes before, in the bank batch
  for (int code = kHighPressure; code <= kLowPressure; ++code) {
    BankClass& c = bankClass(station, code);
    const ClassSource source = classSource(station.parameters, station.form, code);
    c.code = code;
    c.count = std::max(source.count, 0);  // a negative count means no banks
    c.firstTank = tanks;
    tanks += c.count;
    c.volume = source.volume;
    c.minimumPressure = source.minimumPressure;
    c.nominalPressure = source.nominalPressure;
    c.dispensingEnabled = source.dispensingEnabled;
    c.fullMass = 0.0;
    const std::size_t entries = static_cast<std::size_t>(c.count) + 1;  // the no-bank entry 0 and the banks
    c.banks.assign(entries, StorageBank{});
    c.banks[0].pressure = kNoBankPressure;
    c.priorityOrder.assign(entries, 0);
    c.sortedPressure.assign(entries, 0.0);
    c.exchangeSet.assign(entries, 0);
  }
  reserveTankThermalBatch(station.bankBatch, tanks, station.bankWall.nodes);
  for (BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      setFullBank(station, c, i);
      // The full mass belongs to the ambient temperature at set-up. replaceWithFullBank does not
      // renew it, so a bank swapped in at another temperature can hold more or less than this.
      c.fullMass = c.banks[i].density * c.volume;
      station.storage.initialStoredMass += c.banks[i].mass;
    }
  }
  station.storage.storedMass = station.storage.initialStoredMass;
  station.storage.storageLevel = 100.0;
}

void orderBanksByPressure(BankClass& c) {
  // Ascending pressure, of equal pressures the higher bank number first: a total order, so the sort
  // needs no extra room and gives one result. A bank above the ordering bound, or whose pressure is
  // not a number, is not placed; the entries after the placed banks name no bank, at the bound.
  int placed = 0;
  for (int i = 1; i <= c.count; ++i)
    if (c.banks[i].pressure <= kOrderingBound) c.priorityOrder[++placed] = i;
  const auto first = c.priorityOrder.begin() + 1;
  // Banks 1, 2 and 3 at 30, 20 and 30 MPa give the order 2, 3, 1. Leaving out NaN pressures
  // beforehand also keeps this comparison a valid ordering for std::sort.
  std::sort(first, first + placed, [&c](int a, int b) {
    const double pa = c.banks[a].pressure;
    const double pb = c.banks[b].pressure;
    return pa < pb || (pa == pb && a > b);
  });
  c.sortedPressure[0] = 0.0;
  for (int k = 1; k <= placed; ++k) c.sortedPressure[k] = c.banks[c.priorityOrder[k]].pressure;
  for (int k = placed + 1; k <= c.count; ++k) {
    c.priorityOrder[k] = 0;
    c.sortedPressure[k] = kOrderingBound;
  }
}

void takeStepStartSnapshot(Station& station) {
  const bool groups = station.form.trailerGroups;
  const TrailerSwap& swap = station.trailerSwap;
  // Without trailer groups the range 0 to -1 matches no bank, so the group pressures keep their
  // starting values.
  const int first = groups ? swap.groupFirstBank[swap.activeGroup] : 0;
  const int last = groups ? swap.groupLastBank[swap.activeGroup] : -1;
  double stored = 0.0;
  for (BankClass& c : station.classes) {
    // The minimum starts at nominal pressure and the maximum at 0, so the group's banks narrow
    // them down. Banks at 12, 15 and 9 MPa in a 20 MPa class give 9 and 15.
    c.groupMinimumPressure = c.nominalPressure;
    c.groupMaximumPressure = 0.0;
    for (int i = 1; i <= c.count; ++i) {
      StorageBank& bank = c.banks[i];
      bank.stepStart = snapshotOf(bank);
      stored += bank.stepStart.mass;
      if (i >= first && i <= last) {
        c.groupMinimumPressure = std::min(c.groupMinimumPressure, bank.pressure);
        c.groupMaximumPressure = std::max(c.groupMaximumPressure, bank.pressure);
      }
    }
  }
  station.storage.storedMass = stored;
  // The level is relative to the mass at set-up: 450 kg left of 600 kg is 75 %.
  station.storage.storageLevel = stored / station.storage.initialStoredMass * 100.0;
}

// A rule of 1 admits any bank and 0 only one free to dispense; with any other value no bank is
// admitted.
bool targetFlagsAllow(const Station& station, const StorageBank& bank) {
  const int rule = station.parameters.refillWhileDispensing;
  return rule == 1 || (rule == 0 && bank.dispensingAvailable == 1);
}

void reserveAsTarget(const Station& station, StorageBank& bank) {
  bank.refillAvailable = 0;
  if (station.parameters.refillWhileDispensing == 0) bank.dispensingAvailable = 0;
}

// The last value is the specific enthalpy, p/ρ + u: 40 MPa at 25 kg/m³ adds 1.6 MJ/kg to the
// internal energy. advanceBanks charges it to the gas leaving the bank.
BankSnapshot snapshotOf(const StorageBank& bank) {
  return {bank.pressure, bank.temperature,    bank.density,
          bank.mass,     bank.internalEnergy, bank.pressure / bank.density + bank.internalEnergy};
}

void setAllBankFlags(Station& station, int value) {
  for (BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      c.banks[i].dispensingAvailable = value;
      c.banks[i].refillAvailable = value;
    }
  }
}

// Only clears flags, so it has to run after whatever sets them to 1. exchangeSet has one entry per
// bank besides entry 0, so bankCount must not exceed the class's bank count.
void blockExchangedBanks(Station& station) {
  const TrailerSwap& swap = station.trailerSwap;
  if (!swapInProgress(swap) || !isBankClass(swap.swapClass)) return;
  BankClass& c = bankClass(station, swap.swapClass);
  for (int j = 1; j <= swap.bankCount; ++j) {
    StorageBank& bank = c.banks[c.exchangeSet[j]];
    bank.dispensingAvailable = 0;
    bank.refillAvailable = 0;
  }
}

bool hasSwapClass(const Station& station) {
  const int swapClass = station.trailerSwap.swapClass;
  // The code is checked first because bankClass would index outside the array for a code such as
  // 0.
  return isBankClass(swapClass) && bankClass(station, swapClass).count > 0;
}

void setGroupFlags(Station& station, int group, int value) {
  const TrailerSwap& swap = station.trailerSwap;
  BankClass& c = bankClass(station, swap.swapClass);
  // The range is clipped to the banks that exist, so a group left at 0 to 0 changes nothing. The
  // caller must have made sure that swapClass is a bank class.
  for (int b = swap.groupFirstBank[group]; b <= swap.groupLastBank[group] && b <= c.count; ++b) {
    if (b < 1) continue;
    c.banks[b].dispensingAvailable = value;
    c.banks[b].refillAvailable = value;
  }
}

void resetBankFlagsByGroup(Station& station, bool blockDuringSwap) {
  const TrailerSwap& swap = station.trailerSwap;
  const int first = swap.groupFirstBank[swap.activeGroup];
  const int last = swap.groupLastBank[swap.activeGroup];
  for (BankClass& c : station.classes) {
    const bool trailerClass = c.code == swap.swapClass;
    for (int b = 1; b <= c.count; ++b) {
      // With trailers of 4 banks and group 2 active, banks 5 to 8 of the swap class get 1 and its
      // others 0. If swapClass names no class, no class matches and every bank gets 1.
      const int value = !trailerClass || (first <= b && b <= last) ? 1 : 0;
      c.banks[b].dispensingAvailable = value;
      c.banks[b].refillAvailable = value;
    }
  }
  if (blockDuringSwap && swapInProgress(swap)) blockActiveGroup(station);
}

void blockSwappedBanks(Station& station) {
  // blockExchangedBanks checks for a running swap itself; blockActiveGroup does not, hence the
  // test in the second branch.
  if (!station.form.trailerGroups)
    blockExchangedBanks(station);
  else if (swapInProgress(station.trailerSwap))
    blockActiveGroup(station);
}

void resetBankFlags(Station& station) {
  setAllBankFlags(station, 1);
  blockExchangedBanks(station);
}

double replaceWithFullBank(Station& station, BankClass& c, int bankNumber) {
  StorageBank& bank = c.banks[bankNumber];
  // Added before setFullBank overwrites the mass of the bank being taken away.
  station.trailerSwap.removedTotal += bank.mass;
  setFullBank(station, c, bankNumber);
  // advanceBanks starts its balance from stepStart; with the old copy the replaced bank's mass
  // would come back at the end of the step.
  bank.stepStart = snapshotOf(bank);
  return bank.mass;
}

void advanceBanks(Station& station) {
  // The mass balance of every bank, then the thermal steps of all banks together, then their results.
  // Each bank's thermal step depends only on its own state and flows.
  const double ambient = station.state.ambientTemperature;
  TankThermalBatch& batch = station.bankBatch;
  sumBankFlows(station);
  for (BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      StorageBank& bank = c.banks[i];
      // Balanced from the step-start mass, not from bank.mass: 20 kg with 0.3 kg in and 0.5 kg out
      // gives 19.8 kg. The station's storedMass follows only at the next snapshot.
      bank.mass = bank.stepStart.mass + bank.inflowMass - bank.outflowMass;
      bank.density = bank.mass / c.volume;
      const int tank = bankTank(c, i);
      const double h = bankHeatTransferCoefficient(builtin(station), bank.pressure, bank.temperature,
                                                   bank.previousDensity, wallNode(batch, tank, 0));
      // Filled by position. The fifth value is the net energy carried by the flows: inflows bring
      // the enthalpy of their ledger entries, and outflow takes the bank's step-start enthalpy.
      batch.inputs[tank] = {bank.density,
                            bank.previousDensity,
                            bank.temperature,
                            bank.internalEnergy,
                            bank.inflowEnergy - bank.outflowMass * bank.stepStart.enthalpy,
                            h,
                            kBankInnerArea,
                            c.volume,
                            ambient};
    }
  }
  advanceTankThermalStates(tables(station), station.bankWall, batch);
  for (BankClass& c : station.classes) {
    for (int i = 1; i <= c.count; ++i) {
      StorageBank& bank = c.banks[i];
      const TankThermalResult& result = batch.results[bankTank(c, i)];
      // Moved on only now: set before the inputs were filled, it would hide this step's density
      // change from the thermal step.
      bank.previousDensity = bank.density;
      bank.temperature = result.temperature;
      bank.pressure = result.pressure;
      bank.internalEnergy = result.internalEnergy;
    }
  }
}

}  // namespace h2station
