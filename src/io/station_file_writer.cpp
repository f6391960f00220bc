/*
 * Turns a station's parameter values into commented TOML text by walking the section list and,
 * within each section, the whole parameter table. Each value passes through valueText, which picks
 * its form by the parameter's kind and leaves plain numbers to numberText; the description and
 * keyNotes then go through commentLines to stand above it. A value that can't be expressed becomes
 * a problem, and one problem is enough to withhold the text. No state is kept between calls: the
 * section list is constant and shared by the writer and the position order.
 */
#include "io/station_file_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "parameters/parameter_checks.h"

namespace h2station {
namespace {

constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53: every integer up to it is a double
constexpr double kLargestPlainNumber = 1e15;  // beyond this an integral number is written with an exponent
// Counts the leading # but not the line break.
constexpr std::size_t kCommentWidth = 100;

// The order matters to TOML: a key belongs to the last header above it, so the nameless top level
// must stay first. The list also decides what is written: a key whose section is missing here
// appears neither in the text nor in positionsInSectionOrder.
const std::vector<StationSection> kSections = {
    {"", "The station: its supply and the form of its day"},
    {"gh2", "Tube-trailer delivery of compressed hydrogen (supply = \"gh2-delivery\")"},
    {"lh2", "Liquid hydrogen: storage tanks, deliveries and the pump (supply = \"lh2-delivery\")"},
    {"swap", "Trailer swap: banks of one class exchanged for full ones (supply = \"trailer-swap\")"},
    {"pipeline", "Pipeline supply (supply = \"pipeline\")"},
    {"production", "On-site production (supply = \"onsite-production\")"},
    {"banks", "Storage banks in three pressure classes, HP, MP and LP"},
    {"banks.hp", "HP banks"},
    {"banks.mp", "MP banks"},
    {"banks.lp", "LP banks"},
    {"compressors.hp", "HP compressor: refills HP banks from MP banks (LP banks when there is no MP bank)"},
    {"compressors.mp", "MP compressor: refills MP banks from LP banks"},
    {"dispensers", "Dispensers"},
    {"fill", "The fill of a vehicle"},
    {"vehicle", "The vehicles"},
    {"demand", "The demand of the day"},
    {"arrivals",
     "Vehicles that arrive at their own times and wait for a free dispenser (instead of the demand's "
     "schedule)"},
    {"day", "The day"},
    {"verdict", "The thresholds of the verdict: what a day must meet to pass"},
};

// A TOML basic string.
std::string quoted(std::string_view text) {
  std::string q = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      q += escape;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

// `text` as comment lines of at most kCommentWidth characters, broken between words.
std::string commentLines(const std::string& text) {
  std::string lines = "#";
  std::size_t lineStart = 0;  // where the line being filled starts in `lines`
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::size_t lineLength = lines.size() - lineStart;
    // The added 1 is the space before the word: on a line of 95 characters a word of 4 still fits,
    // one of 5 makes 101 and moves down. The test for more than the bare # keeps a word longer
    // than the width from leaving an empty comment line before it; such a word is not split and
    // overruns.
    if (lineLength > 1 && lineLength + 1 + (end - start) > kCommentWidth) {
      lineStart = lines.size() + 1;
      lines.append("\n#");
    }
    lines.push_back(' ');
    lines.append(text, start, end - start);
    start = end + 1;
  }
  lines.push_back('\n');
  return lines;
}

std::string wordList(const ParameterInfo& info) {
  std::string list;
  for (const CodeWord& w : info.words) list += (list.empty() ? "" : ", ") + quoted(w.word);
  return list;
}

// What the comment of a key says beside its description: unit, words, default, use.
std::string keyNotes(const ParameterInfo& info, bool used) {
  // The notes are joined into one bracket with a leading space, ready to follow the description: a
  // flag with default 1 and no shown unit gives " [true or false; default true]". With no notes
  // the result is empty, without brackets.
  std::vector<std::string> notes;
  if (!shownUnit(info).empty()) notes.emplace_back(shownUnit(info));
  if (info.kind == ValueKind::word) notes.push_back("one of " + wordList(info));
  if (info.kind == ValueKind::flag) notes.emplace_back("true or false");
  if (info.kind == ValueKind::count) notes.emplace_back("a whole number");
  // The default is written as the value itself would be, so a code shows as its quoted word. A
  // default that can't be expressed shows as "?".
  if (info.byDefault) notes.push_back("default " + valueText(info, *info.byDefault).value_or("?"));
  if (!used) notes.emplace_back("not used by this station");
  std::string text;
  for (const std::string& note : notes) text += (text.empty() ? "" : "; ") + note;
  return text.empty() ? text : " [" + text + "]";
}

}  // namespace

const std::vector<StationSection>& stationSections() {
  return kSections;
}

std::string_view sectionOfKey(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : key.substr(0, dot);
}

std::string_view nameInSection(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

std::vector<int> positionsInSectionOrder() {
  std::vector<int> positions;
  for (const StationSection& section : kSections)
    for (const ParameterInfo& info : kParameterTable)
      if (sectionOfKey(info.key) == section.name) positions.push_back(info.position);
  return positions;
}

std::string numberText(double value) {
  // These two come before the integral test because an infinity equals its own truncation and
  // would pass for a whole number.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  const bool integral = value == std::trunc(value);
  // Written as -0, TOML would read an integer, which has no negative zero, and the sign would be
  // lost.
  if (integral && value == 0.0 && std::signbit(value)) return "-0.0";
  // With an exponent TOML reads a float, so large values don't depend on the range of its
  // integers: 1234567890123456 becomes 1.234567890123456e+15.
  const auto format = integral && std::abs(value) >= kLargestPlainNumber ? std::chars_format::scientific
                                                                         : std::chars_format{};
  // The empty format only marks the call without a format, where to_chars picks the shorter
  // notation. Neither call gives a precision, so the digits are the fewest that read back as the
  // same double, and 64 characters hold them.
  const auto written = format == std::chars_format{} ? std::to_chars(text, text + sizeof text, value)
                                                     : std::to_chars(text, text + sizeof text, value, format);
  return std::string(text, written.ptr);
}

std::optional<std::string> valueText(const ParameterInfo& info, double value, std::string* problem) {
  // The reason starts with "is" or "has" because the caller puts the parameter's name before it. A
  // caller that passes no `problem` just gets nothing back.
  const auto refuse = [problem](std::string why) -> std::optional<std::string> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };
  const bool whole = std::isfinite(value) && value == std::trunc(value);
  switch (info.kind) {
    case ValueKind::number:
      return numberText(value);
    case ValueKind::count:
      // The limit is where numberText turns to an exponent, which TOML would read as a float
      // instead of a whole number.
      if (!whole || std::abs(value) >= kLargestPlainNumber)
        return refuse("is " + numberText(value) + "; the station file takes a whole number here");
      return numberText(value);
    case ValueKind::flag:
      if (value == 0.0) return std::string("false");
      if (value == 1.0) return std::string("true");
      return refuse("is " + numberText(value) + "; a flag is 0 (false) or 1 (true)");
    case ValueKind::word:
      // A fraction must not reach the cast: 1.5 would be cut to 1 and written as the word of
      // another code. A whole value without a word falls through to the refusal below, which lists
      // the valid codes.
      if (whole && std::abs(value) <= kLargestExactInteger) {
        const std::string_view word = wordOfCode(info, static_cast<int>(value));
        if (!word.empty()) return quoted(word);
      }
      std::string codes;
      for (const CodeWord& w : info.words)
        codes += (codes.empty() ? "" : ", ") + std::to_string(w.code) + " (" + quoted(w.word) + ")";
      return refuse("is " + numberText(value) + ", a code that names nothing; the codes are " + codes);
  }
  return refuse("has a kind the station file does not know");
}

std::string_view shownUnit(const ParameterInfo& info) {
  const std::string_view unit = info.fileUnit;
  return unit == "code" || unit == "0/1" || unit == "count" ? std::string_view{} : unit;
}

StationFileText stationFileText(const ParameterValues& values, const std::string& demandFile,
                                const std::string& origin) {
  StationFileText result;
  result.text = commentLines("A station of h2station, converted from " + origin +
                             ". Every key is given; the units are in the key names. `h2station check` "
                             "lists the keys with their values, units and origins.");
  for (const StationSection& section : kSections) {
    result.text += "\n";
    // A header is written even for a section that turns out to hold no keys of its own.
    if (!section.name.empty()) result.text.append("[").append(section.name).append("]\n");
    result.text += commentLines(std::string(section.title));
    std::string stationFileOnly;  // keys a parameter file does not give: named, left at their defaults
    for (const ParameterInfo& info : kParameterTable) {
      if (sectionOfKey(info.key) != section.name) continue;
      if (info.key == kDayStartKey) {
        // The positional form's day starts with full banks; the station file's default would repeat it.
        result.text += commentLines(std::string(info.description) + keyNotes(info, true));
        result.text += std::string(nameInSection(info.key)) + " = " + quoted("full") + "\n";
        continue;
      }
      // These keys are gathered while the section's other keys are written, then named together in
      // one "Also:" comment after them.
      if (!hasFilePosition(info)) {
        stationFileOnly += (stationFileOnly.empty() ? "" : "; ") + std::string(nameInSection(info.key)) +
                           ", " + std::string(info.description) + keyNotes(info, true);
        continue;
      }
      std::string problem;
      const std::optional<std::string> text = valueText(info, values.values[info.position], &problem);
      if (!text) {
        // The loop goes on after a failure, so one call reports every value that can't be written.
        result.problems.push_back("parameter " + std::to_string(info.position) + " (" +
                                  std::string(info.key) + ") " + problem);
        continue;
      }
      // A key this station doesn't use is still written with its value; only its note tells the
      // difference.
      result.text += commentLines(std::string(info.description) + keyNotes(info, isRelevant(info, values)));
      result.text += std::string(nameInSection(info.key)) + " = " + *text + "\n";
    }
    if (section.name == "demand") {
      if (!demandFile.empty()) {
        result.text += commentLines(
            "the demand profile: lines hour,kg, the demand of the station in that hour; "
            "the path is relative to this file");
        // The path is written as given, so the caller must pass one that holds from the folder
        // where the text will be saved. It has to come before the next header to count as
        // demand.file.
        result.text += "file = " + quoted(demandFile) + "\n";
      }
      result.text += commentLines(
          "Also: hourly_kg = [24 numbers], the demand in kg of each hour from 0 to 23, in place of a profile "
          "file.");
    }
    if (section.name == "arrivals")
      result.text += commentLines(
          "Also: file = \"FILE\", an arrival list relative to this file (a header naming arrival_s and any "
          "of "
          "tank_class, capacity_kg, arrival_soc_percent, arrival_pressure_mpa, target_soc_percent; one "
          "vehicle "
          "a line); arrival_soc_percent = [low, high], the state of charge of generated vehicles on arrival, "
          "drawn uniformly.");
    if (!stationFileOnly.empty()) result.text += commentLines("Also: " + stationFileOnly + ".");
    if (section.name == "day")
      result.text += commentLines(
          "Also: tables = \"DIR\", the directory of the property tables, relative to this file; by default "
          "the tables that come with h2station.");
  }
  // All or nothing: a text lacking the refused keys could otherwise be taken for the complete
  // station.
  if (!result.problems.empty()) result.text.clear();
  return result;
}

}  // namespace h2station
