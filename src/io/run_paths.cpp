#include "io/run_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "base/text_input.h"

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

std::optional<std::string> readPathsFile(const std::string& fileName, RunPaths& paths) {
  std::string problem;
  const FileHandle file = openInputFile(fileName, problem);
  if (!file) return problem;
  std::string text(kMostPathsFileBytes, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file.get()));
  if (std::ferror(file.get())) return unreadableFileMessage(fileName, ReadEnd::readError);
  const std::optional<RunPaths> parsed = parsePaths(std::string(skipByteOrderMark(text)));
  if (!parsed)
    return shownPath(fileName) +
           " holds fewer than five paths (parameter file, demand profile, time-series file, table "
           "directory, hourly file).";
  paths = *parsed;
  return std::nullopt;
}

}  // namespace h2station
