// The output folder of `h2station run`, replaced whole. A run writes its files into a new folder beside
// the output folder and, once they are all complete, exchanges the two in one rename, then removes the
// earlier one: whenever the run ends, even killed, the folder holds the complete outputs of one run.
//
// Only a folder that holds nothing but the outputs of a run (and the report folder made of them, which
// goes with the outputs it describes) is replaced (so never the working
// directory, a folder of inputs or of other files), and none whose outputs would replace an input of
// the run. Each new folder is held by a lock (flock) while its run lives; a later run removes the
// new and earlier folders that killed runs left beside the output folder, only those no live run
// holds. Two runs into one folder each put their own complete folder in place; the later one stays.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace h2station {

// The files of a run folder: the day's two files, then its results (days.csv of a run of several days).
inline constexpr const char* kTimeSeriesName = "timeseries.csv";
inline constexpr const char* kHourlyName = "hourly.csv";
inline constexpr const char* kRunFileNames[] = {kTimeSeriesName, "hourly.csv",   "fills.csv",   "events.csv",
                                                "energy.csv",    "summary.json", "summary.txt", "days.csv"};

// The folder `h2station report` writes into a run folder by default: a folder of files made from the
// outputs, removed with them when a run replaces them.
inline constexpr const char* kReportFolderName = "report";

class RunFolder {
 public:
  // The folder of the outputs named `outputNames` (by default those of `h2station run`), and of a
  // folder of files derived from them named `derivedFolder` (none when empty).
  explicit RunFolder(std::span<const char* const> outputNames = kRunFileNames,
                     std::string_view derivedFolder = kReportFolderName)
      : names_(outputNames), derivedFolder_(derivedFolder) {}
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  // Removes the new folder unless it was put in place.
  ~RunFolder();

  // Prepares the replacement of the output folder `directory` (created with its parents when missing;
  // a symbolic link is followed) by a run that reads `inputs`. Refuses, changing nothing, a folder
  // that holds anything but the outputs of a run or is the working directory, and one whose outputs
  // name one of the inputs; then removes what killed runs left beside it and creates the new folder.
  // Returns the one-line message of a refusal or failure.
  std::optional<std::string> prepare(const std::string& directory, const std::vector<std::string>& inputs);

  // The folder to write the new outputs into.
  const std::string& newFolder() const { return newFolder_; }

  // Puts the new folder in the place of the output folder and removes the earlier one. Returns the
  // one-line message of a failure; then the output folder is as it was.
  std::optional<std::string> replace();

 private:
  std::span<const char* const> names_;  // of the outputs
  std::string_view derivedFolder_;      // of the files made from them
  std::string shown_;                   // the output folder as given, for messages
  std::string folder_;                  // the output folder, its symbolic links resolved
  std::string parent_;                  // the folder that holds it
  std::string newFolder_;               // beside it, for the new outputs
  int newFolderLock_ = -1;
  bool replaced_ = false;
};

}  // namespace h2station
