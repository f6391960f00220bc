// Supply mode 3: the banks of one class are the tubes of a trailer that is exchanged for a full one.
#pragma once

#include <array>
#include <vector>

namespace h2station {

struct Station;

inline constexpr double kSwapUpperMargin = 1000000.0;  // Pa below nominal the upper trailer bank must be

struct TrailerSwap {
  int swapClass = 0;  // 1 HP, 2 MP, 3 LP; any other value: no trailer class
  int bankCount = 0;  // banks exchanged per swap (the trailer-group size)
  int maximumSwaps = 0;
  int durationSteps = 0;
  double swapTriggerPressure = 0.0;  // Pa
  int state = 0;                     // 0 idle, 1 swapping
  int swapNumber = 1;
  int startStep = 0;               // stepCount at the start of the swap in progress; 0 when idle
  double lastSwapTime = 0.0;       // s
  std::vector<char> disconnected;  // [0..count of the swap class]: 1 for banks taken away
  double swappedTotal = 0.0;       // kg in all banks brought in
  double removedTotal = 0.0;       // kg in all banks taken away (as they were when replaced)
  // Reference values set by the day loop before each call.
  double triggerPressure = 0.0;       // Pa
  double upperPressure = 0.0;         // Pa
  double classNominalPressure = 0.0;  // Pa
  // Trailer groups.
  int groupCount = 0;
  std::array<int, 4> groupFirstBank{};  // [1..3]
  std::array<int, 4> groupLastBank{};   // [1..3]
  int activeGroup = 1;
  int outgoingGroup = 0;
  std::vector<char> swapDone;  // [0..maximumSwaps]
};

// No swap in progress, the swap class and size from the parameters; before the first step.
void initializeTrailerSwap(Station& station);

// True when the swap class names a class that has banks.
bool hasSwapClass(const Station& station);

// Sets triggerPressure, upperPressure and classNominalPressure from the step-start copy.
void setSwapReferences(Station& station);

// Sets the swap reference values from the step-start copy, then starts a swap of the lowest-pressure banks
// when no vehicle is filled and the trailer is low, and completes it durationSteps − 1 steps later with full
// banks.
void runTrailerSwap(Station& station);

// True while a swap is in progress.
inline bool swapInProgress(const TrailerSwap& swap) {
  return swap.startStep > 0;
}

}  // namespace h2station
