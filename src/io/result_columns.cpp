/*
 * Describes the table of day records as data: a column pairs a name and a precision with a
 * function that works out its value from the results and one record. A writer gets the table
 * through dayColumns and loops over it twice, once for the header and once for a row, so the two
 * cannot drift apart. Conversions to the file's units happen inside these functions.
 */
#include "io/result_columns.h"

#include <cmath>

#include "base/units.h"

namespace h2station {
namespace {

using Day = ResultColumn<DayRecord>;

// The day's electricity; NaN when no energy observer watched the run.
double dayEnergy(const DayResults& results, const DayRecord& d) {
  // Days count from 1 and the energy list from 0: day 3 reads energy[2]. A day of 0 wraps to a
  // huge index, fails the size test and gives NaN too.
  const auto index = static_cast<std::size_t>(d.day - 1);
  const std::vector<EnergyUse>& energy = results.energy.days;
  return index < energy.size() ? energy[index].total() / kJoulesPerKilowattHour : NAN;
}

// The order here is the order of the columns in days.csv. The lambdas capture nothing, so they
// convert to the plain function pointer in ResultColumn.
constexpr Day kDayColumns[] = {
    {"day", kWholeNumber, [](const DayResults&, const DayRecord& d) { return double(d.day); }},
    {"demand_kg", 6, [](const DayResults&, const DayRecord& d) { return d.demand; }},
    {"needed_kg", 6, [](const DayResults&, const DayRecord& d) { return d.needed; }},
    {"dispensed_kg", 6, [](const DayResults&, const DayRecord& d) { return d.dispensed; }},
    {"served_percent", 3, [](const DayResults&, const DayRecord& d) { return d.servedPercent; }},
    {"vehicles_to_target", kWholeNumber,
     [](const DayResults&, const DayRecord& d) { return double(d.servedToTarget); }},
    {"vehicles_below_target", kWholeNumber,
     [](const DayResults&, const DayRecord& d) { return double(d.belowTarget); }},
    {"vehicles_without_gas", kWholeNumber,
     [](const DayResults&, const DayRecord& d) { return double(d.withoutGas); }},
    {"deliveries", kWholeNumber, [](const DayResults&, const DayRecord& d) { return double(d.deliveries); }},
    {"swaps", kWholeNumber, [](const DayResults&, const DayRecord& d) { return double(d.swaps); }},
    {"supplied_kg", 6, [](const DayResults&, const DayRecord& d) { return d.supplied; }},
    {"storage_start_kg", 6, [](const DayResults&, const DayRecord& d) { return d.storageStart; }},
    {"storage_end_kg", 6, [](const DayResults&, const DayRecord& d) { return d.storageEnd; }},
    {"lowest_hp_pressure_mpa", 3,
     [](const DayResults&, const DayRecord& d) { return d.lowestPressure[0] / kPascalPerMegapascal; }},
    {"lowest_mp_pressure_mpa", 3,
     [](const DayResults&, const DayRecord& d) { return d.lowestPressure[1] / kPascalPerMegapascal; }},
    {"lowest_lp_pressure_mpa", 3,
     [](const DayResults&, const DayRecord& d) { return d.lowestPressure[2] / kPascalPerMegapascal; }},
    {"peak_gas_temperature_c", 3,
     [](const DayResults&, const DayRecord& d) { return d.peakGasTemperature - kCelsiusOffset; }},
    {"vehicles_scheduled", kWholeNumber,
     [](const DayResults&, const DayRecord& d) { return double(d.vehiclesScheduled); }},
    {"balance_error_kg", 9, [](const DayResults&, const DayRecord& d) { return d.balanceError; }},
    {"energy_kwh", 6, dayEnergy},
};

}  // namespace

// Returns a view of a constant array with static lifetime, so callers may keep it.
std::span<const ResultColumn<DayRecord>> dayColumns() {
  return kDayColumns;
}

}  // namespace h2station
