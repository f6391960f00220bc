// The output files of a run: which paths may be written, and the writing itself. Each output is written
// to a temporary file beside its target and renamed into place only once it is complete, so a failed or
// interrupted run never leaves a partial file under an output's name.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "observers/time_series.h"

namespace h2station {

// The two files a day writes, and the files the run reads, which no output may replace.
struct OutputTargets {
  std::string timeSeriesFile;  // empty: the day runs without a time series
  std::string hourlyFile;
  TimeSeriesOptions rows{};  // of the time series; its header is the hourly file's too
  std::vector<std::string> inputFiles{};
  // Set when the files are written into a new folder that later takes the place of an output folder
  // (see RunFolder): that new folder, removed with the temporary files on a signal when nothing else
  // is in it, and the output folder, which messages name instead.
  std::string newFolder{};
  std::string outputFolder{};
};

// `path` as messages name it: within the new folder of `targets`, by its place in the output folder.
std::string shownOutputPath(const OutputTargets& targets, const std::string& path);

// Makes descriptors 0, 1 and 2 valid, opening /dev/null on any that is closed, so that no file the run
// opens later takes the place of a standard stream. Returns false when /dev/null cannot be opened.
// Called first thing in main.
bool makeStandardDescriptorsValid();

// True when the two paths name one file: by device and inode where both exist, else by their
// absolute, normalized paths with the symbolic links of the existing part resolved.
bool nameOneFile(const std::string& first, const std::string& second);

// The one-line message of outputs that cannot be used: an output that names an input, or both outputs
// naming one file (except one character device, such as /dev/null).
std::optional<std::string> checkOutputTargets(const OutputTargets& targets);

// The two output files of a run. An output that is a regular file (or does not exist yet) is written
// to a temporary file beside it, created with the mode the output has or would get; a device or pipe
// is written directly. Until finish() has put both in place, the destructor removes the temporary
// files, and SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ (unless ignored when the run began) remove
// them (and the targets' new folder, when nothing else is in it) and end the process with status
// 128 + the signal.
class OutputFiles {
 public:
  explicit OutputFiles(const OutputTargets& targets);
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles();

  // Creates both files; returns the one-line message of one that cannot be created.
  std::optional<std::string> create();

  std::FILE* timeSeries() const { return outputs_[0].file; }
  std::FILE* hourly() const { return outputs_[1].file; }

  // Completes both files and puts them in place; returns the one-line message of one whose writing
  // failed (then neither is put in place, unless the second rename fails).
  std::optional<std::string> finish();

 private:
  struct Output {
    std::string target;     // the output's path as given
    std::string shown;      // as messages name it (shownOutputPath)
    std::string finalPath;  // the file that is replaced: the target with its symbolic links resolved
    std::FILE* file = nullptr;
    bool temporary = false;  // written to a temporary file (slot's path) and renamed at the end
  };
  class SignalHandlers;
  std::optional<std::string> open(int slot);

  Output outputs_[2];
  std::string newFolder_;                     // of the targets
  std::unique_ptr<SignalHandlers> handlers_;  // from create() until the files are gone
};

// Writes `text` to the file `path` as OutputFiles writes an output (through a temporary file beside
// it, put in place when complete). Returns the one-line message of a failure; then an earlier file of
// that name is as it was.
std::optional<std::string> writeOutputFile(const std::string& path, std::string_view text);

}  // namespace h2station
