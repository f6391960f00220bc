// The committed tables are exactly what h2tables writes, and the simulator reads them as tables of
// hydrogen properties that agree with the equation of state.
#include <gtest/gtest.h>
#include <stdlib.h>    // mkdtemp
#include <sys/wait.h>  // WIFEXITED, WEXITSTATUS

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "h2tables/hydrogen_eos.h"
#include "physics/property_lookups.h"
#include "physics/property_tables.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = H2STATION_SOURCE_DIR;
const std::vector<std::string> kCsvFiles = {"Darray.csv", "Tarray.csv", "Earray.csv", "Parray.csv"};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh directory under the system temporary directory, removed at the end of the test.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "h2tables_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryDirectory() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The text in single quotes for the shell (built by appending: GCC 12 misreports "'" + std::string).
std::string quoted(const std::string& text) {
  std::string result(1, '\'');
  result.append(text);
  result.push_back('\'');
  return result;
}

// Runs h2tables with the given arguments, its stderr into `stderrFile`; returns its exit status
// (-1 if it did not exit normally).
int runGenerator(const std::vector<std::string>& arguments, const fs::path& stderrFile) {
  std::string command = quoted(H2TABLES_BINARY);
  for (const std::string& argument : arguments) {
    command.append(" ").append(quoted(argument));
  }
  command.append(" 2> ").append(quoted(stderrFile.string()));
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GeneratedFiles, RegenerationReproducesTheCommittedFilesByteForByte) {
  const TemporaryDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path source = dir.path() / "builtin_property_data.cpp";
  ASSERT_EQ(runGenerator({dir.path().string() + "/", source.string()}, dir.path() / "stderr"), 0);
  for (const std::string& name : kCsvFiles) {
    EXPECT_TRUE(readFile(dir.path() / name) == readFile(kSourceDir / "data" / "hydrogen" / name))
        << name << " differs from the committed data/hydrogen/" << name;
  }
  EXPECT_TRUE(readFile(source) == readFile(kSourceDir / "src" / "physics" / "builtin_property_data.cpp"))
      << "the compiled-in table source differs from the committed one";
}

TEST(GeneratedFiles, GeneratorFailsWithOneLineMessage) {
  const TemporaryDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path err = dir.path() / "stderr";
  const fs::path missing = dir.path() / "missing";
  struct Case {
    std::vector<std::string> arguments;
    std::string messageStart;
  };
  const std::vector<Case> cases = {
      {{}, "usage: h2tables"},
      {{missing.string() + "/"}, "h2tables: cannot write"},
      {{dir.path().string(), (missing / "out.cpp").string()}, "h2tables: cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    EXPECT_NE(runGenerator(c.arguments, err), 0);
    const std::string message = readFile(err);
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
}

TEST(GeneratedFiles, LoadThroughTheSimulatorsReaderAndAgreeWithTheEquationOfState) {
  h2station::PropertyTables tables;
  ASSERT_EQ(h2station::loadPropertyTables((kSourceDir / "data" / "hydrogen").string() + "/", tables),
            std::nullopt);
  EXPECT_EQ(tables.Darray.size(), 1001u);
  EXPECT_EQ(tables.Earray.size(), 1001u);
  EXPECT_EQ(tables.Parray.size(), 651u);

  // At grid points the lookups return the equation of state to the files' 12 digits; this pins the
  // row scalings (0.1 MPa, 0.1 kg/m³) and the temperature columns.
  struct GridPoint {
    int row;
    double temperature;  // K, a grid temperature
  };
  for (const GridPoint g : {GridPoint{0, 300.0}, GridPoint{1, 200.0}, GridPoint{350, 250.0},
                            GridPoint{700, 400.0}, GridPoint{1000, 500.0}}) {
    SCOPED_TRACE("pressure row " + std::to_string(g.row) + ", " + std::to_string(g.temperature) + " K");
    const double p = g.row * 1e5;
    const double density = h2tables::densityFromPressure(p, g.temperature);
    const double u = h2tables::internalEnergy(density, g.temperature);
    EXPECT_NEAR(h2station::densityAt(tables, p, g.temperature), density, 1e-11 * density);
    EXPECT_NEAR(h2station::internalEnergyAt(tables, p, g.temperature), u, 1e-11 * std::abs(u));
  }
  for (const GridPoint g :
       {GridPoint{0, 300.0}, GridPoint{1, 500.0}, GridPoint{240, 250.0}, GridPoint{650, 200.0}}) {
    SCOPED_TRACE("density row " + std::to_string(g.row) + ", " + std::to_string(g.temperature) + " K");
    const double density = g.row * 0.1;
    const double p = h2tables::pressure(density, g.temperature);
    EXPECT_NEAR(h2station::pressureAt(tables, density, g.temperature), p, 1e-11 * p);
  }

  // Between grid points the bilinear lookups stay within 0.1 % of the equation of state, here at the
  // 35 MPa and 70 MPa tank states at 15 °C and at a point inside a cell in both directions.
  for (const auto& [p, temperature] :
       std::vector<std::pair<double, double>>{{3.5e7, 288.15}, {7e7, 288.15}, {5.005e7, 235.0}}) {
    SCOPED_TRACE(std::to_string(p) + " Pa, " + std::to_string(temperature) + " K");
    const double density = h2tables::densityFromPressure(p, temperature);
    const double h = h2tables::enthalpy(density, temperature);
    EXPECT_NEAR(h2station::densityAt(tables, p, temperature), density, 1e-3 * density);
    EXPECT_NEAR(h2station::enthalpyAt(tables, p, temperature), h, 1e-3 * std::abs(h));
    EXPECT_NEAR(h2station::pressureAt(tables, density, temperature), p, 1e-3 * p);
  }
}

}  // namespace
