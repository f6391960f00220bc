// `h2station fill`: one tank filled from an inlet, written to fill.csv and summary.json.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/commands.h"
#include "app/run_driver.h"
#include "base/text_input.h"
#include "base/units.h"
#include "io/fill_file.h"
#include "io/fill_result_files.h"
#include "io/output_files.h"
#include "io/station_file.h"
#include "lab/fill_lab.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kExitFailure;
}

// Removes the fill outputs of `directory` that are regular files; returns one that could not be removed.
std::optional<std::string> removeFillOutputs(const fs::path& directory) {
  for (const char* name : {kFillCsvName, kFillSummaryName}) {
    std::error_code error;
    const fs::path path = directory / name;
    if (fs::is_regular_file(path, error) && !fs::remove(path, error))
      return path.string() + ": " + error.message();
  }
  return std::nullopt;
}

// Writes `write`'s text to a temporary file in `directory`; returns its path, empty when it failed.
template <typename Write>
fs::path writeTemporary(const fs::path& directory, const char* name, Write write) {
  std::string hidden(1, '.');
  hidden.append(name).append(".partial");
  const fs::path temporary = directory / hidden;
  const FileHandle file = openFile(temporary.string(), "w");
  if (!file) return {};
  write(file.get());
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return {};
  }
  return temporary;
}

}  // namespace

int fillCommand(const FillOptions& options) {
  const FillReading reading = readFillFile(options.fillFile, options.settings);
  const fs::path directory =
      options.outputDirectory.empty() ? defaultOutputDirectory(options.fillFile) : options.outputDirectory;
  for (const std::string& problem : reading.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!reading.problems.empty()) {
    if (auto stuck = removeFillOutputs(directory))
      std::fprintf(stderr, "cannot remove the earlier output %s\n", stuck->c_str());
    return kExitFailure;
  }
  for (const char* name : {kFillCsvName, kFillSummaryName})
    for (const std::string& input : reading.inputFiles)
      if (nameOneFile((directory / name).string(), input))
        return fail(shownPath((directory / name).string()) + " names an input of the fill (" +
                    shownPath(input) + "); choose another folder with --out.");
  auto properties = std::make_unique<HydrogenProperties>();
  if (auto problem = loadHydrogenProperties(defaultTableDirectory(), *properties)) return fail(*problem);

  std::error_code error;
  fs::create_directories(directory, error);
  if (error || !fs::is_directory(directory))
    return fail("cannot create the output folder " + directory.string() + ": " +
                (error ? error.message() : std::string("a file of that name is in the way")));
  if (auto stuck = removeFillOutputs(directory)) return fail("cannot remove the earlier output " + *stuck);

  const FillRun run = runFill(*properties, reading.fill);
  const std::string summary = fillSummaryJson(reading.fill, run);
  const fs::path csv =
      writeTemporary(directory, kFillCsvName, [&](std::FILE* out) { writeFillCsv(out, run); });
  const fs::path json =
      writeTemporary(directory, kFillSummaryName, [&](std::FILE* out) { std::fputs(summary.c_str(), out); });
  if (csv.empty() || json.empty()) {
    for (const fs::path& written : {csv, json})
      if (!written.empty()) fs::remove(written, error);
    return fail("cannot write the fill's outputs in " + directory.string() + ": " + std::strerror(errno));
  }
  fs::rename(csv, directory / kFillCsvName, error);
  if (!error) fs::rename(json, directory / kFillSummaryName, error);
  if (error) {
    fs::remove(csv, error);
    fs::remove(json, error);
    removeFillOutputs(directory);
    return fail("cannot put the fill's outputs in place in " + directory.string());
  }
  if (!options.quiet) {
    const FillSummary& s = run.summary;
    std::printf("peak gas temperature %.2f °C at %.3f s; final %.2f °C, %.4f MPa, %.5f kg (%.5f kg added)\n",
                s.peakGasTemperature - kCelsiusOffset, s.peakTime, s.finalGasTemperature - kCelsiusOffset,
                s.finalPressure / kPascalPerMegapascal, s.finalMass, s.finalMass - s.startMass);
    std::printf("Outputs: %s\n", directory.string().c_str());
  }
  return kExitSuccess;
}

}  // namespace h2station
