// The paths file: any text either names five paths, each a whole non-empty line, or is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "io/run_paths.h"

using h2station::fuzz::require;

// Parses the bytes as text and, when a set of paths comes back, traces each path to its place in
// that text; refused text ends the run early without a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<h2station::RunPaths> paths = h2station::parsePaths(text);
  if (!paths) return 0;
  require(text.compare(0, paths->parameterFile.size(), paths->parameterFile) == 0,
          "the first path starts the text");
  std::size_t from = 0;
  for (const std::string* path : {&paths->parameterFile, &paths->demandProfileFile, &paths->timeSeriesFile,
                                  &paths->tableDirectory, &paths->hourlyFile}) {
    require(!path->empty(), "no path is empty");
    require(path->find('\n') == std::string::npos, "a path is one line");
    // The search resumes where the previous match ended, so equal paths need separate occurrences:
    // in "a\na\n" the first is found at 0, the second at 2.
    const std::size_t at = text.find(*path, from);
    require(at != std::string::npos, "the paths come from the text, in order");
    from = at + path->size();
  }
  return 0;
}
