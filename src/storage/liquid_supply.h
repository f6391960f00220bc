// Supply mode 2: liquid hydrogen tanks, their deliveries, and the pump that feeds the banks (or, in the
// booster form's direct phase, the vehicle).
#pragma once

namespace h2station {

struct Station;

inline constexpr double kLiquidDensity = 70.0;  // kg/m³

struct LiquidStorage {
  int tankCount = 0;
  double tankVolume = 0.0;  // m³
  double capacity = 0.0;    // kg
  double mass = 0.0;        // kg
  double level = 0.0;       // %
};

struct LiquidDelivery {
  int inProgress = 0;
  double deliveredTotal = 0.0;  // kg
};

struct LiquidPump {
  int active = 0;     // has a target bank (or serves the vehicle in the direct phase)
  double rate = 0.0;  // kg/s
  double flow = 0.0;  // kg moved this step
};

// Full LH2 tanks, no delivery, an idle pump; before the first step.
void initializeLiquidSupply(Station& station);

// Tops the tanks up while their level is below the trigger. Every step in mode 2.
void runLiquidDelivery(Station& station);

// Feeds the first qualifying bank in class order, or the vehicle in the direct phase. Every step when
// the pump is present.
void runLiquidPump(Station& station);

}  // namespace h2station
