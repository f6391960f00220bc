/*
 * Turns the text of an arrival list into vehicle records and gathers problems along the way, so
 * that one reading can report many of them. parseArrivalList walks the text line by line: the
 * first line with content fixes the order of the columns, and the fields of each later line are
 * converted, checked and stored by that order through setField. Without usable columns no field
 * can be placed, so a problem in the header ends the reading, while a bad vehicle line costs only
 * itself.
 */
#include "io/arrival_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/csv_record.h"
#include "base/nearest_word.h"
#include "base/number_text.h"
#include "base/text_input.h"
#include "base/units.h"
#include "parameters/parameter_table.h"

namespace h2station {
namespace {

enum class Column { time, tankClass, capacity, arrivalSoc, arrivalPressure, targetSoc };

struct ColumnName {
  std::string_view name;
  Column column;
};

// Header names must match these spellings exactly, case included. The same table supplies the
// suggestions for a misspelt name and the column names shown in problems.
constexpr std::array<ColumnName, 6> kColumns = {{{"arrival_s", Column::time},
                                                 {"tank_class", Column::tankClass},
                                                 {"capacity_kg", Column::capacity},
                                                 {"arrival_soc_percent", Column::arrivalSoc},
                                                 {"arrival_pressure_mpa", Column::arrivalPressure},
                                                 {"target_soc_percent", Column::targetSoc}}};
// The order matters: setField stores the position plus one, so H70 becomes 1, H50 becomes 2 and
// H35 becomes 3.
constexpr std::array<std::string_view, 3> kTankClasses = {"H70", "H50", "H35"};

// Strips spaces and tabs only and returns a view into the caller's text, which must outlive it.
// For "  a b " the first kept index is 2 and the last 4, giving the three characters "a b".
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A number field, read independently of the locale, as the other inputs read theirs.
std::optional<double> numberOf(std::string_view field) {
  const std::optional<NumberRead> number = readNumber(field);
  // The number must take up the whole field, so "12 kg" is refused rather than read as 12.
  if (!number || number->length != field.size()) return std::nullopt;
  return number->value;
}

std::optional<int> wholeNumberOf(std::string_view field) {
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // from_chars reports overflow as an error and stops at the first foreign character, so "5x"
  // leaves `end` short of the field's end. A leading minus is accepted, which leaves the check of
  // the sign to the caller.
  if (error != std::errc{} || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

// Words the limits as inRange is expected to apply them: a range that excludes 0 and includes 10
// reads "above 0 and at most 10", followed by the file unit.
std::string rangeText(const ParameterInfo& info) {
  const ValueRange& r = info.range;
  return std::string(r.lowestExcluded ? "above " : "at least ") + numberInMessage(r.lowest) +
         (r.highestExcluded ? " and below " : " and at most ") + numberInMessage(r.highest) + " " +
         std::string(info.fileUnit);
}

// The columns a header names, in its order; a problem for an unknown or repeated one, and for a
// header without arrival_s.
std::vector<Column> headerColumns(const std::vector<std::string>& fields, int number,
                                  std::vector<ArrivalFileProblem>& problems) {
  std::vector<Column> columns;
  std::vector<std::string_view> names;
  for (const ColumnName& c : kColumns) names.push_back(c.name);
  for (std::string_view field : fields) {
    const auto known = std::find_if(kColumns.begin(), kColumns.end(),
                                    [field](const ColumnName& c) { return c.name == field; });
    if (known == kColumns.end()) {
      const std::string_view near = nearestWord(field, names);
      problems.push_back({number, std::string(field),
                          "is no column of an arrival file" +
                              (near.empty() ? std::string() : "; did you mean " + std::string(near) + "?")});
      // The unknown name is not added, but the loop goes on, so that every bad name in the header
      // is reported at once.
      continue;
    }
    if (std::find(columns.begin(), columns.end(), known->column) != columns.end())
      problems.push_back({number, std::string(field), "is named twice in the header"});
    columns.push_back(known->column);
  }
  if (std::find(columns.begin(), columns.end(), Column::time) == columns.end())
    problems.push_back(
        {number, {}, "the header names no arrival_s column: every vehicle needs its arrival time"});
  return columns;
}

// Sets one field of a vehicle's line; false, with the problem, when the field cannot be that column.
bool setField(ArrivalLine& vehicle, Column column, std::string_view field, int days, std::string& problem) {
  // Checks the field against the range of the station parameter `key`, in that parameter's file
  // unit. `out` is written only on success, so a refused field leaves the vehicle's value as it
  // was.
  const auto numberInRange = [&](std::string_view key, double& out) {
    const ParameterInfo& info = parameterOfKey(key);
    const std::optional<double> value = numberOf(field);
    if (!value || !std::isfinite(*value)) {
      problem = "is \"" + std::string(field) + "\", not a number in " + std::string(info.fileUnit);
      return false;
    }
    if (!inRange(info, *value)) {
      problem = "is " + numberInMessage(*value) + " " + std::string(info.fileUnit) + "; it must be " +
                rangeText(info);
      return false;
    }
    out = *value;
    return true;
  };
  switch (column) {
    case Column::time: {
      const std::optional<double> time = arrivalTimeOf(field);
      if (!time) {
        problem = "is \"" + std::string(field) + "\", neither seconds from the run's start nor hh:mm:ss";
        return false;
      }
      // The run's end is itself excluded: for one day 86399 s is accepted and 86400 s is not. The
      // negated test also refuses a NaN.
      const double runEnd = days * kSecondsPerDay;
      if (!(*time >= 0.0 && *time < runEnd)) {
        const std::string run = days == 1 ? "the day" : "the run's " + std::to_string(days) + " days";
        problem = "is " + numberInMessage(*time, 10) + " s, outside " + run +
                  ": it must be at least 0 and below " + numberInMessage(runEnd, 10);
        return false;
      }
      vehicle.time = *time;
      return true;
    }
    case Column::tankClass: {
      const auto known = std::find(kTankClasses.begin(), kTankClasses.end(), field);
      if (known == kTankClasses.end()) {
        problem =
            "is \"" + std::string(field) + "\", which is no tank class; the classes are H70, H50 and H35";
        return false;
      }
      vehicle.tankClass = static_cast<int>(known - kTankClasses.begin()) + 1;
      return true;
    }
    case Column::capacity:
      return numberInRange("vehicle.capacity_kg", vehicle.capacity);
    case Column::arrivalSoc: {
      const std::optional<double> value = numberOf(field);
      if (!value || !std::isfinite(*value)) {
        problem = "is \"" + std::string(field) + "\", not a number in %";
        return false;
      }
      // Both ends are allowed. NaN has to be gone by now, as both comparisons would be false for
      // it and let it through.
      if (*value < 0.0 || *value > 100.0) {
        problem = "is " + numberInMessage(*value) + " %; it must be at least 0 and at most 100 %";
        return false;
      }
      vehicle.arrivalSoc = *value;
      return true;
    }
    case Column::arrivalPressure: {
      // The pressure goes through a local because the range check is in megapascals while the
      // record holds pascals: 70 MPa is stored as 70 000 000 Pa.
      double megapascals = 0.0;
      if (!numberInRange("vehicle.arrival_pressure_mpa", megapascals)) return false;
      vehicle.arrivalPressure = megapascals * kPascalPerMegapascal;
      return true;
    }
    case Column::targetSoc:
      return numberInRange("fill.target_soc_percent", vehicle.targetSoc);
  }
  return false;
}

std::string columnName(Column column) {
  for (const ColumnName& c : kColumns)
    if (c.column == column) return std::string(c.name);
  return {};
}

}  // namespace

// A field without a colon is taken as seconds, fractions included. With colons, "26:03:04" gives
// 93600 + 180 + 4 = 93784 s. The range of the run is not checked here but in setField.
std::optional<double> arrivalTimeOf(std::string_view field) {
  if (field.find(':') == std::string_view::npos) return numberOf(field);
  // h:mm:ss, each part a whole number.
  const std::size_t first = field.find(':');
  const std::size_t second = field.find(':', first + 1);
  // Exactly two colons are needed, so both "12:30" and "1:02:03:04" give nothing.
  if (second == std::string_view::npos || field.find(':', second + 1) != std::string_view::npos)
    return std::nullopt;
  const std::optional<int> hours = wholeNumberOf(field.substr(0, first));
  const std::optional<int> minutes = wholeNumberOf(field.substr(first + 1, second - first - 1));
  const std::optional<int> seconds = wholeNumberOf(field.substr(second + 1));
  // Minutes and seconds need two characters each, so "7:5:00" is refused; the hours may have any
  // length.
  if (!hours || !minutes || !seconds || field.substr(first + 1, second - first - 1).size() != 2 ||
      field.substr(second + 1).size() != 2)
    return std::nullopt;
  // The lower bounds are needed because "-5" is a whole number of two characters and passes the
  // checks above.
  if (*hours < 0 || *minutes < 0 || *minutes > 59 || *seconds < 0 || *seconds > 59) return std::nullopt;
  return *hours * kSecondsPerHour + *minutes * kSecondsPerMinute + *seconds;
}

std::vector<ArrivalLine> parseArrivalList(std::string_view text, int days,
                                          std::vector<ArrivalFileProblem>& problems) {
  std::vector<ArrivalLine> vehicles;
  std::vector<Column> columns;
  bool header = false;
  int number = 0;
  text = skipByteOrderMark(text);
  // `start` moves one past the line break, or to size + 1 after the last line, which ends the
  // loop. A last line without a break is therefore still read, and a text ending in a break yields
  // one more empty line, which is skipped.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view content = trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    std::string problem;
    const std::optional<std::vector<std::string>> read = csvFields(content, problem);
    if (!read) {
      problems.push_back({number, {}, problem});
      // A first line that cannot be split leaves no columns to read the rest by; after the header,
      // only this line is lost.
      if (!header) return {};
      continue;
    }
    const std::vector<std::string>& fields = *read;
    if (!header) {
      header = true;
      const std::size_t before = problems.size();
      columns = headerColumns(fields, number, problems);
      // The count is compared with the one before, since the caller's list may already hold
      // problems.
      if (problems.size() > before) return {};
      continue;
    }
    // Only accepted vehicles count towards the limit. The next line with content after it is
    // reached returns an empty list, not a shortened one.
    if (static_cast<int>(vehicles.size()) == kMostArrivals) {
      problems.push_back({number,
                          {},
                          "the file holds more than " + std::to_string(kMostArrivals) +
                              " arrivals, the most a run may have"});
      return {};
    }
    // Fields are matched to columns by position, so an optional value left out must still keep its
    // comma.
    if (fields.size() != columns.size()) {
      problems.push_back({number,
                          {},
                          "holds " + std::to_string(fields.size()) + " fields; the header names " +
                              std::to_string(columns.size()) + " columns"});
      continue;
    }
    ArrivalLine vehicle;
    vehicle.line = number;
    bool usable = true;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      // An empty `problem` means that nothing is wrong with this field yet; text left from the
      // previous field would keep setField from being called.
      problem.clear();
      if (fields[k].empty()) {
        // Skipping the field leaves the member at its initial value in ArrivalLine.
        if (columns[k] != Column::time) continue;  // the station's value
        problem = "is empty; every vehicle needs its arrival time";
      }
      if (problem.empty() && setField(vehicle, columns[k], fields[k], days, problem)) continue;
      problems.push_back({number, columnName(columns[k]), problem});
      // The loop goes on after a bad field, so each bad field of the line gets its own problem.
      usable = false;
    }
    // This relies on both members being NaN until their column sets them; setField stores only
    // finite values there. The header may name both columns as long as no line fills both.
    if (usable && !std::isnan(vehicle.arrivalSoc) && !std::isnan(vehicle.arrivalPressure)) {
      problems.push_back(
          {number, {}, "gives both an arrival_soc_percent and an arrival_pressure_mpa; give one of them"});
      usable = false;
    }
    if (usable) vehicles.push_back(vehicle);
  }
  // Reached when the text is empty or holds only blank lines and comments.
  if (!header)
    problems.push_back({0, {}, "holds no header: its first line names the columns, arrival_s among them"});
  // Usable vehicles are returned even if other lines failed, so a list with entries does not mean
  // that `problems` is empty.
  return vehicles;
}

}  // namespace h2station
