#include "io/result_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_input.h"
#include "base/units.h"

namespace h2station {
namespace {

constexpr const char* kClassPrefix[] = {"HP", "MP", "LP"};
constexpr std::size_t kListedFills = 12;  // fill numbers on one line of the summary table
constexpr const char* kFillsHeader =
    "fill,hour,position,start_s,end_s,duration_s,mass_kg,initial_pressure_mpa,final_pressure_mpa,"
    "initial_soc_percent,final_soc_percent,peak_gas_temperature_c,peak_pressure_mpa,reached_target,"
    "end_reason,needed_kg,over_temperature,over_pressure\n";
constexpr const char* kEventsHeader = "time_s,kind,detail,mass_kg\n";
constexpr const char* kEnergyHeader =
    "hour,hp_compressor_kwh,mp_compressor_kwh,precooling_kwh,lh2_pump_kwh,production_kwh,total_kwh\n";

// printf into the end of `text`.
[[gnu::format(printf, 2, 3)]] void appendf(std::string& text, const char* format, ...) {
  char buffer[256];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (written > 0)
    text.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
}

double megapascal(double pascal) {
  return pascal / kPascalPerMegapascal;
}

double celsius(double kelvin) {
  return kelvin - kCelsiusOffset;
}

double kilowattHours(double joules) {
  return joules / kJoulesPerKilowattHour;
}

const char* trueFalse(bool value) {
  return value ? "true" : "false";
}

std::string bankText(const BankName& bank) {
  if (bank.classCode < 1 || bank.classCode > 3) return "vehicle";
  std::string text;
  appendf(text, "%s%d", kClassPrefix[bank.classCode - 1], bank.bank);
  return text;
}

// A CSV field: quoted, with doubled quotes, when it holds a separator, a quote or a line break.
std::string csvField(std::string_view text) {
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
  if (!std::isfinite(value)) return {};
  std::string text;
  appendf(text, "%.*f", decimals, value);
  return text;
}

void appendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c == '\r') {
      json += "\\r";
    } else if (u < 0x20) {
      appendf(json, "\\u%04x", u);
    } else {
      json += c;
    }
  }
  json += '"';
}

// The shortest text that reads back as the same double; null for a value that is not finite.
void appendJsonNumber(std::string& json, double value) {
  if (!std::isfinite(value)) {
    json += "null";
    return;
  }
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  json.append(text, written.ptr);
}

// The first fill numbers of a table line, then how many more there are: summary.json and fills.csv
// name every one.
std::string fillList(const std::vector<int>& fills) {
  std::string text;
  const std::size_t listed = std::min(fills.size(), kListedFills);
  for (std::size_t i = 0; i < listed; ++i) appendf(text, i == 0 ? "%d" : " %d", fills[i]);
  if (fills.size() > listed) appendf(text, " and %zu more", fills.size() - listed);
  return text;
}

// Writes `text` to `path`; false when it could not be written completely.
bool writeTextFile(const std::filesystem::path& path, const std::string& text) {
  const FileHandle file = openFile(path.string(), "w");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  return written && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
}

bool writeWith(const std::filesystem::path& path, void (*write)(std::FILE*, const DayResults&),
               const DayResults& results) {
  const FileHandle file = openFile(path.string(), "w");
  if (!file) return false;
  write(file.get(), results);
  return std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
}

}  // namespace

void writeFillsCsv(std::FILE* out, const DayResults& results) {
  std::fputs(kFillsHeader, out);
  for (const FillRecord& f : results.fills) {
    const bool connected = f.fill > 0;
    std::string row = connected ? std::to_string(f.fill) : std::string();
    appendf(row, ",%d,%d,", f.hour, f.position);
    row += connected ? csvNumber(f.startTime, 0) + "," + csvNumber(f.endTime, 0) + "," +
                           csvNumber(f.endTime - f.startTime, 0) + ","
                     : ",,,";
    row += csvNumber(f.mass, 6) + ",";
    row +=
        csvNumber(megapascal(f.initialPressure), 3) + "," + csvNumber(megapascal(f.finalPressure), 3) + ",";
    row += csvNumber(f.initialSoc, 3) + "," + csvNumber(f.finalSoc, 3) + ",";
    row += connected ? csvNumber(celsius(f.peakGasTemperature), 3) + "," +
                           csvNumber(megapascal(f.peakPressure), 3) + ","
                     : ",,";
    appendf(row, "%s,%s,", trueFalse(f.reachedTarget), fillEndWord(f.endReason));
    row += csvNumber(f.neededMass, 6);
    appendf(row, ",%s,%s\n", trueFalse(f.overTemperature), trueFalse(f.overPressure));
    std::fputs(row.c_str(), out);
  }
}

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
      if (e.trailerGroup > 0) detail += " trailer " + std::to_string(e.trailerGroup);
      int named = 0;
      for (int b = 1; b <= 64; ++b) {
        if ((e.swappedBanks >> (b - 1) & 1ULL) == 0) continue;
        detail += ' ';
        detail += bankText({e.swapClass, b});
        ++named;
      }
      if (named < e.swappedBankCount) appendf(detail, " and %d more", e.swappedBankCount - named);
      if (e.kind == EventKind::swapComplete) appendf(detail, " removed %.6f kg", e.removedMass);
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
  if (e.changes > 0) appendf(detail, " after %d changes", e.changes);
  if (e.atDayEnd) detail += " at day end";
  return detail;
}

void writeEnergyCsv(std::FILE* out, const DayResults& results) {
  std::fputs(kEnergyHeader, out);
  for (int h = 0; h < kHoursPerDay; ++h) {
    const EnergyUse& e = results.energy.hours[h];
    std::string row = std::to_string(h);
    for (const double joules :
         {e.hpCompressor, e.mpCompressor, e.precooling, e.lh2Pump, e.production, e.total()}) {
      row += ',';
      row += csvNumber(kilowattHours(joules), 6);
    }
    row += "\n";
    std::fputs(row.c_str(), out);
  }
}

void writeEventsCsv(std::FILE* out, const DayResults& results) {
  std::fputs(kEventsHeader, out);
  for (const EventRecord& e : results.events) {
    const std::string row = csvNumber(e.time, 0) + "," + eventKindWord(e.kind) + "," +
                            csvField(eventDetail(e)) + "," + csvNumber(e.mass, 6) + "\n";
    std::fputs(row.c_str(), out);
  }
}

std::string summaryJson(const DayResults& results) {
  const DaySummary& s = results.summary;
  std::string json = "{\n";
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
  auto open = [&](std::string_view name) {
    key(name);
    json += "{\n";
    indent += "  ";
    first = true;
  };
  auto close = [&] {
    indent.resize(indent.size() - 2);
    json += "\n" + indent + "}";
    first = false;
  };
  auto list = [&](std::string_view name, const std::vector<int>& values) {
    key(name);
    json += "[";
    for (std::size_t i = 0; i < values.size(); ++i) json += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    json += "]";
  };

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
  close();
  number("peak_gas_temperature_c", s.fills > 0 ? celsius(s.peakGasTemperature) : NAN);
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
  number("pressure_limit_mpa", s.pressureLimit > 0.0 ? megapascal(s.pressureLimit) : NAN);
  list("over_temperature_fills", s.overTemperatureFills);
  list("over_pressure_fills", s.overPressureFills);
  list("below_target_fills", s.belowTargetFills);
  close();
  // The vehicles of the modelled dispenser that received no gas: {"hour": 18, "position": 2, ...}.
  key("unserved_vehicles");
  json += "[";
  bool firstVehicle = true;
  for (const FillRecord& f : results.fills) {
    if (f.reachedTarget || f.mass >= kNoGasMass) continue;
    json += firstVehicle ? "" : ", ";
    firstVehicle = false;
    inlineNumber("hour", f.hour, true);
    inlineNumber("position", f.position, false);
    inlineNumber("fill", f.fill > 0 ? f.fill : NAN, false);
    json += ", \"end_reason\": ";
    appendJsonString(json, fillEndWord(f.endReason));
    json += "}";
  }
  json += "]";
  open("lowest_bank_pressure_mpa");
  for (int c = 0; c < 3; ++c) {
    const ClassLowestPressure& lowest = s.lowestPressure[c];
    if (!lowest.present || !std::isfinite(lowest.pressure)) {
      key(kClassPrefix[c]);
      json += "null";
      continue;
    }
    open(kClassPrefix[c]);
    number("pressure_mpa", megapascal(lowest.pressure));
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
  // Objects on one line, nested ones too: {"a": 1, "b": {"c": 2}}.
  bool firstMember = true;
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
  auto lineOpen = [&](std::string_view name) {
    if (!name.empty()) member(name);
    json += "{";
    firstMember = true;
  };
  auto lineClose = [&] {
    json += "}";
    firstMember = false;
  };
  // The day's electricity by consumer; null when no energy observer watched the day.
  key("energy");
  if (results.energy.observed) {
    const EnergyUse& e = results.energy.day;
    lineOpen({});
    lineNumber("hp_compressor_kwh", kilowattHours(e.hpCompressor));
    lineNumber("mp_compressor_kwh", kilowattHours(e.mpCompressor));
    lineNumber("precooling_kwh", kilowattHours(e.precooling));
    lineNumber("lh2_pump_kwh", kilowattHours(e.lh2Pump));
    lineNumber("production_kwh", kilowattHours(e.production));
    lineNumber("total_kwh", kilowattHours(e.total()));
    lineNumber("kwh_per_kg_dispensed", s.dispensed > 0.0 ? kilowattHours(e.total()) / s.dispensed : NAN);
    lineClose();
  } else {
    json += "null";
  }
  // The levelised cost and what it is made of; null for a day that was not priced.
  key("cost");
  if (results.cost) {
    const DayCost& c = *results.cost;
    const double perKg = c.perKgDefined ? 1.0 : NAN;  // a day that dispensed nothing has no cost per kg
    lineOpen({});
    member("currency");
    appendJsonString(json, c.currency);
    member("assumption");
    appendJsonString(json, "every one of the operating days of a year is this day");
    lineNumber("operating_days_per_year", c.operatingDays);
    lineNumber("levelised_cost_per_kg", perKg * c.perKg.total());
    lineOpen("breakdown_per_kg");
    lineNumber("capital", perKg * c.perKg.capital);
    lineNumber("operation", perKg * c.perKg.operation);
    lineNumber("energy", perKg * c.perKg.energy);
    lineNumber("hydrogen", perKg * c.perKg.hydrogen);
    lineClose();
    lineNumber("capital", c.capital.total());
    lineOpen("capital_by_component");
    lineNumber("storage", c.capital.storage);
    lineNumber("compressors", c.capital.compressors);
    lineNumber("dispensers", c.capital.dispensers);
    lineNumber("chiller", c.capital.chiller);
    lineNumber("lh2_storage", c.capital.lh2Storage);
    lineNumber("electrolyser", c.capital.electrolyser);
    lineClose();
    lineNumber("capital_recovery_factor", c.capitalRecoveryFactor);
    lineNumber("yearly_capital_charge", c.yearlyCapitalCharge);
    lineNumber("yearly_operation", c.yearlyOperation);
    lineNumber("energy_per_day", c.energyPerDay);
    lineNumber("hydrogen_per_day", c.hydrogenPerDay);
    lineNumber("hydrogen_bought_kg_per_day", c.hydrogenBought);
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
  number("wall_time_s", s.wallTime);
  json += "\n}\n";
  return json;
}

std::string formatSummaryTable(const DayResults& results) {
  const DaySummary& s = results.summary;
  std::string table;
  auto row = [&](const char* title) { appendf(table, "  %-24s ", title); };
  table += "Day summary";
  if (s.dispensers > 1) appendf(table, " (%d dispensers; masses and vehicles count all)", s.dispensers);
  table += "\n";
  row("demand (fills to 100 %)");
  appendf(table, "%.2f kg\n", s.demand);
  row("needed to target SOC");
  appendf(table, "%.2f kg (target %.1f %%)\n", s.needed, s.targetSoc);
  row("dispensed");
  appendf(table, "%.2f kg, %.1f %% of needed\n", s.dispensed, s.servedPercent);
  row("vehicles");
  appendf(table, "%d scheduled: %d to target, %d below target, %d without gas\n", s.vehiclesScheduled,
          s.servedToTarget, s.belowTarget, s.withoutGas);
  if (s.withoutGas > 0) {
    row("without gas, by hour");
    bool firstHour = true;
    for (int h = 0; h < kHoursPerDay; ++h) {
      if (s.hours[h].withoutGas == 0) continue;
      appendf(table, "%s%02d h: %d", firstHour ? "" : ", ", h, s.hours[h].withoutGas);
      firstHour = false;
    }
    table += "\n";
  }
  row("fill duration");
  appendf(table, "min %.0f s, median %.0f s, max %.0f s (%d fills)\n", s.fillDurationMin,
          s.fillDurationMedian, s.fillDurationMax, s.fills);
  row("peak gas temperature");
  appendf(table, "%.1f C\n", s.fills > 0 ? celsius(s.peakGasTemperature) : 0.0);
  row("peak vehicle pressure");
  appendf(table, "%.2f MPa\n", s.fills > 0 ? megapascal(s.peakVehiclePressure) : 0.0);
  row("over 85 C");
  table += s.overTemperatureFills.empty() ? "none\n" : "fills " + fillList(s.overTemperatureFills) + "\n";
  row("over pressure limit");
  if (s.pressureLimit > 0.0) {
    appendf(table, "(%s, %.2f MPa) ", s.tankClass.c_str(), megapascal(s.pressureLimit));
    table += s.overPressureFills.empty() ? "none\n" : "fills " + fillList(s.overPressureFills) + "\n";
  } else {
    table += "not screened: the tank density names no tank class\n";
  }
  row("below target SOC");
  table += s.belowTargetFills.empty() ? "none\n" : "fills " + fillList(s.belowTargetFills) + "\n";
  row("lowest bank pressure");
  bool firstClass = true;
  for (int c = 0; c < 3; ++c) {
    const ClassLowestPressure& lowest = s.lowestPressure[c];
    if (!lowest.present || !std::isfinite(lowest.pressure)) continue;
    appendf(table, "%s%s %.2f MPa (%s%d at %.0f s)", firstClass ? "" : ", ", kClassPrefix[c],
            megapascal(lowest.pressure), kClassPrefix[c], lowest.bank, lowest.time);
    firstClass = false;
  }
  table += "\n";
  row("supply");
  switch (s.supplyMode) {
    case SupplyMode::gh2Delivery:
      appendf(table, "GH2 %.2f kg in %d of %d deliveries%s\n", s.gh2Delivered, s.gh2Deliveries,
              s.gh2DeliveryLimit, s.gh2DeliveryLimitReached ? " (limit reached)" : "");
      break;
    case SupplyMode::lh2Delivery:
      appendf(table, "LH2 %.2f kg in %d deliveries, %.2f kg pumped\n", s.lh2Delivered, s.lh2Deliveries,
              s.lh2Pumped);
      break;
    case SupplyMode::trailerSwap:
      appendf(table, "swapped in %.2f kg, out %.2f kg in %d of %d swaps%s\n", s.swappedIn, s.swappedOut,
              s.swapsCompleted, s.swapLimit, s.swapLimitReached ? " (limit reached)" : "");
      break;
    case SupplyMode::pipeline:
      appendf(table, "pipeline %.2f kg\n", s.pipelineSupplied);
      break;
    case SupplyMode::onsiteProduction:
      appendf(table, "produced %.2f kg\n", s.produced);
      break;
    case SupplyMode::none:
      table += "none\n";
      break;
  }
  row("compressors");
  appendf(table, "%s %.2f h (%.2f kg), MP %.2f h (%.2f kg)\n", s.booster ? "HP booster" : "HP",
          s.hpCompressor.runningTime / kSecondsPerHour, s.hpCompressor.mass,
          s.mpCompressor.runningTime / kSecondsPerHour, s.mpCompressor.mass);
  row("hydrogen balance error");
  appendf(table, "%.3g kg\n", s.balanceError);
  row("wall time");
  appendf(table, "%.2f s\n", s.wallTime);
  return table;
}

std::optional<std::string> writeResultFiles(const std::filesystem::path& directory,
                                            const DayResults& results) {
  const std::filesystem::path fills = directory / "fills.csv";
  const std::filesystem::path events = directory / "events.csv";
  const std::filesystem::path json = directory / "summary.json";
  const std::filesystem::path table = directory / "summary.txt";
  const std::filesystem::path energy = directory / "energy.csv";
  if (!writeWith(fills, writeFillsCsv, results)) return fills.string();
  if (!writeWith(events, writeEventsCsv, results)) return events.string();
  if (!writeWith(energy, writeEnergyCsv, results)) return energy.string();
  if (!writeTextFile(json, summaryJson(results))) return json.string();
  if (!writeTextFile(table, formatSummaryTable(results))) return table.string();
  return std::nullopt;
}

}  // namespace h2station
