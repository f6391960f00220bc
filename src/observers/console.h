// What the day shows on a console while it runs.
#pragma once

#include <cstdio>

#include "day/day_observer.h"

namespace h2station {

struct Station;

// The positional form's display: progress and the running totals at every progress point (every 15
// simulated minutes), the screen cleared between displays only on a terminal.
class ProgressDisplay final : public DayObserver {
 public:
  explicit ProgressDisplay(std::FILE* out) : out_(out) {}
  bool progressPoint(const Station& station) override;

 private:
  std::FILE* out_;
};

// One line of progress (simulated day of a run of several, hour, fills so far, kg dispensed). On a
// terminal it is rewritten in place at every progress point and finished with a newline when the run
// ends; elsewhere it is a line of its own at every whole simulated hour.
class ProgressLine final : public DayObserver {
 public:
  explicit ProgressLine(std::FILE* out) : out_(out) {}
  bool progressPoint(const Station& station) override;
  void runEnded(const Station& station) override;

 private:
  void show(const Station& station, bool last) const;
  std::FILE* out_;
};

}  // namespace h2station
