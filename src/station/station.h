// The context of one run: every record of the station and the day, passed explicitly to the
// operations of the day loop. Nothing of a run lives outside it, so several days can run side by side.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "parameters/station_parameters.h"
#include "physics/filled_tank.h"
#include "physics/heat_transfer.h"
#include "physics/property_tables.h"
#include "physics/tank_thermal.h"
#include "station/arrival_records.h"
#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/demand_schedule.h"
#include "station/dispenser_records.h"
#include "station/ledger.h"
#include "station/run_plan.h"
#include "station/supply_records.h"

namespace h2station {

// Which form of the day runs: the base station, the booster station without HP storage, the trailer
// groups of a trailer-swap station, or both.
struct DayForm {
  bool booster = false;
  bool trailerGroups = false;
};

struct Station {
  StationParameters parameters;  // read-only once the day starts
  const HydrogenProperties* properties = nullptr;
  HourlyDemand stationDemand{};  // kg per hour for the whole station, before the split over dispensers
  RunPlan plan;                  // the demand of each day and the ambient of each hour, when they change
  DayForm form;
  StationState state;
  RunStart start;           // set by the run, kept across the set-ups of a periodic start
  ArrivalPlan arrivalPlan;  // [arrivals]: where the day's vehicles come from; none: the schedule's
  DemandSchedule demand;
  ArrivalDay arrivals;               // the vehicles of a day with arrivals and their queue
  std::array<BankClass, 3> classes;  // HP, MP, LP
  StorageTotals storage;
  // The modelled dispensers and the vehicle at each, sized at set-up: one that stands for the station's
  // dispensers.count identical dispensers working in step, or (with arrivals) one for each dispenser.
  std::vector<DispenserState> dispensers;
  std::vector<VehicleTank> vehicles;
  int dispensersInStep = 1;  // dispensers each modelled one stands for: its flow counts this many times
  RefillCompressor hpCompressor;
  RefillCompressor mpCompressor;
  FeedTarget feedTarget;
  Gh2Delivery gh2Delivery;
  Lh2Storage lh2Storage;
  Lh2Delivery lh2Delivery;
  Lh2Pump lh2Pump;
  TrailerSwap trailerSwap;
  PipelineSupply pipeline;
  OnsiteProduction production;
  WallConduction bankWall;     // every bank: 0.03 m + 0.03 m wall, 0.3 m inner diameter
  WallConduction vehicleWall;  // the vehicle: 0.0038 m + 0.024 m wall, 0.4 m inner diameter
  FillHeatTransfer vehicleHeatTransfer;
  std::vector<WallLayer> vehicleLayers;        // the vehicle's wall from the inside out; empty: the station's
  std::vector<FillProtocolRow> protocolTable;  // fill.protocol_table, ambient temperatures increasing
  FilledTankBatch vehicleBatch;                // the filling vehicles' steps of one step, sized at set-up
  TankThermalBatch bankBatch;                  // the banks' thermal steps of one step, sized at set-up
  StepLedger ledger;                           // this step's flows and events, sized at set-up
};

// The bank class of a class code (1 HP, 2 MP, 3 LP).
inline BankClass& bankClass(Station& station, int code) {
  return station.classes[code - 1];
}
inline const BankClass& bankClass(const Station& station, int code) {
  return station.classes[code - 1];
}
// True for the code of a bank class.
inline bool isBankClass(int code) {
  return code >= 1 && code <= 3;
}
// True when any modelled dispenser is filling a vehicle.
inline bool anyFilling(const Station& station) {
  for (const DispenserState& d : station.dispensers)
    if (d.fillState == FillState::filling) return true;
  return false;
}
// The property tables the station's lookups read.
inline const PropertyTables& tables(const Station& station) {
  return station.properties->tables;
}
inline const BuiltinPropertyTables& builtin(const Station& station) {
  return station.properties->builtin;
}

}  // namespace h2station
