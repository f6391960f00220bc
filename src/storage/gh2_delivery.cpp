/*
 * Runs the visits of compressed-gas trailers: a low storage level starts a visit, the trailer
 * fills one bank at a time, and the visit ends after a fixed duration, however much gas is left.
 * The step routine settles the bank target shared with the other supplies, derives the flow from
 * the trailer's remaining mass, then posts mass and enthalpy to the ledger. Initialization must
 * come first, because it sizes the per-trailer records and derives the flow factor.
 */
#include "storage/gh2_delivery.h"

#include <algorithm>

#include "physics/property_lookups.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/feed_target.h"

namespace h2station {
namespace {

constexpr double kReferenceTrailerDensity = 70.0;  // kg/m³, scales the flow with the mass left
constexpr double kPauseAfterVisit = 600.0;         // s before the next trailer may be called

// Feeds the current target from trailer d; returns false when there is nothing to feed this step.
bool feedFromTrailer(Station& station, int d) {
  Gh2Delivery& g = station.gh2Delivery;
  FeedTarget& feed = station.feedTarget;
  const StationParameters& p = station.parameters;
  // Needed for a target kept from an earlier step, which reaches this point without the caller's
  // check of the trailer's load.
  if (g.delivered[d] >= p.gh2TrailerMass) return false;
  g.flow = g.trailerDensity[d] * g.flowPerDensity;
  bankClass(station, feed.targetClass).banks[feed.targetBank[feed.targetClass]].refillAvailable = 0;
  const double room = feedRoom(station, FeedMode::gh2Delivery);
  // Caps the flow so one step cannot overfill the bank: 2 kg of room in a 1 s step turns 3 kg/s
  // into 2 kg/s. Negative room would make the flow negative, so the next branch zeroes it and
  // drops the target.
  if (room < g.flow * station.state.timeStep) g.flow = room / station.state.timeStep;
  if (room < 0.0) {
    g.flow = 0.0;
    feed.targetClass = 0;
    clearFeedBanks(feed);
  }
  g.trailerMass[d] -= g.flow * station.state.timeStep;
  // The new density sets the next step's flow, so the flow fades as the trailer empties.
  g.trailerDensity[d] = g.trailerMass[d] / g.trailerVolume;
  return true;
}

// The step's entry from the connected trailer into the bank it feeds, which takes the gas at its own
// pressure and the ambient temperature; the trailer's and the day's delivered masses count it.
void postDelivery(Station& station) {
  Gh2Delivery& g = station.gh2Delivery;
  const FeedTarget& feed = station.feedTarget;
  if (!isBankClass(feed.targetClass) || feed.targetBank[feed.targetClass] <= 0) return;
  const BankSnapshot& start =
      bankClass(station, feed.targetClass).banks[feed.targetBank[feed.targetClass]].stepStart;
  // Specific enthalpy as p/ρ + u: a bank at 40 MPa and 25 kg/m³ contributes 1.6 MJ/kg of flow
  // work.
  const double enthalpy = start.pressure / start.density +
                          internalEnergyAt(tables(station), start.pressure, station.state.ambientTemperature);
  postFeed(station, Mover::gh2Delivery, {PlaceKind::gh2Trailer, 0, g.count}, g.flow, enthalpy);
  const double mass = g.flow * station.state.timeStep;
  const int trailer = trailerSlot(g, g.count);
  if (trailer >= 1 && trailer < static_cast<int>(g.delivered.size())) g.delivered[trailer] += mass;
  g.deliveredTotal += mass;
}

// A trailer as it arrives: full, at the reference density, nothing delivered yet.
void fillTrailer(Station& station, int trailer) {
  Gh2Delivery& g = station.gh2Delivery;
  if (trailer < 1 || trailer >= static_cast<int>(g.delivered.size())) return;
  g.trailerMass[trailer] = station.parameters.gh2TrailerMass;
  g.trailerDensity[trailer] = kReferenceTrailerDensity;
  g.delivered[trailer] = 0.0;
}

}  // namespace

void initializeGh2Delivery(Station& station) {
  const StationParameters& p = station.parameters;
  Gh2Delivery& g = station.gh2Delivery;
  g = Gh2Delivery{};
  const int trailers = std::max(p.gh2MaxDeliveries, 0);
  g.trailerMass.assign(trailers + 1, 0.0);
  g.trailerDensity.assign(trailers + 1, 0.0);
  g.delivered.assign(trailers + 1, 0.0);
  // The vectors must already have their size, since fillTrailer silently skips a slot outside
  // them. Slot 0 stays unused.
  for (int d = 1; d <= trailers; ++d) fillTrailer(station, d);
  g.trailerVolume = p.gh2TrailerMass / kReferenceTrailerDensity;
  // The reference density cancels out of the flow, which is the transfer rate times the fraction
  // of mass left: a 350 kg trailer has 5 m³, so at 175 kg its density is 35 and it flows at half
  // the rate.
  g.flowPerDensity = p.gh2TransferRate / kReferenceTrailerDensity;
}

void startGh2DeliveryDay(Station& station) {
  // The running count is not reset, because it also numbers the deliveries in events and ledger
  // entries.
  station.gh2Delivery.countAtDayStart = station.gh2Delivery.count;
}

void runGh2Delivery(Station& station) {
  Gh2Delivery& g = station.gh2Delivery;
  FeedTarget& feed = station.feedTarget;
  const StationParameters& p = station.parameters;
  const double t = station.state.clock;
  if (!g.inProgress) {
    feed.targetClass = 0;
    clearFeedBanks(feed);
  }
  // With a limit of 2 and a count of 3 at the day's start, deliveries 4 and 5 may start, but a
  // sixth must wait for the next day.
  if (station.storage.storageLevel < p.gh2DeliveryTriggerLevel && !g.inProgress && t > g.nextAllowedTime &&
      g.count - g.countAtDayStart < p.gh2MaxDeliveries) {
    ++g.count;
    g.startTime = t;
    g.inProgress = true;
    // A later day's delivery comes in a trailer of the first day's again: full.
    if (trailerSlot(g, g.count) != g.count) fillTrailer(station, trailerSlot(g, g.count));
    postEvent(station.ledger, {EventKind::gh2DeliveryStart, g.count});
  }
  if (!g.inProgress) {
    g.flow = 0.0;
    clearFeedBanks(feed);
    return;
  }
  const int d = trailerSlot(g, g.count);
  // Releasing a full bank before the choice below lets the trailer move on to another bank within
  // the same step.
  if (feed.targetClass != 0 &&
      isFull(bankClass(station, feed.targetClass), feed.targetBank[feed.targetClass])) {
    releaseFeedTarget(station);
  }
  bool fed = false;
  if (feed.targetClass != 0 || g.delivered[d] < p.gh2TrailerMass) {
    if (feed.targetClass == 0) selectFeedTarget(station, FeedMode::gh2Delivery, p.gh2MaxFillPressure);
    if (feed.targetClass != 0) fed = feedFromTrailer(station, d);
  }
  // Clearing the bank numbers also makes postDelivery return early, even if a target class is
  // still set.
  if (!fed) {
    g.flow = 0.0;
    clearFeedBanks(feed);
  }
  if (t - g.startTime >= p.gh2DeliveryDuration) {
    g.flow = 0.0;
    clearFeedBanks(feed);
    feed.targetClass = 0;
    g.inProgress = false;
    g.startTime = 0.0;
    // A visit that ends at 5000 s allows the next one only once the clock passes 5600 s.
    g.nextAllowedTime = t + kPauseAfterVisit;
    const double delivered = d < static_cast<int>(g.delivered.size()) ? g.delivered[d] : 0.0;
    postEvent(station.ledger, {EventKind::gh2DeliveryEnd, g.count, 0, 0, 0, delivered});
    return;
  }
  postDelivery(station);
}

namespace {

double gh2DeliverySupplyTotal(const Station& station) {
  return station.gh2Delivery.deliveredTotal;
}

}  // namespace

const SupplyDescriptor kGh2DeliverySupply = {
    .mode = SupplyMode::gh2Delivery,
    .initialize = initializeGh2Delivery,
    .run = runGh2Delivery,
    .startDay = startGh2DeliveryDay,
    .total = gh2DeliverySupplyTotal,
    .hydrogenBought = true,
    .progressLabel = "Amount of GH2 delivered",
    .seriesTitle = "GH2 delivery amount",
    .seriesColumn = "gh2_delivered_kg",
    .name = "GH2 delivered",
    .summaryPrefix = "gh2_",
    .startEvent = "gh2-delivery-start",
    .startEventName = "GH2 trailer arrives",
};

}  // namespace h2station
