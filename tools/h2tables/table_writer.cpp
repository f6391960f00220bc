#include "h2tables/table_writer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "base/number_text.h"
#include "h2tables/builtin_tables.h"
#include "h2tables/hydrogen_eos.h"

namespace h2tables {
namespace {

constexpr double kPressureRowStep = 1e5;         // Pa, 0.1 MPa between rows of Darray and Earray
constexpr double kDensityRowStep = 0.1;          // kg/m³, between rows of Parray
constexpr double kCompressibilityRowStep = 1e6;  // Pa, 1 MPa between rows of Tarray
constexpr int kSignificantDigits = 12;           // of every CSV value
constexpr int kSourceLineLimit = 110;            // characters per line of the generated source

// The CSV separator the simulator's reader expects between numbers.
constexpr const char* kSeparator = ", ";

std::string formatValue(double value, int digits) {
  return h2station::generalText(value, digits);
}

// Row axis value r/10 written exactly ("0.0", "0.1", ..., "100.0").
std::string formatTenths(int r) {
  return std::to_string(r / 10) + "." + std::to_string(r % 10);
}

std::string temperatureHeader(const std::string& firstTitle, const std::string& prefix) {
  std::string line = firstTitle;
  for (int column = 1; column < kTableColumns; ++column) {
    line += "," + prefix + std::to_string(static_cast<int>(gridTemperature(column)));
  }
  return line;
}

// A CSV table over the temperature grid: header, then per row its axis text and value(row, T).
std::string gridCsv(const std::string& header, int rows, const std::function<std::string(int)>& axisText,
                    const std::function<double(int, double)>& value) {
  std::string text = header + "\n";
  for (int row = 0; row < rows; ++row) {
    text += axisText(row);
    for (int column = 1; column < kTableColumns; ++column) {
      text += kSeparator + formatValue(value(row, gridTemperature(column)), kSignificantDigits);
    }
    text += "\n";
  }
  return text;
}

// Compressibility factor Z = p / (ρ (R/M) T); 1 in the zero-pressure limit.
double compressibility(double pressure, double temperature) {
  if (pressure == 0.0) {
    return 1.0;
  }
  const double density = densityFromPressure(pressure, temperature);
  return pressure / (density * kSpecificGasConstant * temperature);
}

bool writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return false;
  }
  out << contents;
  out.flush();
  return static_cast<bool>(out);
}

// One compiled-in array as C++ source: a comment per row, values wrapped to the line limit.
std::string arraySource(const BuiltinTableDefinition& table) {
  const std::vector<double> values = builtinTableValues(table);
  std::string text = "// " + table.description + ", rounded to " + std::to_string(table.significantDigits) +
                     " significant digits.\n";
  text += "const std::array<double, kBuiltinTableValues> " + table.arrayName + " = {{\n";
  constexpr std::size_t kIndent = 4;
  for (int row = 0; row < kBuiltinRows; ++row) {
    text += "    // " + std::to_string(row) + " MPa\n";
    std::string line(kIndent, ' ');
    for (int column = 0; column < kTableColumns; ++column) {
      const double value = values[static_cast<std::size_t>(row) * kTableColumns + column];
      const std::string item =
          column == 0 ? std::string("0.0,") : formatValue(value, table.significantDigits) + ",";
      if (line.size() > kIndent) {
        if (line.size() + 1 + item.size() > static_cast<std::size_t>(kSourceLineLimit)) {
          text += line;
          text += '\n';
          line.assign(kIndent, ' ');
        } else {
          line += ' ';
        }
      }
      line += item;
    }
    text += line;
    text += '\n';
  }
  text += "}};\n";
  return text;
}

}  // namespace

std::string densityTableCsv() {
  return gridCsv(
      temperatureHeader("P_MPa", "T"), kPressureRows, formatTenths,
      [](int row, double temperature) { return densityFromPressure(row * kPressureRowStep, temperature); });
}

std::string internalEnergyTableCsv() {
  return gridCsv(
      temperatureHeader("P_MPa", "T"), kPressureRows, formatTenths, [](int row, double temperature) {
        return internalEnergy(densityFromPressure(row * kPressureRowStep, temperature), temperature);
      });
}

std::string pressureTableCsv() {
  return gridCsv(temperatureHeader("rho_kg_m3", "T"), kDensityRows, formatTenths,
                 [](int row, double temperature) { return pressure(row * kDensityRowStep, temperature); });
}

std::string compressibilityTableCsv() {
  std::string text = temperatureHeader("P_MPa", "Z") + ",Z233.15,Z288.15\n";
  for (int row = 0; row < kCompressibilityRows; ++row) {
    const double pressure = row * kCompressibilityRowStep;
    text += std::to_string(row) + ".0";
    for (int column = 1; column < kTableColumns; ++column) {
      text +=
          kSeparator + formatValue(compressibility(pressure, gridTemperature(column)), kSignificantDigits);
    }
    for (double temperature : {kPrecooledTemperature, kReferenceTemperature}) {
      text += kSeparator + formatValue(compressibility(pressure, temperature), kSignificantDigits);
    }
    text += "\n";
  }
  return text;
}

std::string builtinPropertySource() {
  std::string text =
      "// Generated by h2tables (tools/h2tables): do not edit by hand; regenerate with\n"
      "//   h2tables data/hydrogen/ src/physics/builtin_property_data.cpp\n"
      "// The compiled-in hydrogen property tables: 101 rows (r MPa, r = 0..100) x 23 columns,\n"
      "// row-major; column 0 is 0.0, columns 1..21 are 200..400 K in 10 K steps, column 22 is 500 K.\n"
      "// Each value is the reference correlation calibrated to the published entries, which the\n"
      "// tables hold exactly.\n"
      "#include \"physics/builtin_property_data.h\"\n"
      "\n"
      "namespace h2station {\n"
      "\n"
      "// clang-format off\n";
  for (const BuiltinTableDefinition& table : builtinTableDefinitions()) {
    if (&table != &builtinTableDefinitions().front()) {
      text += "\n";
    }
    text += arraySource(table);
  }
  text +=
      "// clang-format on\n"
      "\n"
      "}  // namespace h2station\n";
  return text;
}

std::string joinPath(const std::string& directory, const std::string& fileName) {
  return (std::filesystem::path(directory) / fileName).string();
}

std::optional<std::string> writeTables(const std::string& directory,
                                       const std::optional<std::string>& sourceFile) {
  const std::vector<std::pair<std::string, std::function<std::string()>>> files = {
      {joinPath(directory, "Darray.csv"), densityTableCsv},
      {joinPath(directory, "Tarray.csv"), compressibilityTableCsv},
      {joinPath(directory, "Earray.csv"), internalEnergyTableCsv},
      {joinPath(directory, "Parray.csv"), pressureTableCsv},
  };
  for (const auto& [path, contents] : files) {
    if (!writeFile(path, contents())) {
      return "cannot write " + path;
    }
  }
  if (sourceFile && !writeFile(*sourceFile, builtinPropertySource())) {
    return "cannot write " + *sourceFile;
  }
  return std::nullopt;
}

}  // namespace h2tables
