// The queue in front of the dispensers of a day with arrivals: vehicles arrive at their times, take
// the first free dispenser in arrival order or wait, and leave without a fill when the queue is full
// (balked) or when they have waited as long as they will (left-queue).
#pragma once

namespace h2station {

struct Station;

// Sub-step 5 with arrivals, at the start of the step (clock − timeStep): waiting vehicles take the free
// dispensers in arrival order; vehicles whose time has come connect at once when a dispenser is free and
// no one waits, else join the queue, or balk when arrivals.max_queue vehicles already wait; a waiting
// vehicle that would pass arrivals.max_wait_min before the next step leaves. A dispenser is free once
// its fill has ended and the changeover time since has passed.
void admitArrivals(Station& station);

// The fill at dispenser `d` has ended: the dispenser is free again the changeover time after the end of
// the fill (the start of the step for a fill ended before the step's flow).
void releaseDispenser(Station& station, int d);

// The nominal duration of a fill (s, whole seconds): the ramp's time from the vehicle's arrival pressure
// to the pressure of its target state of charge at the ambient temperature. A fill the banks can no
// longer ramp ends once this time is over.
double nominalRampTime(const Station& station, int d);

}  // namespace h2station
