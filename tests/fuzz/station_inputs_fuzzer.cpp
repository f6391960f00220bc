// The station file and the files it names as files of any kind, and the output folder of its run: the
// first bytes choose what the station file and the demand profile are (a regular file, a named pipe,
// a folder, a link to a device or to nothing, a file over its limit), where the demand profile lies
// (perhaps in the output folder under an output's name), whether it is named as the cost file too, and
// which output folder the run names; the rest is the station file's text, then (after a NUL byte) the
// profile's. Whatever they are, reading
// ends at once with every problem placed, a station file that is no regular file is one problem, and
// preparing and putting in place the run's folder never changes an input and changes nothing at all
// when it is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/run_folder.h"
#include "io/station_file.h"
#include "physics/property_tables.h"

namespace fs = std::filesystem;
using h2station::fuzz::require;

namespace {

enum class Kind { regular, namedPipe, folder, deviceLink, fileLink, danglingLink, tooLarge, count };

// Puts `text` at `path` as a file of `kind`.
void place(const std::string& path, Kind kind, std::string_view text) {
  switch (kind) {
    case Kind::namedPipe:
      require(mkfifo(path.c_str(), 0600) == 0, "a named pipe can be made");
      return;
    case Kind::folder:
      fs::create_directory(path);
      return;
    case Kind::deviceLink:
      fs::create_symlink("/dev/zero", path);
      return;
    case Kind::danglingLink:
      fs::create_symlink("nowhere", path);
      return;
    case Kind::fileLink:
      std::ofstream(path + ".target", std::ios::binary) << text;
      fs::create_symlink(fs::path(path).filename().string() + ".target", path);
      return;
    case Kind::tooLarge:
      std::ofstream(path, std::ios::binary)
          << text << std::string(h2station::kStationFileInput.mostBytes + 1, '#');
      return;
    case Kind::regular:
    case Kind::count:
      std::ofstream(path, std::ios::binary) << text;
      return;
  }
}

// What the scratch folder holds: every entry with its kind and, for a regular file, its text.
std::map<std::string, std::string> contents() {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator("."); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    std::string& entry = tree[it->path().string()];
    if (fs::is_regular_file(status)) {
      std::ifstream file(it->path(), std::ios::binary);
      entry.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
      entry = "kind " + std::to_string(static_cast<int>(status.type()));
    }
  }
  return tree;
}

// The regular files among `paths` with their texts.
std::map<std::string, std::string> regularFiles(const std::vector<std::string>& paths) {
  std::map<std::string, std::string> files;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) continue;
    std::ifstream file(path, std::ios::binary);
    files[fs::canonical(path).string()].assign(std::istreambuf_iterator<char>(file),
                                               std::istreambuf_iterator<char>());
  }
  return files;
}

// A scratch folder of the fuzzing run's own, removed at its end.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string made = (fs::temp_directory_path() / "h2station-station-inputs-XXXXXX").string();
    require(mkdtemp(made.data()) != nullptr, "a scratch folder can be made");
    path = made;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The working directory while it lives: the scratch folder, emptied first.
class InScratchFolder {
 public:
  InScratchFolder() {
    static const ScratchFolder folder;
    fs::current_path(folder.path);
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  }
  ~InScratchFolder() { fs::current_path(before_); }
  InScratchFolder(const InScratchFolder&) = delete;
  InScratchFolder& operator=(const InScratchFolder&) = delete;

 private:
  fs::path before_ = fs::current_path();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const InScratchFolder scratch;
  const auto kindOf = [](std::uint8_t byte) {
    return static_cast<Kind>(byte % static_cast<int>(Kind::count));
  };
  const Kind stationKind = kindOf(data[0]);
  const Kind profileKind = kindOf(data[1]);
  const std::array<const char*, 5> folders = {"out", ".", "link", "station.toml", "out/deeper/out"};
  const std::string folder = folders[data[3] % folders.size()];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string_view stationText = rest.substr(0, rest.find('\0'));
  const std::string_view profileText =
      stationText.size() < rest.size() ? rest.substr(stationText.size() + 1) : std::string_view();

  // The folder of an earlier run, and a link to it.
  fs::create_directory("out");
  for (const char* name : h2station::kRunFileNames) std::ofstream(std::string("out/") + name) << "earlier";
  fs::create_directory_symlink("out", "link");
  const int profilePlace = data[2] % (1 + std::size(h2station::kRunFileNames));
  const bool profileIsCostFile = (data[2] / 16) % 2 == 1;
  const std::string profile =
      profilePlace == 0 ? "demand.csv" : std::string("out/") + h2station::kRunFileNames[profilePlace - 1];
  fs::remove(profile);
  place("station.toml", stationKind, stationText);
  place(profile, profileKind, profileText);

  std::vector<std::string> settings = {"demand.file=" + profile};
  if (profileIsCostFile) settings.push_back("cost.file=" + profile);
  const h2station::ResolvedStation station = h2station::resolveStationFile("station.toml", settings);
  for (const h2station::StationProblem& problem : station.problems)
    require(problem.place.starts_with("station.toml") || problem.place == "--set" ||
                (profileIsCostFile && problem.place.starts_with(profile + ":")),
            "every problem is placed");
  if (stationKind != Kind::regular && stationKind != Kind::fileLink)
    require(station.problems.size() == 1 &&
                station.problems[0].message.starts_with("cannot read the station file"),
            "a station file that is no regular file of its size is one problem");

  std::vector<std::string> inputs = {"station.toml", profile};
  for (const char* table : h2station::kPropertyTableFiles)
    inputs.push_back(h2station::defaultTableDirectory() + table);
  inputs.push_back(h2station::defaultCostFile());
  const std::map<std::string, std::string> before = contents();
  const std::map<std::string, std::string> inputsBefore = regularFiles(inputs);
  bool replaced = false;
  {
    h2station::RunFolder run;
    if (!run.prepare(folder, inputs)) {
      std::ofstream(fs::path(run.newFolder()) / "hourly.csv") << "new";
      replaced = !run.replace();
    }
  }
  require(regularFiles(inputs) == inputsBefore, "the run's folder never changes an input");
  if (!replaced) require(contents() == before, "a run folder not put in place changes nothing");
  return 0;
}
