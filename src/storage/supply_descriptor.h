// What a supply mode is to the rest of the station: its step hooks, the total it brings in, its part
// in the cost and its names in the outputs. Each supply's own file defines its descriptor; the supply
// table, storage/supplies.cpp, lists them.
#pragma once

#include "parameters/station_parameters.h"

namespace h2station {

struct Station;

struct SupplyDescriptor {
  SupplyMode mode = SupplyMode::none;
  void (*initialize)(Station&) = nullptr;  // its record from the parameters, before the first step
  void (*run)(Station&) = nullptr;         // its part of the step, when it is the station's supply
  void (*startDay)(Station&) = nullptr;    // a later day of the run begins (its daily limits); null: nothing
  void (*dropFeed)(Station&) = nullptr;    // its bank feed chooses afresh after a bank selection; null: none
  double (*total)(const Station&) = nullptr;  // kg it has brought in since the run began
  bool hydrogenBought = true;                 // the station buys what it dispenses; false: made on site
  // Its names in the outputs.
  const char* progressLabel = "";   // its line of the progress display ("Amount of H2 produced")
  const char* seriesTitle = "";     // its total's column of timeseries.csv ("Produced amount")
  int seriesDecimals = 2;           // that column's digits after the point
  const char* seriesColumn = "";    // that column in Python's DataFrame ("produced_kg")
  const char* name = "";            // the figures' and the report's name of its total ("produced on site")
  const char* summaryPrefix = "";   // the start of its keys in summary.json's supply ("produced_")
  const char* startEvent = "";      // the kind (events.csv) of the event that starts a delivery; "": none
  const char* startEventName = "";  // the figures' name of that event
};

}  // namespace h2station
