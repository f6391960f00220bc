/*
 * Puts a parsed TOML value into words for a message, or takes its number as a double. The kinds
 * are tried one after another, and text from the input passes through shownPath before it is
 * quoted.
 */
#include "io/toml_text.h"

#include "base/text_input.h"
#include "io/station_file_writer.h"

namespace h2station {

std::string quotedInputText(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(shownPath(text)).push_back('"');
  return quoted;
}

std::string describeValue(const toml::node& node) {
  if (const auto* s = node.as_string()) return "the text " + quotedInputText(s->get());
  if (const auto* i = node.as_integer()) return "the whole number " + std::to_string(i->get());
  if (const auto* f = node.as_floating_point()) return "the number " + numberText(f->get());
  if (const auto* b = node.as_boolean()) return std::string("the flag ") + (b->get() ? "true" : "false");
  if (node.is_array()) return "an array";
  if (node.is_table()) return "a section";
  // The tests above leave just TOML's dates, times and date-times.
  return "a date or time";
}

std::optional<double> numberOfValue(const toml::node& node) {
  // Whole numbers beyond 2^53 may be rounded here.
  if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
  if (const auto* f = node.as_floating_point()) return f->get();
  return std::nullopt;
}

}  // namespace h2station
