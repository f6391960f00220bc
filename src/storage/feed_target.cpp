/*
 * Chooses the one bank a supply fills, holds it across steps and limits the flow to the room left
 * in it. The choice is kept in the station's shared feed record as a class and a bank number per
 * class, and the bank is reserved through its availability flags. runBankFeed carries out the
 * whole cycle of keep, release, choose and flow for a triggered supply; postFeed then books the
 * flow, so it has to come afterwards. The search relies on the pressure order having been rebuilt.
 */
#include "storage/feed_target.h"

#include <algorithm>

#include "station/station.h"
#include "storage/banks.h"

namespace h2station {
namespace {

constexpr double kDispensingShare = 0.9;     // of one dispenser's flow, taken in by a fed dispensing bank
constexpr double kMinimumChoiceRoom = 0.01;  // kg; a smaller room starts no pipeline or production feed

bool qualifiesForFeed(const BankClass& c, const StorageBank& bank, double pressureLimit) {
  return bank.refillAvailable == 1 && bank.pressure <= c.nominalPressure - kFullMargin &&
         bank.pressure < pressureLimit;
}

// Clearing the entries of all classes first leaves just one bank recorded as fed, which is what
// stopIfFeedTarget compares against.
void takeTarget(Station& station, int code, int bank) {
  FeedTarget& feed = station.feedTarget;
  feed.targetClass = code;
  clearFeedBanks(feed);
  feed.targetBank[code] = bank;
  reserveAsTarget(station, bankClass(station, code).banks[bank]);
}

// The bank with the largest room, HP first and lowest pressure first; a later class wins only with a
// strictly larger room, and a bank that qualifies but is not free still raises the room to beat.
void selectLargestRoom(Station& station, FeedMode mode, double pressureLimit) {
  FeedTarget& feed = station.feedTarget;
  double best = 0.0;
  feed.choiceRoom = 0.0;
  int chosenClass = 0, chosenBank = 0;
  for (int code = kHighPressure; code <= kLowPressure; ++code) {
    const BankClass& c = bankClass(station, code);
    // In the HP class every qualifying bank counts (the pipeline asks for room there too).
    const bool needsRoom = code != kHighPressure || mode == FeedMode::pipeline;
    for (int k = 1; k <= c.count; ++k) {
      const int b = c.priorityOrder[k];
      const StorageBank& bank = c.banks[b];
      if (!qualifiesForFeed(c, bank, pressureLimit)) continue;
      const double room = c.fullMass - bank.mass;
      // Suppose the lowest HP bank lacks 5 kg but is not free: the room to beat becomes 5, a free
      // MP bank lacking 4 kg is passed over, and a free LP bank lacking 6 kg wins. If the LP bank
      // lacked only 4 kg, nothing would be chosen although choiceRoom stays at 5.
      if (needsRoom && !(room > best)) continue;
      if (room > best) {
        best = room;
        feed.choiceRoom = room;
      }
      if (targetFlagsAllow(station, bank)) {
        chosenClass = code;
        chosenBank = b;
        // Later banks of this class have higher pressure and are not examined; the next class may
        // still replace this choice.
        break;
      }
    }
  }
  if (chosenClass == 0) {
    feed.targetClass = 0;
    return;
  }
  takeTarget(station, chosenClass, chosenBank);
}

// The first qualifying free bank, HP first, then MP, then LP; no room enters.
void selectInClassOrder(Station& station, double pressureLimit) {
  // Resetting the class first means that a search without a match leaves no target. choiceRoom is
  // not updated by this search.
  station.feedTarget.targetClass = 0;
  for (int code = kHighPressure; code <= kLowPressure; ++code) {
    const BankClass& c = bankClass(station, code);
    for (int k = 1; k <= c.count; ++k) {
      const int b = c.priorityOrder[k];
      const StorageBank& bank = c.banks[b];
      if (qualifiesForFeed(c, bank, pressureLimit) && targetFlagsAllow(station, bank)) {
        takeTarget(station, code, b);
        return;
      }
    }
  }
}

// The default case reads the target class from the feed record, so the target must be set before
// the room is worked out.
bool countsDispensingShare(const Station& station, FeedMode mode) {
  const bool refillWhileDispensing = station.parameters.refillWhileDispensing == 1;
  switch (mode) {
    case FeedMode::gh2Delivery:
      return refillWhileDispensing;
    case FeedMode::lh2Pump:
      return true;
    default:
      return station.feedTarget.targetClass == kHighPressure || refillWhileDispensing;
  }
}

}  // namespace

void selectFeedTarget(Station& station, FeedMode mode, double pressureLimit) {
  if (mode == FeedMode::lh2Pump)
    selectInClassOrder(station, pressureLimit);
  else
    selectLargestRoom(station, mode, pressureLimit);
}

void releaseFeedTarget(Station& station) {
  FeedTarget& feed = station.feedTarget;
  if (isBankClass(feed.targetClass)) {
    // The flag is set before the entry is cleared because the entry supplies the bank number. The
    // dispensing flag is not touched here.
    bankClass(station, feed.targetClass).banks[feed.targetBank[feed.targetClass]].refillAvailable = 1;
    feed.targetBank[feed.targetClass] = 0;
  }
  feed.targetClass = 0;
}

void runBankFeed(Station& station, bool& active, double& flow, const BankFeedSettings& settings) {
  FeedTarget& feed = station.feedTarget;
  bool choose = active == 0;
  // A supply that is switched off starts from an empty record, so a leftover target cannot be fed.
  if (active == 0) {
    feed.targetClass = 0;
    clearFeedBanks(feed);
  } else if (feed.targetClass != 0) {
    const BankClass& c = bankClass(station, feed.targetClass);
    const double pressure = c.banks[feed.targetBank[feed.targetClass]].pressure;
    // Whichever limit is lower ends the feed: with a nominal pressure of 50 MPa, a delivery
    // pressure of 45 and a margin of 0.1, the bank is released above 44.9 MPa.
    if (pressure > c.nominalPressure - kFullMargin || pressure > settings.pressureLimit - kFullMargin) {
      releaseFeedTarget(station);
      active = 0;
      choose = true;
    }
  }
  // The trigger level gates new choices only. A running feed goes on above it until its bank is
  // full, but is then not given another one.
  if (choose && station.storage.storageLevel < settings.triggerLevel) {
    selectFeedTarget(station, settings.mode, settings.pressureLimit);
    if (feed.targetClass != 0) active = 1;
  }
  // choiceRoom dates from the last search and does not shrink as the bank fills, so this turns
  // down a poor choice rather than ending a feed that is nearly done.
  if (feed.choiceRoom < kMinimumChoiceRoom) {
    active = 0;
    feed.targetClass = 0;
    clearFeedBanks(feed);
    flow = 0.0;
    return;
  }
  if (active == 1 && feed.targetClass != 0) {
    // Repeated every step because the bank flags may have been reset since the choice; while it is
    // 0, choosePair passes over this bank.
    bankClass(station, feed.targetClass).banks[feed.targetBank[feed.targetClass]].refillAvailable = 0;
    double room = feedRoom(station, settings.mode);
    if (room < 0.0) {
      room = 0.0;
      clearFeedBanks(feed);
      active = 0;
    }
    // The step's flow may at most fill the room: 0.5 kg over a 10 s step allows 0.05 kg/s, which a
    // flow limit of 0.03 would cut to 0.03.
    flow = std::min(room / station.state.timeStep, settings.flowLimit);
  }
  if (feed.targetClass == 0 || active == 0) {
    flow = 0.0;
    clearFeedBanks(feed);
  }
}

// Without a valid target nothing is posted; with one, even a zero flow makes an entry.
void postFeed(Station& station, Mover by, Place source, double flow, double enthalpy) {
  const FeedTarget& feed = station.feedTarget;
  if (!isBankClass(feed.targetClass) || feed.targetBank[feed.targetClass] <= 0) return;
  postEntry(station.ledger, {by, source, bankPlace(feed.targetClass, feed.targetBank[feed.targetClass]),
                             flow * station.state.timeStep, enthalpy});
}

// Works from the bank's current mass, not its step-start copy. The result can be negative when the
// bank holds more than fullMass, and runBankFeed takes that as the sign to end the feed.
double feedRoom(const Station& station, FeedMode mode) {
  const FeedTarget& feed = station.feedTarget;
  if (!isBankClass(feed.targetClass)) return 0.0;
  const BankClass& c = bankClass(station, feed.targetClass);
  const int bank = feed.targetBank[feed.targetClass];
  double share = 0.0;
  // Every dispenser filling from the target takes its share out of it.
  for (const DispenserState& dispenser : station.dispensers)
    if (dispenser.fillState == FillState::filling && dispenser.activeBankClass == feed.targetClass &&
        dispenser.activeBank == bank && countsDispensingShare(station, mode))
      share += kDispensingShare * dispenser.dispenserFlow;
  return c.fullMass - c.banks[bank].mass + share;
}

}  // namespace h2station
