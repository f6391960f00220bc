/*
 * Splits the text of a paths file into its five paths and words the message when that fails.
 */
#include "io/run_paths.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/text_input.h"

namespace h2station {

std::optional<RunPaths> parsePaths(const std::string& text) {
  std::array<std::string, 5> lines;
  std::size_t p = 0;
  for (std::string& line : lines) {
    // Without a further line end, find gives npos and min turns it into the text's size. If only
    // four paths are given, p equals that size too and the next test returns nothing.
    const std::size_t end = std::min(text.find('\n', p), text.size());
    if (end == p) return std::nullopt;  // an empty line where a path belongs
    line.assign(text, p, end - p);
    p = end;
    // In "a\n\n  b", end is 1 and p becomes 2; the loop below then moves it to 5, where b starts.
    if (p < text.size()) ++p;  // the line end
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
  }
  return RunPaths{lines[0], lines[1], lines[2], lines[3], lines[4]};
}

std::optional<std::string> readPathsFile(const std::string& fileName, RunPaths& paths) {
  InputProblem problem;
  const std::optional<std::string> text = readInputFile(fileName, kPathsFileInput, problem);
  if (!text) return inputProblemLine(fileName, problem);
  const std::optional<RunPaths> parsed = parsePaths(std::string(skipByteOrderMark(*text)));
  if (!parsed)
    return shownPath(fileName) +
           " holds fewer than five paths (parameter file, demand profile, time-series file, table "
           "directory, hourly file).";
  // Assigned only on success, so a failure leaves the caller's paths unchanged.
  paths = *parsed;
  return std::nullopt;
}

}  // namespace h2station
