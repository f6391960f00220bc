// What watches a run of days: the results, the time-series rows, the console. An observer is called at
// fixed points of every step, reads the station and the step's ledger, and never changes them; the day
// is the same with or without it.
#pragma once

#include <span>

namespace h2station {

struct Station;

class DayObserver {
 public:
  virtual ~DayObserver() = default;
  // After the run's set-up, before its first step.
  virtual void runStarted(const Station&) {}
  // At the start of each day (state.day), its schedule in place; the first right after runStarted.
  virtual void dayStarted(const Station&) {}
  // Sub-step 14: the step's time-series row is due (a row each second of a fill, every 20 s otherwise).
  virtual void rowDue(const Station&) {}
  // Sub-step 14a: after the vehicle's step and the row.
  virtual void vehicleObserved(const Station&) {}
  // Sub-step 18a: the step's end.
  virtual void stepEnded(const Station&) {}
  // Sub-step 19, every kProgressInterval steps. Returns false when the run cannot go on (an output that
  // failed); the run then ends after this step.
  virtual bool progressPoint(const Station&) { return true; }
  // After the last step of each day: its midnight, the last day's after the run's last step. The next
  // day's schedule replaces this day's only afterwards.
  virtual void dayEnded(const Station&) {}
  // After the last day's end.
  virtual void runEnded(const Station&) {}
};

// The observers of one run, called in this order at each point.
using DayObservers = std::span<DayObserver* const>;

// Steps between two progress points of the day.
inline constexpr int kProgressInterval = 900;

}  // namespace h2station
