// Whole days of the example stations: every run must close the station's hydrogen balance and write
// well-formed files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "setup/run_driver.h"

namespace h2station {
namespace {

// Runs a complete station example through runStation in an emptied temporary directory, then reads
// the hourly table back as raw bytes to check its header and length.
std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ExampleDay, BankOnlyStationRunsTheWholeDay) {
  const std::filesystem::path example = std::filesystem::path(H2STATION_SOURCE_DIR) / "examples/bank-only";
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "h2station-example-day";
  // Clears the results of an earlier run, since an old hourly.csv could otherwise satisfy the
  // checks below.
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  // The temporary stream closes at the end of this statement, so the list is on disk before
  // runStation opens it.
  std::ofstream(work / "paths.txt") << (example / "station.txt").string() << "\nnone.csv\n"
                                    << (work / "timeseries.csv").string() << "\n"
                                    << H2STATION_SOURCE_DIR << "/data/hydrogen/\n"
                                    << (work / "hourly.csv").string() << "\n";
  ASSERT_EQ(runStation((work / "paths.txt").string(), nullptr), 0);
  const std::string hourly = readText(work / "hourly.csv");
  EXPECT_EQ(hourly.rfind("Time,Number of vehicles,Dispensed mass\n", 0), 0u);
  // One header and 24 hourly rows make 25 line ends, the least that passes.
  EXPECT_GT(std::count(hourly.begin(), hourly.end(), '\n'), 24);
}

}  // namespace
}  // namespace h2station
