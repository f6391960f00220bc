/*
 * Builds the list of observers for a run, lets the chosen day form drive them, and prices the
 * collected results once the day has ended without a problem.
 */
#include "app/run_assembly.h"

#include <vector>

namespace h2station {

std::optional<std::string> runAssembled(Station& station, DayFormChoice choice,
                                        const RunRecording& recording) {
  std::vector<DayObserver*> observers(recording.outputs.begin(), recording.outputs.end());
  std::optional<ResultsObserver> collector;
  // Kept in an optional outside the `if`, because the list holds its address until runDayForm
  // returns.
  if (recording.results != nullptr)
    observers.push_back(&collector.emplace(*recording.results, recording.resultsOptions));
  if (auto problem = runDayForm(station, choice, observers)) return problem;
  if (recording.results != nullptr && recording.costs != nullptr)
    recording.results->cost = dayCost(*recording.costs, station, *recording.results);
  return std::nullopt;
}

}  // namespace h2station
