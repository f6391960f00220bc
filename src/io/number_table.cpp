#include "io/number_table.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/csv_record.h"
#include "base/text_input.h"
#include "io/toml_text.h"

namespace h2station {
namespace {

constexpr std::size_t kMostRowProblems = 10;

// Joins the first count titles with commas; count must not exceed the size of columns.
std::string titlesOf(std::span<const std::string_view> columns, std::size_t count) {
  std::string titles;
  for (std::size_t c = 0; c < count; ++c) titles.append(c == 0 ? "" : ",").append(columns[c]);
  return titles;
}

// The `count` numbers of `text`, separated by commas; false when it holds anything else.
bool readNumbers(std::string_view text, std::size_t count, std::array<double, kMostNumberColumns>& values) {
  const char* at = text.data();
  const char* const stop = text.data() + text.size();
  for (std::size_t c = 0; c < count; ++c) {
    while (at < stop && *at == ' ') ++at;
    const std::from_chars_result read = std::from_chars(at, stop, values[c]);
    at = read.ptr;
    while (at < stop && *at == ' ') ++at;
    // The last number must end the text and the others must be followed by a comma, so for two
    // columns "1,2" is read while "1,2," and "1" are refused.
    const bool separated = c + 1 == count ? at == stop : at < stop && *at == ',';
    if (read.ec != std::errc() || !separated) return false;
    ++at;
  }
  return true;
}

}  // namespace

std::string rowPlace(const std::string& path, long line) {
  return shownPath(path) + ":" + std::to_string(line) + ": ";
}

NumberTable readNumberTable(const std::string& path, const InputLimit& limit,
                            std::span<const std::string_view> columns, std::size_t required,
                            std::vector<std::string>& problems) {
  NumberTable table;
  InputProblem unreadable;
  const std::optional<std::string> content = readInputFile(path, limit, unreadable);
  if (!content) {
    problems.push_back(inputProblemLine(path, unreadable));
    return table;
  }
  const std::size_t before = problems.size();
  const std::string_view all = skipByteOrderMark(*content);
  bool titlesRead = false;
  long line = 0;
  for (std::size_t start = 0; start < all.size() && problems.size() - before < kMostRowProblems;) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    std::string_view text = all.substr(start, end - start);
    start = end + 1;
    ++line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    const bool skipped = text.empty() || text.front() == '#';
    std::string quoteProblem;
    const std::optional<std::string> unquoted = skipped ? std::string() : unquotedCsvLine(text, quoteProblem);
    if (!unquoted) {
      problems.push_back(rowPlace(path, line) + quoteProblem);
      continue;
    }
    text = *unquoted;
    if (!titlesRead && !skipped) {
      titlesRead = true;
      for (std::size_t count = required; count <= columns.size() && table.columns == 0; ++count)
        if (text == titlesOf(columns, count)) table.columns = count;
      if (table.columns == 0)
        problems.push_back(
            rowPlace(path, line) + "the column titles must be " + titlesOf(columns, required) +
            (required < columns.size() ? " (or " + titlesOf(columns, columns.size()) + ")" : "") + ", not " +
            quotedInputText(text));
      continue;
    }
    if (skipped || table.columns == 0) continue;
    NumberRow row{line};
    if (readNumbers(text, table.columns, row.values))
      table.rows.push_back(row);
    else
      problems.push_back(rowPlace(path, line) + "must hold " + std::to_string(table.columns) +
                         " numbers separated by commas, not " + quotedInputText(text));
  }
  if (problems.size() != before) table.rows.clear();
  return table;
}

}  // namespace h2station
