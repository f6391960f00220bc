/*
 * Turns the results of a run into text and saves it: CSV tables, a JSON summary and a summary
 * table to read. writeResultFiles ties the parts together; the CSV writers stream rows into an
 * open file, while summaryJson and formatSummaryTable build a whole string first. Both summaries
 * take their verdict from judgeDay and read the same DaySummary. The results are read and not
 * changed, with units converted as values are written. unsoundFigure stands apart: it writes
 * nothing and looks for a figure that cannot be right.
 */
#include "io/result_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "base/text_input.h"
#include "base/units.h"
#include "io/json_text.h"
#include "io/result_columns.h"
#include "observers/verdict.h"

namespace h2station {
namespace {

// Indexed from 0, while class codes start at 1. The same words serve as bank names in the events,
// as JSON keys and as labels in the table, so a change here shows in all three.
constexpr const char* kClassPrefix[] = {"HP", "MP", "LP"};
constexpr std::size_t kListedFills = 12;  // fill numbers on one line of the summary table
// The header of fills.csv in three parts; a run of several days has the day after `fill`; with
// arrivals, the dispenser follows (`fill` or `day`), and when the vehicle arrived and how long it waited
// follow `position`.
constexpr const char* kFillsHeaderStart = "fill,";
constexpr const char* kFillsHeaderVehicle = "hour,position,";
// The names must stay in the order in which writeFillsCsv appends its fields, since nothing
// compares the two. This part holds the line break, so it has to be written last.
constexpr const char* kFillsHeaderRest =
    "start_s,end_s,duration_s,mass_kg,initial_pressure_mpa,final_pressure_mpa,"
    "initial_soc_percent,final_soc_percent,peak_gas_temperature_c,peak_pressure_mpa,reached_target,"
    "end_reason,needed_kg,over_temperature,over_pressure\n";
constexpr const char* kEventsHeader = "time_s,kind,detail,mass_kg\n";
// A run of several days: its files name the day of every fill and event, and it has days.csv.
bool severalDays(const DayResults& results) {
  // Tests the summary's count, not the size of `days`. Code that reads the last day record under
  // this test relies on the two agreeing.
  return results.summary.days > 1;
}

// `header` with the day column after its first column.
std::string withDayColumn(const char* header) {
  // "time_s,kind,detail,mass_kg" becomes "time_s,day,kind,detail,mass_kg". The header must hold a
  // comma: without one, find returns npos and insert throws.
  std::string text = header;
  text.insert(text.find(','), ",day");
  return text;
}

// NaN and infinity pass through this and the next two conversions unchanged, so a later isfinite
// test still recognises a missing figure.
double megapascal(double pascal) {
  return pascal / kPascalPerMegapascal;
}

double celsius(double kelvin) {
  return kelvin - kCelsiusOffset;
}

double kilowattHours(double joules) {
  return joules / kJoulesPerKilowattHour;
}

// Both words are valid JSON literals too, which is why summaryJson can append them without quotes.
const char* trueFalse(bool value) {
  return value ? "true" : "false";
}

// Class 2 with bank 3 gives "MP3". A code outside 1 to 3 stands for the vehicle, and testing it
// first also keeps the index into kClassPrefix in range.
std::string bankText(const BankName& bank) {
  if (bank.classCode < 1 || bank.classCode > 3) return "vehicle";
  return kClassPrefix[bank.classCode - 1] + std::to_string(bank.bank);
}

// A CSV field: quoted, with doubled quotes, when it holds a separator, a quote or a line break.
std::string csvField(std::string_view text) {
  // A field such as LH2 "main", full comes out as "LH2 ""main"", full". Text without a special
  // character is returned as it is, so ordinary details stay unquoted.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A number of the CSV files, empty when it is not finite.
std::string csvNumber(double value, int decimals) {
  // An empty text keeps words such as nan out of the files. The caller adds the comma itself, so
  // the field still takes its place in the row.
  if (!std::isfinite(value)) return {};
  return fixedText(value, decimals);
}

// The first fill numbers of a table line, then how many more there are: summary.json and fills.csv
// name every one.
std::string fillList(const std::vector<int>& fills) {
  // With 15 fills the text ends in the twelfth number and " and 3 more"; with exactly 12 nothing
  // is added. An empty list gives an empty text, so callers test for that and print "none"
  // themselves.
  std::string text;
  const std::size_t listed = std::min(fills.size(), kListedFills);
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(fills[i]);
  }
  if (fills.size() > listed) text += " and " + std::to_string(fills.size() - listed) + " more";
  return text;
}

// Writes `text` to `path`; false when it could not be written completely.
bool writeTextFile(const std::filesystem::path& path, const std::string& text) {
  FileHandle file = openFile(path.string(), "w");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // The close comes first in the condition so that it runs even after a short write. Buffered text
  // may reach the disk only at the close, so a full fwrite count alone does not prove success.
  return closeWrittenFile(file) && written;
}

// Opens the file, lets one of the CSV writers fill it and closes it. The writers return nothing,
// so the result of closeWrittenFile is what tells the caller whether the rows were written.
bool writeWith(const std::filesystem::path& path, void (*write)(std::FILE*, const DayResults&),
               const DayResults& results) {
  FileHandle file = openFile(path.string(), "w");
  if (!file) return false;
  write(file.get(), results);
  return closeWrittenFile(file);
}

}  // namespace

// Writes one row per fill record. The optional columns are tested twice, in the header and in the
// row, and both must place them alike. With several days and arrivals the header starts
// "fill,day,dispenser,hour,position,arrival_s,wait_s,start_s".
void writeFillsCsv(std::FILE* out, const DayResults& results) {
  const bool arrivals = results.summary.queue.present;
  const bool days = severalDays(results);
  std::fputs(kFillsHeaderStart, out);
  if (days) std::fputs("day,", out);
  if (arrivals) std::fputs("dispenser,", out);
  std::fputs(kFillsHeaderVehicle, out);
  if (arrivals) std::fputs("arrival_s,wait_s,", out);
  std::fputs(kFillsHeaderRest, out);
  for (const FillRecord& f : results.fills) {
    // A record without a positive fill number is a vehicle that was not connected. It keeps its
    // row with hour, position, masses and state of charge, but its number, dispenser, times and
    // peaks stay empty.
    const bool connected = f.fill > 0;
    std::string row = connected ? std::to_string(f.fill) : std::string();
    if (days) row += "," + std::to_string(f.day);
    if (arrivals) {
      row += ',';
      if (connected) row += std::to_string(f.dispenser);
    }
    row += "," + std::to_string(f.hour) + "," + std::to_string(f.position) + ",";
    if (arrivals) row += csvNumber(f.arrivalTime, 1) + "," + csvNumber(f.wait, 1) + ",";
    // The three commas stand for the empty start, end and duration. A column added to one branch
    // needs its comma in the other, or the later fields shift.
    row += connected ? csvNumber(f.startTime, 0) + "," + csvNumber(f.endTime, 0) + "," +
                           csvNumber(f.endTime - f.startTime, 0) + ","
                     : ",,,";
    row += csvNumber(f.mass, 6) + ",";
    row +=
        csvNumber(megapascal(f.initialPressure), 3) + "," + csvNumber(megapascal(f.finalPressure), 3) + ",";
    row += csvNumber(f.initialSoc, 3) + "," + csvNumber(f.finalSoc, 3) + ",";
    // Two empty fields for a vehicle that was not connected, whose peaks would otherwise pass for
    // measured values.
    row += connected ? csvNumber(celsius(f.peakGasTemperature), 3) + "," +
                           csvNumber(megapascal(f.peakPressure), 3) + ","
                     : ",,";
    row += std::string(trueFalse(f.reachedTarget)) + "," + fillEndWord(f.endReason) + ",";
    row += csvNumber(f.neededMass, 6);
    row += std::string(",") + trueFalse(f.overTemperature) + "," + trueFalse(f.overPressure) + "\n";
    std::fputs(row.c_str(), out);
  }
}

// Builds the `detail` text of an event: what it concerns by kind, then the suffixes that any kind
// may carry. Start and stop share a text, since the kind column already tells them apart.
std::string eventDetail(const EventRecord& e) {
  std::string detail;
  switch (e.kind) {
    case EventKind::gh2DeliveryStart:
    case EventKind::gh2DeliveryEnd:
      detail = "trailer " + std::to_string(e.number);
      break;
    case EventKind::lh2DeliveryStart:
    case EventKind::lh2DeliveryEnd:
      detail = "delivery " + std::to_string(e.number);
      break;
    case EventKind::swapStart:
    case EventKind::swapComplete: {
      detail = "swap " + std::to_string(e.number);
      // A group of 0 means that there is none to name.
      if (e.trailerGroup > 0) detail += " trailer " + std::to_string(e.trailerGroup);
      int named = 0;
      // Bit b - 1 of the mask stands for bank b: a mask of 5 has bits 0 and 2 set, so swap 3 of
      // class 1 reads "swap 3 HP1 HP3" when it has no trailer group. The shift binds tighter than
      // the `&`, so the lowest bit is tested after the shift.
      for (int b = 1; b <= 64; ++b) {
        if ((e.swappedBanks >> (b - 1) & 1ULL) == 0) continue;
        detail += ' ';
        detail += bankText({e.swapClass, b});
        ++named;
      }
      // The mask has room for 64 banks, while the count may be larger. With 66 banks swapped and
      // 64 bits set, the text ends in " and 2 more".
      if (named < e.swappedBankCount)
        detail += " and " + std::to_string(e.swappedBankCount - named) + " more";
      if (e.kind == EventKind::swapComplete) detail += " removed " + fixedText(e.removedMass, 6) + " kg";
      break;
    }
    case EventKind::pipelineFeedStart:
    case EventKind::pipelineFeedStop:
      detail = "pipeline " + bankText(e.to);
      break;
    case EventKind::productionFeedStart:
    case EventKind::productionFeedStop:
      detail = "production " + bankText(e.to);
      break;
    case EventKind::lh2PumpStart:
    case EventKind::lh2PumpStop:
      detail = "LH2 pump " + bankText(e.to);
      break;
    case EventKind::hpCompressorStart:
    case EventKind::hpCompressorStop:
      // The target decides the name: class 0 is the vehicle, so HP bank 2 feeding it gives "HP
      // booster HP2->vehicle", while a bank as target gives "HP compressor MP1->HP2".
      detail =
          (e.to.classCode == 0 ? "HP booster " : "HP compressor ") + bankText(e.from) + "->" + bankText(e.to);
      break;
    case EventKind::mpCompressorStart:
    case EventKind::mpCompressorStop:
      detail = "MP compressor " + bankText(e.from) + "->" + bankText(e.to);
      break;
    case EventKind::fillStart:
    case EventKind::fillEnd:
      detail = "fill " + std::to_string(e.number);
      break;
  }
  // Suffixes follow in a fixed order, as in "MP compressor LP1->MP2 after 3 changes at day end".
  // Zero changes are left out.
  if (e.changes > 0) detail += " after " + std::to_string(e.changes) + " changes";
  if (e.atDayEnd) detail += " at day end";
  return detail;
}

// Writes one row per hour of the whole run. Header and rows loop over the same kEnergyConsumers
// table, so a consumer added there gets its column in both places. With no hours recorded the file
// holds the header alone.
void writeEnergyCsv(std::FILE* out, const DayResults& results) {
  const bool days = severalDays(results);
  std::string header = days ? "day,hour" : "hour";
  for (const EnergyConsumer& consumer : kEnergyConsumers) header.append(",").append(consumer.word);
  header += ",total_kwh\n";
  std::fputs(header.c_str(), out);
  const std::vector<EnergyUse>& hours = results.energy.hours;
  for (std::size_t h = 0; h < hours.size(); ++h) {
    // The hours run on across days: index 25 is hour 1 of day 2, as 25 % 24 = 1 and 25 / 24 + 1 =
    // 2.
    std::string row = std::to_string(h % kHoursPerDay);
    if (days) row = std::to_string(h / kHoursPerDay + 1) + "," + row;
    for (const EnergyConsumer& consumer : kEnergyConsumers) {
      row += ',';
      // The consumer holds a pointer to a member of EnergyUse, applied here to this hour's record.
      row += csvNumber(kilowattHours(hours[h].*consumer.field), 6);
    }
    row += ',';
    row += csvNumber(kilowattHours(hours[h].total()), 6);
    row += '\n';
    std::fputs(row.c_str(), out);
  }
}

// The day goes second in the row, where withDayColumn puts it in the header. The detail is the one
// field passed through csvField, as it is free text.
void writeEventsCsv(std::FILE* out, const DayResults& results) {
  const bool days = severalDays(results);
  std::fputs(days ? withDayColumn(kEventsHeader).c_str() : kEventsHeader, out);
  for (const EventRecord& e : results.events) {
    std::string row = csvNumber(e.time, 0);
    if (days) row += "," + std::to_string(e.day);
    row += std::string(",") + eventKindWord(e.kind) + "," + csvField(eventDetail(e)) + "," +
           csvNumber(e.mass, 6) + "\n";
    std::fputs(row.c_str(), out);
  }
}

// Loops over dayColumns for the header and again for every record, so a new column needs no change
// here.
void writeDaysCsv(std::FILE* out, const DayResults& results) {
  std::string header;
  for (const ResultColumn<DayRecord>& column : dayColumns()) header += std::string(column.name) + ",";
  // Each name brought its own comma, so the last one is overwritten by the line break. This needs
  // at least one column, as back() on an empty string is undefined; the same holds for the rows
  // below.
  header.back() = '\n';
  std::fputs(header.c_str(), out);
  for (const DayRecord& d : results.days) {
    std::string row;
    for (const ResultColumn<DayRecord>& column : dayColumns()) {
      const double value = column.value(results, d);
      // Counts come as double because all columns share one function type. The cast drops the
      // decimals that to_string would print for a double, so 3.0 reads "3". A whole-number column
      // must therefore be finite and fit an int; a value that can be NaN needs a number of
      // decimals, which sends it through csvNumber and leaves the field empty.
      row += column.decimals == kWholeNumber ? std::to_string(static_cast<int>(value))
                                             : csvNumber(value, column.decimals);
      row += ",";
    }
    row.back() = '\n';
    std::fputs(row.c_str(), out);
  }
}

// Appends the summary to one string from top to bottom, so the order of the calls is the order of
// the keys. The small functions below share `json`, `first` and `indent` by reference: they work
// only in sequence, and open and close must come in pairs.
std::string summaryJson(const DayResults& results, const RunRecord& run) {
  const DaySummary& s = results.summary;
  std::string json = "{\n";
  // True while the innermost open object has no entry yet, which decides whether a comma is due.
  bool first = true;
  std::string indent = "  ";
  // Each entry on its own line; objects and lists open and close around their entries.
  auto key = [&](std::string_view name) {
    json += first ? "" : ",\n";
    first = false;
    json += indent;
    appendJsonString(json, name);
    json += ": ";
  };
  auto number = [&](std::string_view name, double value) {
    key(name);
    appendJsonNumber(json, value);
  };
  auto text = [&](std::string_view name, std::string_view value) {
    key(name);
    appendJsonString(json, value);
  };
  auto flag = [&](std::string_view name, bool value) {
    key(name);
    json += trueFalse(value);
  };
  // Sets `first` again for the entries inside; key() has to run before that, as it still belongs
  // to the parent.
  auto open = [&](std::string_view name) {
    key(name);
    json += "{\n";
    indent += "  ";
    first = true;
  };
  // Takes back the two spaces that open() added. The object just closed is itself an entry of its
  // parent, so `first` becomes false and the next key gets its comma.
  auto close = [&] {
    indent.resize(indent.size() - 2);
    json += "\n" + indent + "}";
    first = false;
  };
  // A list on one line, [a, b, c]: whole numbers as they are, other values as `write` puts them.
  auto list = [&](std::string_view name, const auto& values, auto write) {
    key(name);
    json += "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      json += i == 0 ? "" : ", ";
      write(values[i]);
    }
    json += "]";
  };
  const auto wholeNumber = [&](int value) { json += std::to_string(value); };

  number("schema_version", kSummarySchemaVersion);
  // The verdict is worked out here from the summary rather than read from the results.
  const DayVerdict verdict = judgeDay(s);
  open("verdict");
  flag("passed", verdict.passed);
  // One line per reason: {"criterion": "fill_time_p95_s", "threshold": 300, "figure": 459, "text": ...}.
  key("reasons");
  json += "[";
  for (std::size_t i = 0; i < verdict.reasons.size(); ++i) {
    const VerdictReason& reason = verdict.reasons[i];
    // The reasons are laid out by hand, two spaces deeper than the current indent, as key() would
    // put each member on a line of its own.
    json += (i == 0 ? "\n" : ",\n") + indent + "  {\"criterion\": ";
    appendJsonString(json, reason.criterion);
    json += ", \"threshold\": ";
    appendJsonNumber(json, reason.threshold);
    json += ", \"figure\": ";
    appendJsonNumber(json, reason.figure);
    json += ", \"text\": ";
    appendJsonString(json, reason.text);
    json += "}";
  }
  // Without reasons the list closes on the same line as []; otherwise the bracket gets its own
  // line under the key.
  json += verdict.reasons.empty() ? "]" : "\n" + indent + "]";
  // What the judge compared, by criterion: the day's figures and the thresholds (null: none).
  const CriterionValues figures = verdictFigures(s);
  // Both objects get the same keys in the order of kCriteria. The value is looked up by the
  // criterion's own number, so that order does not matter to the lookup. An absent value is passed
  // on as NaN.
  for (const auto& [name, values] :
       {std::pair{"thresholds", &s.thresholds}, std::pair{"figures", &figures}}) {
    open(name);
    for (const CriterionInfo& info : kCriteria)
      number(info.word, (*values)[static_cast<std::size_t>(info.criterion)].value_or(NAN));
    close();
  }
  close();
  open("start");
  text("mode", s.start.periodic ? "periodic" : "full");
  number("iterations", s.start.iterations);
  flag("converged", s.start.converged);
  // The days the run took: the periodic start's runs and the reported one.
  number("simulated_days", s.days * (s.start.iterations + 1));
  number("storage_fall_kg_per_day", s.start.storageFall);
  close();
  open("storage");
  number("start_kg", s.storageStart);
  number("end_kg", s.storageEnd);
  number("change_kg", s.storageEnd - s.storageStart);
  number("last_day_change_kg", s.lastDayStorageChange);
  flag("held", s.lastDayHeld);
  number("tolerance_kg", s.storageTolerance);
  number("capacity_kg", s.storageCapacity);
  close();
  number("vehicles_to_target_percent", vehiclesToTargetPercent(s));
  number("dispensers", s.dispensers);
  number("target_soc_percent", s.targetSoc);
  number("demand_kg", s.demand);
  number("needed_kg", s.needed);
  number("dispensed_kg", s.dispensed);
  number("served_percent", s.servedPercent);
  number("vehicles_scheduled", s.vehiclesScheduled);
  number("vehicles_served_to_target", s.servedToTarget);
  number("vehicles_below_target", s.belowTarget);
  number("vehicles_without_gas", s.withoutGas);
  number("fills", s.fills);
  open("fill_duration_s");
  number("min", s.fillDurationMin);
  number("median", s.fillDurationMedian);
  number("max", s.fillDurationMax);
  number("p95_with_gas", s.fillDurationP95);
  close();
  // Without a fill there is no measured temperature or pressure, so NaN is passed instead of
  // whatever the summary holds.
  number("peak_gas_temperature_c", s.fills > 0 ? celsius(s.peakGasTemperature) : NAN);
  number("lowest_gas_temperature_c", s.fills > 0 ? celsius(s.lowestGasTemperature) : NAN);
  number("peak_vehicle_pressure_mpa", s.fills > 0 ? megapascal(s.peakVehiclePressure) : NAN);
  // One line per hour: {"hour": 0, "vehicles": 2, ...}.
  auto inlineNumber = [&](std::string_view name, double value, bool firstMember) {
    json += firstMember ? "{" : ", ";
    appendJsonString(json, name);
    json += ": ";
    appendJsonNumber(json, value);
  };
  key("hours");
  json += "[";
  // An hour without vehicles still gets its line, so the list has kHoursPerDay entries and the
  // position in it equals `hour`.
  for (int h = 0; h < kHoursPerDay; ++h) {
    const HourSummary& hour = s.hours[h];
    json += (h == 0 ? "\n" : ",\n") + indent + "  ";
    inlineNumber("hour", h, true);
    inlineNumber("vehicles", hour.vehicles, false);
    inlineNumber("demand_kg", hour.demand, false);
    inlineNumber("needed_kg", hour.needed, false);
    inlineNumber("dispensed_kg", hour.dispensed, false);
    inlineNumber("served_to_target", hour.servedToTarget, false);
    inlineNumber("below_target", hour.belowTarget, false);
    inlineNumber("without_gas", hour.withoutGas, false);
    json += "}";
  }
  json += "\n" + indent + "]";
  open("safety");
  number("gas_temperature_limit_c", celsius(kGasTemperatureLimit));
  text("tank_class", s.tankClass);
  // A limit of 0 means that no limit applies, so NaN is passed on; the table says "not screened"
  // in the same case.
  number("pressure_limit_mpa", s.pressureLimit > 0.0 ? megapascal(s.pressureLimit) : NAN);
  list("over_temperature_fills", s.overTemperatureFills, wholeNumber);
  list("over_pressure_fills", s.overPressureFills, wholeNumber);
  list("below_target_fills", s.belowTargetFills, wholeNumber);
  close();
  // The vehicles of the modelled dispenser that received no gas: {"hour": 18, "position": 2, ...}.
  key("unserved_vehicles");
  json += "[";
  bool firstVehicle = true;
  for (const FillRecord& f : results.fills) {
    // A vehicle that reached its target is left out even if its mass is below kNoGasMass. What
    // remains ended short of the target with less than that mass.
    if (f.reachedTarget || f.mass >= kNoGasMass) continue;
    json += firstVehicle ? "" : ", ";
    firstVehicle = false;
    // The opening brace comes from the call marked true, so each branch marks exactly one member:
    // the day when there are several, else the hour.
    if (severalDays(results)) {
      inlineNumber("day", f.day, true);
      inlineNumber("hour", f.hour, false);
    } else {
      inlineNumber("hour", f.hour, true);
    }
    inlineNumber("position", f.position, false);
    // A vehicle that was not connected has no fill number, so NaN takes its place and the member
    // stays in the object.
    inlineNumber("fill", f.fill > 0 ? f.fill : NAN, false);
    json += ", \"end_reason\": ";
    appendJsonString(json, fillEndWord(f.endReason));
    json += "}";
  }
  json += "]";
  open("lowest_bank_pressure_mpa");
  for (int c = 0; c < 3; ++c) {
    const ClassLowestPressure& lowest = s.lowestPressure[c];
    // A class without a finite pressure keeps its key with null, so the object has the same three
    // keys in every summary.
    if (!lowest.present || !std::isfinite(lowest.pressure)) {
      key(kClassPrefix[c]);
      json += "null";
      continue;
    }
    open(kClassPrefix[c]);
    number("pressure_mpa", megapascal(lowest.pressure));
    // Class codes start at 1 and c at 0: c = 1 with bank 2 is passed as {2, 2} and reads "MP2".
    text("bank", bankText({c + 1, lowest.bank}));
    number("time_s", lowest.time);
    close();
  }
  close();
  open("supply");
  text("mode", s.supply);
  number("gh2_delivered_kg", s.gh2Delivered);
  number("gh2_deliveries", s.gh2Deliveries);
  number("gh2_delivery_limit", s.gh2DeliveryLimit);
  flag("gh2_delivery_limit_reached", s.gh2DeliveryLimitReached);
  number("lh2_delivered_kg", s.lh2Delivered);
  number("lh2_deliveries", s.lh2Deliveries);
  number("lh2_pumped_kg", s.lh2Pumped);
  number("pipeline_kg", s.pipelineSupplied);
  number("produced_kg", s.produced);
  number("swapped_in_kg", s.swappedIn);
  number("swapped_out_kg", s.swappedOut);
  number("swaps_started", s.swapsStarted);
  number("swaps_completed", s.swapsCompleted);
  number("swap_limit", s.swapLimit);
  flag("swap_limit_reached", s.swapLimitReached);
  close();
  open("compressors");
  const std::pair<const char*, const CompressorTally*> compressors[] = {{"hp", &s.hpCompressor},
                                                                        {"mp", &s.mpCompressor}};
  for (const auto& [name, tally] : compressors) {
    open(name);
    number("running_hours", tally->runningTime / kSecondsPerHour);
    number("starts", tally->starts);
    number("pair_changes", tally->pairChanges);
    number("moved_kg", tally->mass);
    close();
  }
  flag("hp_is_booster", s.booster);
  close();
  // Without a queue the key is left out altogether, unlike "energy" and "cost", which become null.
  // Readers have to test whether it is there.
  if (s.queue.present) {
    const QueueSummary& q = s.queue;
    open("queue");
    open("wait_s");
    number("mean", q.waitMean);
    number("p50", q.waitP50);
    number("p95", q.waitP95);
    number("max", q.waitMax);
    close();
    number("vehicles_balked", q.balked);
    number("vehicles_left_queue", q.leftQueue);
    number("vehicles_waiting_at_day_end", q.stillWaiting);
    number("max_queue_length", q.mostWaiting);
    list("dispenser_utilisation_percent", q.dispenserUtilisation,
         [&](double value) { appendJsonNumber(json, value); });
    open("busiest_hour");
    number("hour", q.busiestHour);
    number("fills", q.busiestHourFills);
    number("kg", q.busiestHourMass);
    close();
    close();
  }
  // Objects on one line, nested ones too: {"a": 1, "b": {"c": 2}}.
  bool firstMember = true;
  // The counterpart of key() for objects on one line. It has its own flag, so writing such an
  // object does not disturb the commas between the entries around it.
  auto member = [&](std::string_view name) {
    json += firstMember ? "" : ", ";
    firstMember = false;
    appendJsonString(json, name);
    json += ": ";
  };
  auto lineNumber = [&](std::string_view name, double value) {
    member(name);
    appendJsonNumber(json, value);
  };
  // An empty name opens an object whose key has already been written by key(), as for "energy" and
  // "cost"; a name makes it a nested member. The flag is reset last, after member() has used it
  // for the parent's comma.
  auto lineOpen = [&](std::string_view name) {
    if (!name.empty()) member(name);
    json += "{";
    firstMember = true;
  };
  // The closed object counts as a member of the one around it, so what follows gets a comma.
  auto lineClose = [&] {
    json += "}";
    firstMember = false;
  };
  // The day's electricity by consumer; null when no energy observer watched the day.
  key("energy");
  // Tests the flag rather than the figures, so a watched day that used nothing is told apart from
  // one that nobody watched.
  if (results.energy.observed) {
    const EnergyUse& e = results.energy.total;
    lineOpen({});
    for (const EnergyConsumer& consumer : kEnergyConsumers)
      lineNumber(consumer.word, kilowattHours(e.*consumer.field));
    lineNumber("total_kwh", kilowattHours(e.total()));
    // Guards the division: a day that dispensed nothing has no figure per kilogram.
    lineNumber("kwh_per_kg_dispensed", s.dispensed > 0.0 ? kilowattHours(e.total()) / s.dispensed : NAN);
    lineClose();
  } else {
    json += "null";
  }
  // The levelised cost and what it is made of; null for a day that was not priced.
  key("cost");
  if (results.cost) {
    const DayCost& c = *results.cost;
    // A factor of 1 or NaN: multiplied into the members per kilogram, it turns them all to NaN
    // together when none is defined. Their keys stay, so the shape of the object does not depend
    // on the day. A new member per kilogram needs the factor as well.
    const double perKg = c.perKgDefined ? 1.0 : NAN;  // a day that needed nothing has no cost per kg
    const CostPerKg& k = c.perKg;
    lineOpen({});
    member("currency");
    appendJsonString(json, c.currency);
    member("assumption");
    appendJsonString(json, severalDays(results) ? "every operating day of a year is the mean day of this run "
                                                  "at the year's utilisation"
                                                : "every operating day of a year is this day at the year's "
                                                  "utilisation");
    lineNumber("operating_days_per_year", c.operatingDays);
    lineNumber("utilisation", c.utilisation);
    lineNumber("levelised_cost_per_kg", perKg * k.total());
    lineNumber("station_share_per_kg", perKg * k.station());
    lineOpen("breakdown_per_kg");
    lineNumber("capital", perKg * k.capital);
    lineNumber("replacements", perKg * k.replacements);
    lineNumber("fixed_operation", perKg * k.fixedOperation());
    lineNumber("electricity", perKg * k.electricityTotal());
    lineNumber("hydrogen", perKg * k.supply());
    lineNumber("unserved", perKg * k.unserved);
    lineClose();
    lineOpen("parts_per_kg");
    lineNumber("labour", perKg * k.labour);
    lineNumber("maintenance", perKg * k.maintenance);
    lineNumber("insurance", perKg * k.insurance);
    lineNumber("property_tax", perKg * k.propertyTax);
    lineNumber("rent", perKg * k.rent);
    lineNumber("electricity_energy", perKg * k.electricity);
    lineNumber("demand_charge", perKg * k.demandCharge);
    lineNumber("hydrogen_bought", perKg * k.hydrogen);
    lineNumber("deliveries", perKg * k.deliveries);
    lineClose();
    // The total sum, while "capital" inside breakdown_per_kg is its share per kilogram. The same
    // name is possible because the two sit in different objects.
    lineNumber("capital", c.totalCapital);
    lineOpen("capital_by_component");
    lineNumber("storage", c.capital.storage);
    lineNumber("compressors", c.capital.compressors);
    lineNumber("dispensers", c.capital.dispensers);
    lineNumber("chiller", c.capital.chiller);
    lineNumber("lh2_storage", c.capital.lh2Storage);
    lineNumber("electrolyser", c.capital.electrolyser);
    lineNumber("site", c.capital.site);
    lineClose();
    lineOpen("indirect_capital");
    lineNumber("site_preparation", c.indirect.sitePreparation);
    lineNumber("engineering", c.indirect.engineering);
    lineNumber("permitting", c.indirect.permitting);
    lineNumber("contingency", c.indirect.contingency);
    lineClose();
    lineNumber("yearly_fixed_operation", c.yearlyFixedOperation);
    lineNumber("yearly_demand_charge", c.yearlyDemandCharge);
    lineOpen("per_day");
    lineNumber("needed_kg", c.perDay.needed);
    lineNumber("dispensed_kg", c.perDay.dispensed);
    lineNumber("unserved_kg", c.perDay.unserved);
    lineNumber("electricity", c.perDay.electricity);
    // Powers are held in watts and written in kilowatts; the sizes below are treated alike.
    lineNumber("peak_kw", c.perDay.peakPower / kWattsPerKilowatt);
    lineNumber("hydrogen_bought_kg", c.perDay.hydrogenBought);
    lineNumber("hydrogen", c.perDay.hydrogen);
    lineNumber("deliveries", c.perDay.deliveries);
    lineNumber("delivery_cost", c.perDay.deliveryCost);
    lineNumber("unserved_cost", c.perDay.unservedCost);
    lineClose();
    lineNumber("lifetime_needed_kg", c.lifetimeNeeded);
    lineOpen("sizes");
    lineNumber("storage_kg", c.sizes.storage);
    lineNumber("hp_compressor_unit_kw", c.sizes.hpCompressorUnitPower / kWattsPerKilowatt);
    lineNumber("mp_compressor_unit_kw", c.sizes.mpCompressorUnitPower / kWattsPerKilowatt);
    lineNumber("chiller_kw", c.sizes.chillerLoad / kWattsPerKilowatt);
    lineNumber("lh2_storage_kg", c.sizes.lh2Storage);
    lineNumber("electrolyser_kw", c.sizes.electrolyserPower / kWattsPerKilowatt);
    lineClose();
    lineClose();
  } else {
    json += "null";
  }
  number("storage_start_kg", s.storageStart);
  number("storage_end_kg", s.storageEnd);
  number("balance_error_kg", s.balanceError);
  number("balance_max_step_error_kg", s.balanceMaxStepError);
  number("events_recorded", static_cast<double>(results.events.size()));
  number("events_not_recorded", s.eventsNotRecorded);
  // These entries exist only for a run of several days, so readers of a single day's summary must
  // not expect them.
  if (severalDays(results)) {
    number("days", s.days);
    open("steady_state");
    number("storage_trend_kg_per_day", s.storageTrend);
    flag("last_day_held", s.lastDayHeld);
    close();
  }
  number("wall_time_s", s.wallTime);
  open("station");
  key("file");
  // An empty path becomes null, so that readers can tell a run without a station file from one
  // with a name.
  if (run.stationFile.empty())
    json += "null";
  else
    appendJsonString(json, run.stationFile);
  list("settings", run.settings, [&](const std::string& setting) { appendJsonString(json, setting); });
  close();
  list("notes", run.notes, [&](const std::string& note) { appendJsonString(json, note); });
  // The outermost brace was written by hand at the top, so it is closed by hand. Each open() must
  // have met its close() by now, or the braces do not match.
  json += "\n}\n";
  return json;
}

namespace {

// A run of several days: the storage's trend, then one line per day.
void appendDayLines(std::string& table, const DayResults& results) {
  // Needs at least one record in `days`, as back() on an empty vector is undefined.
  // formatSummaryTable calls this only when severalDays holds.
  const DaySummary& s = results.summary;
  const DayRecord& last = results.days.back();
  // A dash marks a figure that a day does not have, so the columns to its right keep their places.
  const auto shown = [](double value, int decimals) {
    return std::isfinite(value) ? fixedText(value, decimals) : std::string("-");
  };
  // The plus sign is added by hand for 0 and above, while a negative number brings its own sign.
  table += "  " + padRight("storage trend", 24) + " " + (s.storageTrend >= 0.0 ? "+" : "") +
           fixedText(s.storageTrend, 2) +
           " kg/day over the days after the first: " + (s.lastDayHeld ? "held" : "did not hold") +
           "; the last day " + fixedText(last.storageStart, 2) + " -> " + fixedText(last.storageEnd, 2) +
           " kg\n";
  // The columns, each right-aligned in its width after a space.
  const std::pair<const char*, std::size_t> columns[] = {{"demand kg", 10},
                                                         {"dispensed", 10},
                                                         {"served %", 8},
                                                         {"to target", 11},
                                                         {"deliv.", 6},
                                                         {"swaps", 6},
                                                         {"storage start -> end", 21},
                                                         {"lowest HP/MP/LP MPa", 20},
                                                         {"peak C", 7}};
  table += "  " + padRight("day", 8);
  for (const auto& [title, width] : columns) {
    table += ' ';
    table += padLeft(title, width);
  }
  table += "\n";
  for (const DayRecord& d : results.days) {
    std::string lowest;
    for (int c = 0; c < 3; ++c) {
      if (c > 0) lowest += '/';
      lowest += shown(megapascal(d.lowestPressure[c]), 1);
    }
    // The storage field fills its column exactly: 9 for the start, 4 for the arrow and 8 for the
    // end make the 21 given above. The count to target is set against the vehicles scheduled, as
    // in "38/40".
    const std::string fields[] = {
        fixedText(d.demand, 2),
        fixedText(d.dispensed, 2),
        fixedText(d.servedPercent, 1),
        std::to_string(d.servedToTarget) + "/" + std::to_string(d.vehiclesScheduled),
        std::to_string(d.deliveries),
        std::to_string(d.swaps),
        padLeft(fixedText(d.storageStart, 2), 9) + " -> " + padLeft(fixedText(d.storageEnd, 2), 8),
        lowest,
        shown(celsius(d.peakGasTemperature), 1)};
    table += "  " + padRight(std::to_string(d.day), 8);
    for (std::size_t k = 0; k < std::size(fields); ++k) {
      table += ' ';
      table += padLeft(fields[k], columns[k].second);
    }
    table += "\n";
  }
}

// "3 of 6 deliveries (limit reached)" of a day; over several days, whose limit is each day's,
// "41 deliveries (at most 6 a day, reached on 3 days)".
std::string dailyLimitText(const DayResults& results, int used, int limit, bool reached,
                           bool DayRecord::*reachedOnDay, const char* what) {
  // A single day uses `reached`; over several days that argument plays no part and the flags of
  // the day records are counted instead. The limit belongs to one day, so "41 of 6" would make no
  // sense there.
  if (!severalDays(results))
    return std::to_string(used) + " of " + std::to_string(limit) + " " + what +
           (reached ? " (limit reached)" : "");
  // The member pointer picks which daily flag is counted, so deliveries and swaps can share this
  // code.
  const auto days = std::count_if(results.days.begin(), results.days.end(),
                                  [&](const DayRecord& day) { return day.*reachedOnDay; });
  return std::to_string(used) + " " + what + " (at most " + std::to_string(limit) + " a day, reached on " +
         std::to_string(days) + (days == 1 ? " day)" : " days)");
}

// "Start: periodic, steady after 4 runs (5 days run)" or "Start: full banks".
std::string startText(const DaySummary& s) {
  // Words the three outcomes: full banks, a periodic start that became steady, and one that did
  // not. The last also gives the storage's drift, which shows how far from steady it was.
  const RunStart& start = s.start;
  if (!start.periodic) return "Start: full banks (day.start = \"full\")";
  const std::string daysRun = std::to_string(s.days * (start.iterations + 1));
  if (start.converged)
    return "Start: periodic, steady after " + std::to_string(start.iterations) +
           (start.iterations == 1 ? " run" : " runs") + " (" + daysRun + " days run)";
  // A positive fall means that the storage lost mass. The word carries the sign and the number is
  // absolute, so -0.5 reads "rose 0.50 kg a day".
  return "Start: periodic, not steady after " + std::to_string(start.iterations) + " runs (" + daysRun +
         " days run; the storage " + (start.storageFall >= 0.0 ? "fell " : "rose ") +
         fixedText(std::abs(start.storageFall), 2) + " kg a day over the later runs)";
}

// "Storage: 112.90 -> 80.50 kg (-32.40 kg), held within 0.11 kg" of the run, the last day's change
// besides for several days.
std::string storageText(const DaySummary& s) {
  const auto signedKg = [](double kg) { return (kg >= 0.0 ? "+" : "") + fixedText(kg, 2) + " kg"; };
  // The bracket opened here is closed after the optional part on the last day, so that both
  // changes stand inside it.
  std::string text = "Storage: " + fixedText(s.storageStart, 2) + " -> " + fixedText(s.storageEnd, 2) +
                     " kg (" + signedKg(s.storageEnd - s.storageStart);
  if (s.days > 1) text += "; the last day " + signedKg(s.lastDayStorageChange);
  // "held" and the tolerance refer to the last day, not to the whole run: over several days the
  // first change may be large while the text still says "held".
  text += "), " + std::string(s.lastDayHeld ? "held" : "did not hold") + " within " +
          fixedText(s.storageTolerance, 2) + " kg";
  return text;
}

}  // namespace

// Builds the text of summary.txt line by line. Rows that do not apply, such as the queue, the
// electricity or the cost, are left out instead of shown empty. The figures come from the summary
// that summaryJson reads, rounded here for reading.
std::string formatSummaryTable(const DayResults& results) {
  const DaySummary& s = results.summary;
  using std::to_string;
  const auto kilograms = [](double mass) { return fixedText(mass, 2) + " kg"; };
  const auto hours = [](double time) { return fixedText(time / kSecondsPerHour, 2) + " h"; };
  std::string table;
  // Starts a line and leaves it open: two spaces, the title padded to 24 and one more space, so
  // that values line up. The caller appends the value and the line break.
  auto row = [&](const char* title) { table += "  " + padRight(title, 24) + " "; };
  const DayVerdict verdict = judgeDay(s);
  table += verdict.passed ? "Verdict: passed" : "Verdict: failed: ";
  // The reasons follow the verdict directly, which relies on a passed verdict having none.
  for (std::size_t i = 0; i < verdict.reasons.size(); ++i)
    table += (i == 0 ? "" : ", ") + verdict.reasons[i].text;
  // Looks for the criterion on vehicles to target among the reasons. If it is there, its text
  // covers the percentage and the addition below would repeat it. kCriteria is indexed by the
  // enum's number here, so its entries must stay in the order of the enum.
  const bool toTargetGiven =
      std::any_of(verdict.reasons.begin(), verdict.reasons.end(), [](const VerdictReason& r) {
        return r.criterion == kCriteria[static_cast<std::size_t>(Criterion::vehiclesToTarget)].word;
      });
  if (!verdict.passed && !toTargetGiven)
    table += " (" + fixedText(vehiclesToTargetPercent(s), 1) + " % of vehicles to target)";
  table += "\n" + startText(s) + "\n" + storageText(s);
  table += severalDays(results) ? "\nRun of " + to_string(s.days) + " days" : std::string("\nDay summary");
  if (s.dispensers > 1)
    table += " (" + to_string(s.dispensers) + " dispensers; masses and vehicles count all)";
  table += "\n";
  row("demand (fills to 100 %)");
  table += kilograms(s.demand) + "\n";
  row("needed to target SOC");
  table += kilograms(s.needed) + " (target " + fixedText(s.targetSoc, 1) + " %)\n";
  row("dispensed");
  table += kilograms(s.dispensed) + ", " + fixedText(s.servedPercent, 1) + " % of needed\n";
  row("vehicles");
  table += to_string(s.vehiclesScheduled) + (s.queue.present ? " arrived: " : " scheduled: ") +
           to_string(s.servedToTarget) + " to target, " + to_string(s.belowTarget) + " below target, " +
           to_string(s.withoutGas) + " without gas\n";
  if (s.withoutGas > 0) {
    row("without gas, by hour");
    bool firstHour = true;
    // Hours without such a vehicle are skipped, and hours below 10 get a leading zero: "07 h: 2,
    // 18 h: 1".
    for (int h = 0; h < kHoursPerDay; ++h) {
      if (s.hours[h].withoutGas == 0) continue;
      table += (firstHour ? "" : ", ") + std::string(h < 10 ? "0" : "") + to_string(h) +
               " h: " + to_string(s.hours[h].withoutGas);
      firstHour = false;
    }
    table += "\n";
  }
  if (s.queue.present) {
    const QueueSummary& q = s.queue;
    row("wait for a dispenser");
    table += "mean " + fixedText(q.waitMean, 0) + " s, median " + fixedText(q.waitP50, 0) + " s, p95 " +
             fixedText(q.waitP95, 0) + " s, max " + fixedText(q.waitMax, 0) + " s\n";
    row("left without a fill");
    table += to_string(q.balked) + " balked, " + to_string(q.leftQueue) + " left the queue, " +
             to_string(q.stillWaiting) + " still waiting at the end (longest queue " +
             to_string(q.mostWaiting) + ")\n";
    row("dispensers in use");
    // One percentage per dispenser in list order, so the position tells which dispenser it is.
    for (std::size_t i = 0; i < q.dispenserUtilisation.size(); ++i)
      table += (i == 0 ? "" : ", ") + fixedText(q.dispenserUtilisation[i], 1) + " %";
    table += s.days > 1 ? " of the run\n" : " of the day\n";
    row("busiest hour");
    table += (q.busiestHour < 10 ? "0" : "") + to_string(q.busiestHour) +
             " h: " + to_string(q.busiestHourFills) + " fills, " + fixedText(q.busiestHourMass, 2) + " kg\n";
  }
  row("fill duration");
  table += "min " + fixedText(s.fillDurationMin, 0) + " s, median " + fixedText(s.fillDurationMedian, 0) +
           " s, p95 " + fixedText(s.fillDurationP95, 0) + " s, max " + fixedText(s.fillDurationMax, 0) +
           " s (" + to_string(s.fills) + " fills)\n";
  row("gas temperature");
  // Without a fill the row says so, as the peaks in the summary would then describe no vehicle.
  table += s.fills > 0 ? "peak " + fixedText(celsius(s.peakGasTemperature), 1) + " C, lowest " +
                             fixedText(celsius(s.lowestGasTemperature), 1) + " C\n"
                       : std::string("none: no fill\n");
  row("peak vehicle pressure");
  table += s.fills > 0 ? fixedText(megapascal(s.peakVehiclePressure), 2) + " MPa\n"
                       : std::string("none: no fill\n");
  row("over 85 C");
  table += s.overTemperatureFills.empty() ? "none\n" : "fills " + fillList(s.overTemperatureFills) + "\n";
  row("over pressure limit");
  // Keeps two cases apart: "none" means that fills were screened and stayed within the limit,
  // while a limit of 0 means that no screening took place.
  if (s.pressureLimit > 0.0) {
    table += "(" + s.tankClass + ", " + fixedText(megapascal(s.pressureLimit), 2) + " MPa) ";
    table += s.overPressureFills.empty() ? "none\n" : "fills " + fillList(s.overPressureFills) + "\n";
  } else {
    table += "not screened: the tank density names no tank class\n";
  }
  row("below target SOC");
  table += s.belowTargetFills.empty() ? "none\n" : "fills " + fillList(s.belowTargetFills) + "\n";
  row("lowest bank pressure");
  bool firstClass = true;
  // Classes that are absent or have no finite pressure are passed over, so the separator depends
  // on what was written and not on c. If none qualifies, the row keeps its title alone.
  for (int c = 0; c < 3; ++c) {
    const ClassLowestPressure& lowest = s.lowestPressure[c];
    if (!lowest.present || !std::isfinite(lowest.pressure)) continue;
    table += std::string(firstClass ? "" : ", ") + kClassPrefix[c] + " " +
             fixedText(megapascal(lowest.pressure), 2) + " MPa (" + kClassPrefix[c] + to_string(lowest.bank) +
             " at " + fixedText(lowest.time, 0) + " s)";
    firstClass = false;
  }
  table += "\n";
  row("supply");
  // Shows the figures of the supply mode in use, whereas summaryJson writes those of all modes.
  switch (s.supplyMode) {
    case SupplyMode::gh2Delivery:
      table += "GH2 " + kilograms(s.gh2Delivered) + " in " +
               dailyLimitText(results, s.gh2Deliveries, s.gh2DeliveryLimit, s.gh2DeliveryLimitReached,
                              &DayRecord::gh2DeliveryLimitReached, "deliveries") +
               "\n";
      break;
    case SupplyMode::lh2Delivery:
      table += "LH2 " + kilograms(s.lh2Delivered) + " in " + to_string(s.lh2Deliveries) + " deliveries, " +
               kilograms(s.lh2Pumped) + " pumped\n";
      break;
    case SupplyMode::trailerSwap:
      // Completed swaps are set against the limit here; summary.json gives the started ones as
      // well.
      table += "swapped in " + kilograms(s.swappedIn) + ", out " + kilograms(s.swappedOut) + " in " +
               dailyLimitText(results, s.swapsCompleted, s.swapLimit, s.swapLimitReached,
                              &DayRecord::swapLimitReached, "swaps") +
               "\n";
      break;
    case SupplyMode::pipeline:
      table += "pipeline " + kilograms(s.pipelineSupplied) + "\n";
      break;
    case SupplyMode::onsiteProduction:
      table += "produced " + kilograms(s.produced) + "\n";
      break;
    case SupplyMode::none:
      table += "none\n";
      break;
  }
  row("compressors");
  table += std::string(s.booster ? "HP booster " : "HP ") + hours(s.hpCompressor.runningTime) + " (" +
           kilograms(s.hpCompressor.mass) + "), MP " + hours(s.mpCompressor.runningTime) + " (" +
           kilograms(s.mpCompressor.mass) + ")\n";
  if (results.energy.observed) {
    const double used = kilowattHours(results.energy.total.total());
    row("electricity");
    // The use per kilogram is added only when something was dispensed, which keeps the division
    // from meeting 0.
    table += fixedText(used, 2) + " kWh" +
             (s.dispensed > 0.0 ? ", " + fixedText(used / s.dispensed, 3) + " kWh/kg dispensed" : "") + "\n";
  }
  if (results.cost) {
    const DayCost& c = *results.cost;
    const CostPerKg& k = c.perKg;
    row("levelised cost");
    // The total and the shares in the line are per kilogram needed, not dispensed. A station that
    // failed its verdict is still priced, and the line says so. When nothing was needed there is
    // no such cost to print.
    if (c.perKgDefined)
      table += fixedText(k.total(), 2) + " " + c.currency + "/kg needed" +
               (judgeDay(s).passed ? "" : " (station fails its verdict)") + ": station " +
               fixedText(k.station(), 2) + " (capital " + fixedText(k.capital, 2) + ", replacements " +
               fixedText(k.replacements, 2) + ", fixed operation " + fixedText(k.fixedOperation(), 2) +
               ", electricity " + fixedText(k.electricityTotal(), 2) + "), hydrogen " +
               fixedText(k.supply(), 2) + ", unserved " + fixedText(k.unserved, 2) + "\n";
    else
      table += "none: nothing was needed\n";
  }
  row("hydrogen balance error");
  table += generalText(s.balanceError, 3) + " kg\n";
  if (severalDays(results)) appendDayLines(table, results);
  row("wall time");
  table += fixedText(s.wallTime, 2) + " s\n";
  return table;
}

// Returns a sentence on the first figure that is not finite or is negative where that is
// impossible, or nullopt when none is found. The order of the list decides which one is named if
// several are wrong.
std::optional<std::string> unsoundFigure(const DayResults& results) {
  const DaySummary& s = results.summary;
  struct Figure {
    std::string name;
    double value;
    bool signedFigure;  // may be below 0
  };
  // Temperature and pressure are tested in kelvin and pascal, unconverted. A peak below 0 C is
  // therefore fine, while one below 0 K is not. The balance error and the storage trend may take
  // either sign.
  std::vector<Figure> figures = {
      {"the demand (kg)", s.demand, false},
      {"the mass needed to target (kg)", s.needed, false},
      {"the dispensed mass (kg)", s.dispensed, false},
      {"the peak gas temperature (K)", s.peakGasTemperature, false},
      {"the peak vehicle pressure (Pa)", s.peakVehiclePressure, false},
      {"the GH2 delivered (kg)", s.gh2Delivered, false},
      {"the LH2 delivered (kg)", s.lh2Delivered, false},
      {"the LH2 pumped (kg)", s.lh2Pumped, false},
      {"the pipeline's supply (kg)", s.pipelineSupplied, false},
      {"the production (kg)", s.produced, false},
      {"the mass swapped in (kg)", s.swappedIn, false},
      {"the mass swapped out (kg)", s.swappedOut, false},
      {"the storage at the start (kg)", s.storageStart, false},
      {"the storage at the end (kg)", s.storageEnd, false},
      {"the hydrogen balance error (kg)", s.balanceError, true},
      {"the storage trend (kg/day)", s.storageTrend, true},
  };
  // A class that the station does not have is left out, since its pressure means nothing.
  for (int c = 0; c < 3; ++c)
    if (s.lowestPressure[c].present)
      figures.push_back({std::string("the lowest ") + kClassPrefix[c] + " bank pressure (Pa)",
                         s.lowestPressure[c].pressure, false});
  // Added without a test of `observed`, so the totals must be finite and not negative even for a
  // run that nobody watched.
  for (const EnergyConsumer& consumer : kEnergyConsumers)
    figures.push_back(
        {std::string("the electricity ") + consumer.word, results.energy.total.*consumer.field, false});
  if (results.cost) {
    const DayCost& c = *results.cost;
    figures.push_back({"the capital", c.totalCapital, false});
    figures.push_back({"the yearly fixed operation", c.yearlyFixedOperation, false});
    figures.push_back({"the yearly demand charge", c.yearlyDemandCharge, false});
    figures.push_back({"the day's electricity cost", c.perDay.electricity, false});
    figures.push_back({"the day's hydrogen cost", c.perDay.hydrogen, false});
    figures.push_back({"the day's delivery cost", c.perDay.deliveryCost, false});
    figures.push_back({"the day's unserved cost", c.perDay.unservedCost, false});
    // Without a defined cost per kilogram the total is not tested, as a day that needed nothing is
    // no error.
    if (c.perKgDefined) figures.push_back({"the levelised cost per kg", c.perKg.total(), false});
  }
  for (const Figure& f : figures) {
    // NaN fails isfinite, so it is caught for signed figures too: a balance error of -0.2 passes
    // and NaN does not.
    if (std::isfinite(f.value) && (f.signedFigure || f.value >= 0.0)) continue;
    return f.name + " is " + (std::isnan(f.value) ? "not a number" : numberInMessage(f.value));
  }
  return std::nullopt;
}

// Writes the files one after another and returns the path of the first that failed, or nullopt
// when all were written. It stops there: files written before the failure stay, and later ones are
// not begun.
std::optional<std::string> writeResultFiles(const std::filesystem::path& directory, const DayResults& results,
                                            const RunRecord& run) {
  const std::filesystem::path fills = directory / "fills.csv";
  const std::filesystem::path events = directory / "events.csv";
  const std::filesystem::path json = directory / "summary.json";
  const std::filesystem::path table = directory / "summary.txt";
  const std::filesystem::path energy = directory / "energy.csv";
  if (!writeWith(fills, writeFillsCsv, results)) return fills.string();
  if (!writeWith(events, writeEventsCsv, results)) return events.string();
  if (!writeWith(energy, writeEnergyCsv, results)) return energy.string();
  if (!writeTextFile(json, summaryJson(results, run))) return json.string();
  if (!writeTextFile(table, formatSummaryTable(results))) return table.string();
  // A run of one day neither writes days.csv nor removes one that is already in the directory.
  if (severalDays(results)) {
    const std::filesystem::path days = directory / "days.csv";
    if (!writeWith(days, writeDaysCsv, results)) return days.string();
  }
  return std::nullopt;
}

}  // namespace h2station
