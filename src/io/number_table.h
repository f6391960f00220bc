// A table of numbers in a CSV file: a line of column titles, then one row of numbers a line, separated by
// commas; blank lines and lines that start with # (before the titles too) are skipped.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_file.h"

namespace h2station {

inline constexpr std::size_t kMostNumberColumns = 4;

struct NumberRow {
  long line;                                        // from 1
  std::array<double, kMostNumberColumns> values{};  // the row's numbers, in column order
};

struct NumberTable {
  std::size_t columns = 0;  // the file's: the first `columns` of those asked for
  std::vector<NumberRow> rows;
};

// Reads `path`, a regular file of at most `limit`, whose titles (its first line that is not skipped) must be
// the first k of `columns` (k from `required` to all of them); every row then holds k numbers. A problem is
// one line, `FILE:LINE: what is wrong` (at most ten), or the message of a file that cannot be read; the table
// of a file with problems is empty.
NumberTable readNumberTable(const std::string& path, const InputLimit& limit,
                            std::span<const std::string_view> columns, std::size_t required,
                            std::vector<std::string>& problems);

// The start of the line of a problem with row `line` of `path`: "FILE:LINE: ".
std::string rowPlace(const std::string& path, long line);

}  // namespace h2station
