#include "io/run_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

namespace h2station {

std::optional<RunPaths> parsePaths(const std::string& text) {
  std::array<std::string, 5> lines;
  std::size_t p = 0;
  for (std::string& line : lines) {
    const std::size_t end = std::min(text.find('\n', p), text.size());
    if (end == p) return std::nullopt;  // an empty line where a path belongs
    line.assign(text, p, end - p);
    p = end;
    if (p < text.size()) ++p;  // the line end
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
  }
  return RunPaths{lines[0], lines[1], lines[2], lines[3], lines[4]};
}

PathsProblem readPathsFile(const std::string& fileName, RunPaths& paths) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return PathsProblem::cannotOpen;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::optional<RunPaths> parsed = parsePaths(text);
  if (!parsed) return PathsProblem::fewerThanFive;
  paths = *parsed;
  return PathsProblem::none;
}

}  // namespace h2station
