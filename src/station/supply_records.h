// The refill compressors, the feed target and the five supply modes of one station.
#pragma once

#include <array>
#include <vector>

namespace h2station {

struct RefillCompressor {
  int targetClass = 0;                    // class it refills: 1 HP, 2 MP
  int units = 0;                          // 0: no compressor
  double minimumSuctionPressure = 0.0;    // Pa, a source must be above it
  double maximumDischargePressure = 0.0;  // Pa, a target must be below it
  double unitCapacity = 0.0;              // kg/s of one unit
  double ratedSuctionPressure = 0.0;      // Pa
  double ratedSuctionTemperature = 0.0;   // K
  double massCapacity = 0.0;              // kg/s, units × unitCapacity
  double volumetricCapacity = 0.0;        // m³/s at rated suction conditions
  bool active = false;                    // a pair is chosen and running
  bool stopRequested = false;             // drop the pair and choose afresh at the next control call
  int targetBank = 0;                     // 0: none
  int sourceBank = 0;                     // 0: none
  double massFlow = 0.0;                  // kg/s this step
  double dischargeEnthalpy = 0.0;         // J/kg of the gas delivered to the target
};

struct FeedTarget {
  int targetClass = 0;              // 0 none, 1 HP, 2 MP, 3 LP
  std::array<int, 4> targetBank{};  // [1..3]: target in each class; only targetClass's entry is fed
  double choiceRoom = 0.0;          // kg, the largest room met by the last choice
};

enum class FeedMode { gh2Delivery, lh2Pump, pipeline, production };

struct Gh2Delivery {
  bool inProgress = false;       // a trailer is at the station
  int count = 0;                 // deliveries started in the run; also the number of the current one
  int countAtDayStart = 0;       // deliveries started before the current day: the limit is a day's
  double startTime = 0.0;        // s
  double nextAllowedTime = 0.0;  // s, no delivery starts until the clock exceeds it
  // A day's trailers, [1..max]; delivery n of the run comes in trailer trailerSlot(n).
  std::vector<double> trailerMass;     // kg left in each trailer
  std::vector<double> trailerDensity;  // kg/m³ mean density in each trailer
  std::vector<double> delivered;       // kg each trailer put into the banks
  double trailerVolume = 0.0;          // m³, at the reference density of 70 kg/m³
  double flowPerDensity = 0.0;         // m³/s
  double flow = 0.0;                   // kg/s into the feed target this step
  double deliveredTotal = 0.0;         // kg
};

// The trailer of delivery `delivery` (from 1) of the run: the days' deliveries take the trailers 1..max
// in turn (a day calls at most max, one at a time), so a day's trailer n is delivery n of day 1.
inline int trailerSlot(const Gh2Delivery& gas, int delivery) {
  const int trailers = static_cast<int>(gas.delivered.size()) - 1;
  return trailers > 0 && delivery > 0 ? (delivery - 1) % trailers + 1 : delivery;
}

inline constexpr double kLh2Density = 70.0;  // kg/m³

struct Lh2Storage {
  int tankCount = 0;
  double tankVolume = 0.0;  // m³
  double capacity = 0.0;    // kg
  double mass = 0.0;        // kg
  double level = 0.0;       // %
};

struct Lh2Delivery {
  bool inProgress = false;
  int count = 0;                  // deliveries started; also the number of the current one
  double deliveredTotal = 0.0;    // kg
  double deliveredAtStart = 0.0;  // kg, deliveredTotal when the current (or last) delivery started
};

struct Lh2Pump {
  bool active = false;  // has a target bank (or serves the vehicle in the direct phase)
  double rate = 0.0;    // kg/s
  double flow = 0.0;    // kg/s moved this step
};

struct TrailerSwap {
  int swapClass = 0;  // 1 HP, 2 MP, 3 LP; any other value: no trailer class
  int bankCount = 0;  // banks exchanged per swap (the trailer-group size)
  int maximumSwaps = 0;
  int durationSteps = 0;
  double swapTriggerPressure = 0.0;  // Pa
  bool swapping = false;
  int swapNumber = 1;              // the next swap's number in the run
  int swapsBeforeToday = 0;        // swaps started before the current day: the limit is a day's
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
  std::vector<char> swapDone;  // [0..maximumSwaps]: the day's swaps by their number in the day
};

// True while a swap is in progress.
inline bool swapInProgress(const TrailerSwap& swap) {
  return swap.startStep > 0;
}

struct PipelineSupply {
  bool active = false;
  double flow = 0.0;           // kg/s into the target
  double inletEnthalpy = 0.0;  // J/kg at the pipeline pressure and 15 °C
  double suppliedTotal = 0.0;  // kg
};

struct OnsiteProduction {
  bool active = false;
  double rate = 0.0;            // kg/s
  double flow = 0.0;            // kg/s into the target
  double outletEnthalpy = 0.0;  // J/kg at the production pressure and 15 °C
  double producedTotal = 0.0;   // kg
};

}  // namespace h2station
