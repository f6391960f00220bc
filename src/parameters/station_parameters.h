// The station and the day, as given by the parameter table (see parameter_table.h), in SI units. The
// number after each field is its position in the parameter file; the fields of the keys of the station
// file alone follow, each initialised to its key's default, so the positional form runs without them.
#pragma once

#include <iterator>
#include <optional>
#include <string_view>

#include "base/units.h"

namespace h2station {

// The one supply of a station; `none` for a code that names no supply.
enum class SupplyMode {
  none = 0,
  gh2Delivery = 1,
  lh2Delivery = 2,
  trailerSwap = 3,
  pipeline = 4,
  onsiteProduction = 5
};

// Every supply mode, in the order of its code (the parameter file's), with its word in a station file.
// A supply's own parts (its step, its totals, its names in the outputs) are its row of the supply table,
// storage/supplies.cpp.
struct SupplyModeWord {
  SupplyMode mode;
  std::string_view word;
};
inline constexpr SupplyModeWord kSupplyModes[] = {{SupplyMode::none, "none"},
                                                  {SupplyMode::gh2Delivery, "gh2-delivery"},
                                                  {SupplyMode::lh2Delivery, "lh2-delivery"},
                                                  {SupplyMode::trailerSwap, "trailer-swap"},
                                                  {SupplyMode::pipeline, "pipeline"},
                                                  {SupplyMode::onsiteProduction, "onsite-production"}};
inline constexpr int kLastSupplyCode = static_cast<int>(std::size(kSupplyModes)) - 1;

// The supply mode of a code of the parameter file.
inline SupplyMode supplyModeFromCode(int code) {
  return code >= 1 && code <= kLastSupplyCode ? static_cast<SupplyMode>(code) : SupplyMode::none;
}

struct StationParameters {
  SupplyMode supplyMode = SupplyMode::none;  // 0
  int swapBankClass = 0;                     // 1: 1 HP, 2 MP, 3 LP
  int swapForm = -1;                         // 2: 0 = trailer groups (with supply mode 3)
  int hpDispensing = 0;                      // 3: 0/1
  int mpDispensing = 0;                      // 4: 0/1
  int lpDispensing = 0;                      // 5: 0/1
  int refillWhileDispensing = 0;             // 6: 0/1
  int variantSelector = 0;                   // 7: 0 station with HP banks, 1 booster station
  int demandProfileMode = 0;                 // 8: 3 built-in profile, 1 profile file
  double fullTankDensity = 0.0;              // 9: kg/m³, from the tank-class code 1/2/3
  double gh2TrailerMass = 0.0;               // 10: kg
  int gh2MaxDeliveries = 0;                  // 11: count, at most 99
  int swapTrailerCount = 0;                  // 12: count (stored only)
  double gh2MaxFillPressure = 0.0;           // 13: Pa
  double gh2TransferRate = 0.0;              // 14: kg/s
  double gh2DeliveryDuration = 0.0;          // 15: s
  double gh2DeliveryTriggerLevel = 0.0;      // 16: %
  double lh2DeliveryRate = 0.0;              // 17: kg per step
  double lh2DeliveryTriggerLevel = 0.0;      // 18: %
  int maxTrailerSwaps = 0;                   // 19: count
  int swapBankCount = 0;                     // 20: count, lowered to the swap class's bank count
  int swapDuration = 0;                      // 21: s
  double swapTriggerPressure = 0.0;          // 22: Pa
  double pipelinePressure = 0.0;             // 23: Pa
  double pipelineMaxFlow = 0.0;              // 24: kg/s
  int pipelineTriggerLevel = 0;              // 25: %, fraction cut off
  double productionRate = 0.0;               // 26: kg/s, 0 unless supply mode 5
  double productionPressure = 0.0;           // 27: Pa
  double productionTriggerLevel = 0.0;       // 28: %
  int hpBankCount = 0;                       // 29
  double hpBankVolume = 0.0;                 // 30: m³
  double hpMinDispensingPressure = 0.0;      // 31: Pa, at least 0.5 MPa
  double hpBankPressure = 0.0;               // 32: Pa
  int mpBankCount = 0;                       // 33
  double mpBankVolume = 0.0;                 // 34: m³
  double mpMinDispensingPressure = 0.0;      // 35: Pa, at least 0.5 MPa
  double mpBankPressure = 0.0;               // 36: Pa
  int lpBankCount = 0;                       // 37
  double lpBankVolume = 0.0;                 // 38: m³
  double lpMinDispensingPressure = 0.0;      // 39: Pa, at least 0.5 MPa
  double lpBankPressure = 0.0;               // 40: Pa
  int lh2TankCount = 0;                      // 41: 0 unless supply mode 2
  double lh2TankVolume = 0.0;                // 42: m³
  double lh2PumpFlow = 0.0;                  // 43, 44: kg/s, the larger of the two; 0 unless supply mode 2
  double lh2PumpStopPressure = 0.0;          // 45: Pa
  int hpCompressorUnits = 0;                 // 46
  double hpCompressorMinSuction = 0.0;       // 47: Pa
  double hpCompressorMaxDischarge = 0.0;     // 48: Pa
  double hpCompressorUnitCapacity = 0.0;     // 49: kg/s
  double hpCompressorRatedSuctionPressure = 0.0;     // 50: Pa
  double hpCompressorRatedSuctionTemperature = 0.0;  // 51: K
  int mpCompressorUnits = 0;                         // 52
  double mpCompressorMinSuction = 0.0;               // 53: Pa
  double mpCompressorMaxDischarge = 0.0;             // 54: Pa
  double mpCompressorUnitCapacity = 0.0;             // 55: kg/s
  double mpCompressorRatedSuctionPressure = 0.0;     // 56: Pa
  double mpCompressorRatedSuctionTemperature = 0.0;  // 57: K
  double precoolTemperature = 0.0;                   // 58: K
  double vehicleTankCapacity = 0.0;                  // 59: kg
  double arrivalPressure = 0.0;                      // 60: Pa
  double changeoverTime = 0.0;                       // 61: s
  double pressureRampRate = 0.0;                     // 62: Pa/s
  int dispenserCount = 0;                            // 63
  double targetSoc = 0.0;                            // 64: %
  double bankSwitchMargin = 0.0;                     // 65: Pa
  double ambientTemperature = 0.0;                   // 66: K

  bool lh2PumpPresent = false;  // supply mode 2 with at least one LH2 tank

  // Keys of the station file alone.
  double demandScale = 1.0;                  // demand.scale: factor on every hour's demand
  std::optional<double> dailyDemand;         // demand.daily_kg: kg the day's demand is scaled to
  double bankVolumeScale = 1.0;              // banks.volume_scale: factor on the volume of every bank
  double vehicleInnerDiameter = 0.4;         // vehicle.inner_diameter_m: m
  std::optional<double> vehicleInnerLength;  // vehicle.inner_length_m: m; none: 0.25 m² per kg
  double vehicleOuterHeatTransfer = 10.0;    // vehicle.outer_h_w_per_m2k: W/(m²·K)
  double vehicleInletBore = 0.005;           // vehicle.inlet_bore_m: m
  int vehicleHeatTransfer = 0;               // vehicle.heat_transfer: a FillCorrelation
  int fillProtocol = 0;                      // fill.protocol: 0 fixed ramp, 1 table
  int stopAtLimits = 0;                      // fill.stop_at_limits: 0/1
  int days = 1;                              // day.days: days of the run, everything carried over midnight
  // The energy the day spends: what the equipment needs besides the gas it moves.
  double hpCompressorIsentropicEfficiency = 0.88;  // compressors.hp.isentropic_efficiency, of each stage
  double hpCompressorMaxStageRatio = 2.1;          // compressors.hp.max_stage_ratio
  double hpCompressorMotorEfficiency = 0.95;       // compressors.hp.motor_efficiency
  double hpCompressorHeatCapacityRatio = 1.41;     // compressors.hp.heat_capacity_ratio
  double mpCompressorIsentropicEfficiency = 0.88;  // compressors.mp.*
  double mpCompressorMaxStageRatio = 2.1;
  double mpCompressorMotorEfficiency = 0.95;
  double mpCompressorHeatCapacityRatio = 1.41;
  double chillerCop = 1.0;                                  // fill.chiller_cop: heat taken per electricity
  double chillerStandbyPower = 0.0;                         // fill.chiller_standby_kw: W
  double lh2PumpEnergy = 0.5 * kJoulesPerKilowattHour;      // lh2.pump_energy_kwh_per_kg: J/kg pumped
  double productionEnergy = 55.0 * kJoulesPerKilowattHour;  // production.energy_kwh_per_kg: J/kg made
  // Vehicles that arrive, wait and leave.
  int arrivalGenerator = 0;           // arrivals.generate: 0 none, 1 poisson
  std::optional<double> arrivalSeed;  // arrivals.seed: a whole number, 0 to 2^53 - 1
  std::optional<double> maxQueue;     // arrivals.max_queue: vehicles that may wait; none: no limit
  std::optional<double> maxWait;      // arrivals.max_wait_min: s a vehicle waits at most; none: no limit
  // The start of the run. The positional form starts full; the station file's default is periodic.
  int dayStart = 0;             // day.start: 0 full, 1 periodic
  double startTolerance = 0.1;  // day.start_tolerance_percent: % of the storage's capacity
  int startMaxIterations = 30;  // day.start_max_iterations
  // The thresholds of the verdict (observers/verdict.h gives their sources).
  double maxFillTime = 300.0;                // verdict.max_fill_time_s: s, of the fills' 95th percentile
  std::optional<double> maxWaitP95;          // verdict.max_wait_p95_s: s; none: no limit
  double minVehiclesToTarget = 100.0;        // verdict.min_vehicles_to_target_percent: %
  int storageMustHold = 1;                   // verdict.storage_must_hold: 0/1
  double maxGasTemperature = 273.15 + 85.0;  // verdict.max_gas_temperature_c: K
  double minGasTemperature = 273.15 - 40.0;  // verdict.min_gas_temperature_c: K
  std::optional<double>
      maxVehiclePressure;  // verdict.max_vehicle_pressure_mpa: Pa; none: 125 % of the class's
};

}  // namespace h2station
