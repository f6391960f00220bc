// The process locale does not reach the numbers: under a locale whose decimal point is a comma (as a
// program embedding the library may set), every input reads and every output writes as under C.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/run_driver.h"
#include "io/station_file.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// Makes the decimal-comma locale of the fixtures in the scratch folder and the process's numeric locale;
// false when the system cannot (no localedef or no character map).
bool useDecimalCommaLocale(const testing::ScratchDirectory& scratch) {
  const std::string definition =
      std::string(H2STATION_SOURCE_DIR) + "/tests/fixtures/locale/decimal-comma.def";
  const std::string folder = scratch.path("locales");
  fs::create_directories(folder);
  const std::string command =
      "localedef -c -i '" + definition + "' -f ANSI_X3.4-1968 '" + folder + "/comma' > /dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return false;
  setenv("LOCPATH", folder.c_str(), 1);
  const bool set = std::setlocale(LC_NUMERIC, "comma") != nullptr;
  unsetenv("LOCPATH");
  char shown[16];
  std::snprintf(shown, sizeof shown, "%.1f", 1.5);
  return set && std::string(shown) == "1,5";
}

using Files = std::map<std::string, std::string>;

// What the runs write, and the messages of a refused setting, but the wall time.
Files runEverything(const testing::ScratchDirectory& scratch, const std::string& name) {
  Files files;
  const fs::path out = scratch.root / name;
  fs::create_directories(out);
  // The positional form: parameter file, property tables.
  const fs::path source = H2STATION_SOURCE_DIR;
  const std::string paths = (out / "paths.txt").string();
  std::FILE* file = std::fopen(paths.c_str(), "w");
  std::fprintf(file, "%s\nnone.csv\n%s\n%s/\n%s\n", (source / "examples/gh2-delivery/station.txt").c_str(),
               (out / "positional-timeseries.csv").c_str(), (source / "data/hydrogen").c_str(),
               (out / "positional-hourly.csv").c_str());
  std::fclose(file);
  EXPECT_EQ(runStation(paths, nullptr), kExitSuccess);
  // A station file with a demand profile and a setting.
  const RunOptions run{
      testing::exampleStationFile("pipeline"), (out / "station").string(), {"banks.hp.volume_m3=0.2"}, true};
  EXPECT_EQ(runCommand(run), kExitSuccess);
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file() || entry.path().filename() == "paths.txt") continue;
    std::string text = testing::readFile(entry.path());
    for (const char* wallTime : {"\"wall_time_s\": ", "  wall time "})
      if (const std::size_t at = text.find(wallTime); at != std::string::npos)
        text.erase(at, text.find('\n', at) - at);
    files[fs::relative(entry.path(), out).string()] = text;
  }
  const ResolvedStation refused =
      resolveStationFile(testing::exampleStationFile("pipeline"), {"banks.hp.pressure_mpa=1000.5"});
  for (const StationProblem& problem : refused.problems) files["messages"] += problemLine(problem) + "\n";
  return files;
}

TEST(Locale, ADecimalCommaLocaleReadsAndWritesTheSameBytes) {
  const testing::ScratchDirectory scratch;
  const Files underC = runEverything(scratch, "c");
  if (!useDecimalCommaLocale(scratch)) GTEST_SKIP() << "the system cannot make a decimal-comma locale";
  const Files underComma = runEverything(scratch, "comma");
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(underC.size(), 10u);  // nine files and the messages
  ASSERT_EQ(underComma.size(), underC.size());
  EXPECT_NE(underC.at("messages").find("1000.5"), std::string::npos) << underC.at("messages");
  for (const auto& [name, text] : underC) EXPECT_TRUE(underComma.at(name) == text) << name;
}

}  // namespace
}  // namespace h2station
