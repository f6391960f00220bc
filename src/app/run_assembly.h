// One run of a station, assembled in one place for the command line, Python and the bench: the form of
// the day its parameters select, its results, its outputs and its cost.
#pragma once

#include <optional>
#include <string>

#include "day/day_form.h"
#include "day/day_observer.h"
#include "observers/day_results.h"
#include "parameters/cost_inputs.h"
#include "station/station.h"

namespace h2station {

// What watches a run besides the day itself; every part may be left out.
struct RunRecording {
  DayResults* results = nullptr;      // collects the run's results (the positional form has none)
  ResultsOptions resultsOptions{};    // what the results collect besides the fills, events and summary
  const CostInputs* costs = nullptr;  // with results: prices the run once it has ended
  DayObservers outputs{};             // the outputs' observers (files or memory) and a display, in order
};

// Runs every day of a station whose parameters, properties, demand and plan are in place, in the form
// `choice`: the outputs and then the results observe it, and the costs price it. Returns the problem
// that kept it from running (no form of the day, a set-up problem).
std::optional<std::string> runAssembled(Station& station, DayFormChoice choice,
                                        const RunRecording& recording);

}  // namespace h2station
