// A tank filled through an inlet: one lumped gas volume in its wall, taking gas of a given state. The
// station's vehicle is one; the fill laboratory fills one on its own. Both take the same step.
#pragma once

#include <optional>
#include <vector>

#include "physics/heat_transfer.h"
#include "physics/property_tables.h"
#include "physics/tank_thermal.h"

namespace h2station {

// A tank's design: its shape, its wall and how its gas exchanges heat.
struct TankDesign {
  FillHeatTransfer heatTransfer;                      // correlation, inner diameter, inlet bore
  double volume = 0.0;                                // m³
  double innerArea = 0.0;                             // m²
  double outerHeatTransfer = kWallOuterHeatTransfer;  // W/(m²·K), outer surface to the air
  std::vector<WallLayer> layers;                      // from the inside out
};

// Volume, m³, and inner area, m², of a cylinder with flat ends.
double cylinderVolume(double innerDiameter, double innerLength);
double cylinderInnerArea(double innerDiameter, double innerLength);

// The inner area, m², of a vehicle tank of `capacity` kg: the cylinder of `innerDiameter` and
// `innerLength` (m) for a tank of the `ratedCapacity` (kg) they describe, when the length is known; any
// other 0.25 m² per kg of capacity.
double vehicleInnerArea(double capacity, double ratedCapacity, double innerDiameter,
                        std::optional<double> innerLength);

// The conduction system of the design's wall for a time step.
WallConduction designWallConduction(const TankDesign& design, double timeStep);

struct FilledTank {
  double volume = 0.0;               // m³
  double innerArea = 0.0;            // m²
  double mass = 0.0;                 // kg
  double density = 0.0;              // kg/m³ after the latest step
  double previousDensity = 0.0;      // kg/m³ before the latest step
  double temperature = 0.0;          // K
  double pressure = 0.0;             // Pa
  double internalEnergy = 0.0;       // J/kg
  double previousTemperature = 0.0;  // K before the latest step
  double previousPressure = 0.0;     // Pa before the latest step
  WallTemperatures wallTemperature{};
};

// The vehicle being filled (one at a time).
struct VehicleTank : FilledTank {
  double capacity = 0.0;         // kg, nominal hydrogen capacity
  double fullDensity = 0.0;      // kg/m³ of a full tank
  double stateOfCharge = 0.0;    // %, density / fullDensity × 100
  double initialMass = 0.0;      // kg at connection
  double initialPressure = 0.0;  // Pa at connection
};

// What enters a filled tank in one step.
struct TankInflow {
  double massFlow;     // kg/s over the step
  double jetMassFlow;  // kg/s that the inlet jet's coefficient takes
  double enthalpy;     // J/kg of the entering gas
  double density;      // kg/m³ of the entering gas
  double viscosity;    // Pa·s of the entering gas
};

// Runs the thermal step of `tank` after its density has moved, with `inletEnthalpy` carried in by the
// mass gained.
void advanceFilledTankThermalState(const PropertyTables& tables, const WallConduction& conduction,
                                   FilledTank& tank, double heatTransferCoefficient, double inletEnthalpy,
                                   double ambientTemperature);

// One step of a filled tank: the gas-side coefficient from the state the last step left and the
// inflow, the mass the inflow brings, then the thermal step. Returns the coefficient, W/(m²·K).
double advanceFilledTank(const HydrogenProperties& properties, const WallConduction& conduction,
                         const FillHeatTransfer& shape, FilledTank& tank, const TankInflow& inflow,
                         double timeStep, double ambientTemperature);

// Several filled tanks of one design stepped together: each one's step is that of advanceFilledTank,
// its thermal step in a batch of the tanks (bit for bit the one-tank step). The day adds the tanks of
// a step, then steps them; room for `tanks` is reserved at set-up, so a step allocates nothing.
struct FilledTankBatch {
  TankThermalBatch thermal;
  std::vector<FilledTank*> tanks;  // this step's, in the order added
  std::vector<TankInflow> inflows;
};

// Room for `tanks` tanks whose walls have `nodes` nodes.
void reserveFilledTankBatch(FilledTankBatch& batch, int tanks, int nodes);

// Adds a tank with its inflow to the batch's next step.
void addFilledTank(FilledTankBatch& batch, FilledTank& tank, const TankInflow& inflow);

// Steps every tank added since the last call as advanceFilledTank steps it, their thermal steps
// together, and empties the batch.
void advanceFilledTanks(const HydrogenProperties& properties, const WallConduction& conduction,
                        const FillHeatTransfer& shape, FilledTankBatch& batch, double timeStep,
                        double ambientTemperature);

}  // namespace h2station
