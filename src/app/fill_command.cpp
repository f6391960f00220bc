// `h2station fill`: one tank filled from an inlet or emptied through an outlet, written to fill.csv and
// summary.json.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/run_driver.h"
#include "base/number_text.h"
#include "base/text_input.h"
#include "base/units.h"
#include "io/fill_file.h"
#include "io/fill_result_files.h"
#include "io/output_files.h"
#include "io/run_folder.h"
#include "io/station_file.h"
#include "lab/fill_lab.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// These names reach both RunFolder and the output targets below, so the folder's own list and the
// files written into it have to stay the same pair.
constexpr const char* kFillOutputNames[] = {kFillCsvName, kFillSummaryName};

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kExitFailure;
}

}  // namespace

int fillCommand(const FillOptions& options) {
  const FillReading reading = readFillFile(options.fillFile, options.settings);
  // Each problem is printed before giving up, and this happens before the folder is prepared, so a
  // refused fill file leaves the output folder untouched.
  for (const std::string& problem : reading.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!reading.problems.empty()) return kExitFailure;
  const std::string directory =
      options.outputDirectory.empty() ? defaultOutputDirectory(options.fillFile) : options.outputDirectory;
  const std::string tables = defaultTableDirectory();
  auto properties = std::make_unique<HydrogenProperties>();
  if (auto problem = loadHydrogenProperties(tables, *properties)) return fail(*problem);
  std::vector<std::string> inputs = reading.inputFiles;
  // The table name is appended directly, so the directory text must already end in its separator.
  // The joined list goes to both the folder and the targets, which are told what the run reads.
  for (const char* table : kPropertyTableFiles) inputs.push_back(tables + table);
  RunFolder folder(kFillOutputNames, {});
  if (auto problem = folder.prepare(directory, inputs)) return fail(*problem);
  // The two files are written as a day's two are: into temporaries in the new folder, which a signal
  // (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ) removes with the folder, ending with 128 + the signal.
  const fs::path newFolder = folder.newFolder();
  OutputTargets targets{(newFolder / kFillCsvName).string(), (newFolder / kFillSummaryName).string()};
  targets.inputFiles = inputs;
  targets.newFolder = newFolder.string();
  targets.outputFolder = directory;
  // Declared after `folder`, so an early return destroys the open outputs before the folder object
  // that holds their place.
  OutputFiles outputs(targets);
  if (auto problem = outputs.create()) return fail(*problem);

  // The files are created first, so an output that cannot be opened is reported before the fill is
  // computed. A fault returns ahead of finish() and replace().
  const FillRun run = runFill(*properties, reading.fill);
  if (run.fault.found) return fail(fillFaultMessage(run.fault));
  writeFillCsv(outputs.timeSeries(), run);
  std::fputs(fillSummaryJson(reading.fill, run).c_str(), outputs.hourly());
  // The order matters: the files are completed inside the new folder before that folder takes the
  // place of the old one.
  if (auto problem = outputs.finish()) return fail(*problem);
  if (auto problem = folder.replace()) return fail(*problem);
  if (!options.quiet) {
    const FillSummary& s = run.summary;
    // Kelvin and pascal become °C and MPa for display only: 35,000,000 Pa reads 35.0000 MPa. An
    // emptied tank gives a negative addition: from 5 kg down to 3.8 kg is -1.2 kg.
    const std::string line =
        "peak gas temperature " + fixedText(s.peakGasTemperature - kCelsiusOffset, 2) + " °C at " +
        fixedText(s.peakTime, 3) + " s; final " + fixedText(s.finalGasTemperature - kCelsiusOffset, 2) +
        " °C, " + fixedText(s.finalPressure / kPascalPerMegapascal, 4) + " MPa, " +
        fixedText(s.finalMass, 5) + " kg (" + fixedText(s.finalMass - s.startMass, 5) + " kg added)\n";
    std::fputs(line.c_str(), stdout);
    std::printf("Outputs: %s\n", directory.c_str());
  }
  return kExitSuccess;
}

}  // namespace h2station
