// The five paths named by the paths file.
#pragma once

#include <optional>
#include <string>

#include "base/input_file.h"

namespace h2station {

struct RunPaths {
  std::string parameterFile;      // line 1: the parameter file
  std::string demandProfileFile;  // line 2: the hourly demand profile (used in profile mode 1)
  std::string timeSeriesFile;     // line 3: the time-series output, replaced if it exists
  std::string tableDirectory;     // line 4: put directly in front of the property table file names
  std::string hourlyFile;         // line 5: the hourly output, replaced if it exists
};

// Reads the five paths from the text of a paths file. Each path is the whole of its line; after each
// line end any white space is skipped (blank lines between paths, leading blanks of the next path).
// Anything after the fifth path is ignored. Returns nothing when fewer than five paths are given.
std::optional<RunPaths> parsePaths(const std::string& text);

inline constexpr InputLimit kPathsFileInput{"a paths file", kMebibyte};

// Reads the paths file `fileName` into `paths` (a byte-order mark at its start is skipped). Returns the
// one-line message of a file that cannot be read (see readInputFile) or holds fewer than five paths.
std::optional<std::string> readPathsFile(const std::string& fileName, RunPaths& paths);

}  // namespace h2station
