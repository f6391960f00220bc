/*
 * Splits a line of comma-separated text into fields with their quotes undone, and can join them
 * again as plain text. The splitter moves one position through the line, a field and a comma per
 * pass, and the joiner builds on it. When a quoted field is malformed, both return nothing and
 * leave the reason in the caller's string.
 */
#include "base/csv_record.h"

namespace h2station {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::vector<std::string>> csvFields(std::string_view line, std::string& problem) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && isBlank(line[at])) ++at;
    std::string field;
    if (at < line.size() && line[at] == '"') {
      const std::size_t opening = at++;
      bool closed = false;
      while (at < line.size()) {
        if (line[at] != '"') {
          field += line[at++];
        } else if (at + 1 < line.size() && line[at + 1] == '"') {
          field += '"';
          at += 2;
        } else {
          ++at;
          closed = true;
          break;
        }
      }
      if (!closed) {
        problem = "the quote opened at column " + std::to_string(opening + 1) + " is not closed on the line";
        return std::nullopt;
      }
      while (at < line.size() && isBlank(line[at])) ++at;
      if (at < line.size() && line[at] != ',') {
        problem = "a quoted field is followed by text at column " + std::to_string(at + 1) +
                  " (a quote within a quoted field is written twice)";
        return std::nullopt;
      }
    } else {
      const std::size_t comma = line.find(',', at);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      field = std::string(trimmed(line.substr(at, end - at)));
      at = end;
    }
    fields.push_back(std::move(field));
    // The end is tested before the comma is skipped, so a comma that ends the line still yields an
    // empty last field: "a," gives two fields, and an empty line gives one.
    if (at >= line.size()) return fields;
    ++at;  // the comma
  }
}

std::optional<std::string> unquotedCsvLine(std::string_view line, std::string& problem) {
  // A line without quotes keeps its blanks, while one with a quote is trimmed field by field: "1"
  // , 2 becomes 1,2.
  if (line.find('"') == std::string_view::npos) return std::string(line);
  const std::optional<std::vector<std::string>> fields = csvFields(line, problem);
  if (!fields) return std::nullopt;
  std::string joined;
  for (std::size_t k = 0; k < fields->size(); ++k) joined.append(k == 0 ? "" : ",").append((*fields)[k]);
  return joined;
}

}  // namespace h2station
