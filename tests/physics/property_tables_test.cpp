// Reading the CSV property tables and filling the compiled-in ones.
#include "physics/property_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text_input.h"
#include "day/vehicle_schedule.h"
#include "physics/builtin_property_data.h"
#include "physics/property_lookups.h"
#include "station/station.h"

namespace h2station {
namespace {

// A scratch directory of its own for each test, removed afterwards.
struct ScratchDirectory {
  std::filesystem::path path;
  // Must be constructed while a test is running, since current_test_info() returns null otherwise.
  // The random number keeps two runs of the same test, or two directories within one test, apart.
  ScratchDirectory() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::temp_directory_path() /
           ("h2station-tables-" + std::string(test->name()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  // The overload with an error code keeps a failed removal from throwing out of the destructor,
  // which would end the program. A copy would delete the directory too, so pass this object by
  // reference.
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // Binary mode keeps "\n" and "\r\n" as the test wrote them on every platform. The temporary
  // stream closes at the end of its statement, so the text is on disk before the path is returned.
  // An existing file of that name is overwritten, which lets a loop of cases reuse one name.
  std::string file(const std::string& name, const std::string& text) const {
    const std::filesystem::path full = path / name;
    std::ofstream(full, std::ios::binary) << text;
    return full.string();
  }
};

// `count` numbers first, first + 1, ... written with `separator` between them.
std::string numberLine(double first, int count, const std::string& separator = ", ") {
  std::string line;
  for (int k = 0; k < count; ++k) {
    if (k > 0) line += separator;
    char number[32];
    // %.10g writes whole numbers without a decimal point and 0.2 as "0.2", so the text stays short
    // and reads back as the value meant.
    std::snprintf(number, sizeof number, "%.10g", first + k);
    line += number;
  }
  return line;
}

// The values numberLine writes, for use as the expected row: numbers(30, 3) is 30, 31, 32. Whole
// numbers survive the trip through text exactly, so rows can be compared for equality.
std::vector<double> numbers(double first, int count) {
  std::vector<double> values;
  for (int k = 0; k < count; ++k) values.push_back(first + k);
  return values;
}

// Turns fixed-size rows into plain vectors, so that one comparison covers the number of rows,
// their length and their values.
template <typename Row>
std::vector<std::vector<double>> asVectors(const std::vector<Row>& rows) {
  std::vector<std::vector<double>> result;
  for (const Row& row : rows) result.emplace_back(row.begin(), row.end());
  return result;
}

struct TableFileCase {
  const char* name;
  std::string text;
  std::vector<std::vector<double>> rows;  // expected, in order
};

// Lines that fall short are skipped without an error; a file with no full line at all still reads
// successfully and gives an empty table.
TEST(TableFile, KeepsExactlyTheLinesThatGiveTwentyThreeNumbers) {
  const std::string header =
      "P_MPa,T200,T210,T220,T230,T240,T250,T260,T270,T280,T290,T300,T310,T320,T330,"
      "T340,T350,T360,T370,T380,T390,T400,T500\n";
  // A first piece of exactly 511 characters that holds a full line, then the rest of the line.
  std::string longLine = numberLine(1, 23);
  // The first 23 numbers take 81 characters, so 430 blanks fill the piece up to 511 and the second
  // piece starts exactly at 101. With other padding the cut could fall inside a number or move
  // numbers from one piece to the other.
  longLine += std::string(511 - longLine.size(), ' ') + numberLine(101, 23) + "\n";
  // In the blank-before-comma case both bad lines do hold 23 numbers, 5 + 18 and 11 + 12, so only
  // the separator disqualifies them: reading stops after 1 in the first and after 11 in the
  // second.
  const std::vector<TableFileCase> cases = {
      {"a header line is skipped",
       header + numberLine(1, 23) + "\n" + numberLine(30, 23) + "\n",
       {numbers(1, 23), numbers(30, 23)}},
      {"bare commas", numberLine(1, 23, ",") + "\n", {numbers(1, 23)}},
      {"commas followed by blanks and tabs", numberLine(1, 23, ",  \t ") + "\n", {numbers(1, 23)}},
      {"blanks before the first number and a CRLF line end",
       "   " + numberLine(1, 23) + "\r\n",
       {numbers(1, 23)}},
      {"the 24th number is ignored", numberLine(1, 24) + "\n", {numbers(1, 23)}},
      {"a line of 22 numbers and a blank line are skipped",
       numberLine(1, 22) + "\n\n" + numberLine(50, 23) + "\n",
       {numbers(50, 23)}},
      {"a blank before a comma ends the numbers of the line",
       numberLine(1, 5, " ,") + ", " + numberLine(6, 18) + "\n" + numberLine(1, 11) + " , " +
           numberLine(12, 12) + "\n" + numberLine(7, 23) + "\n",
       {numbers(7, 23)}},
      {"rows keep the file order",
       numberLine(0, 23) + "\n" + numberLine(3, 23) + "\n" + numberLine(5, 23) + "\n",
       {numbers(0, 23), numbers(3, 23), numbers(5, 23)}},
      {"a line longer than 511 characters is read as two pieces",
       longLine,
       {numbers(1, 23), numbers(101, 23)}},
      {"a file without a single full line gives no rows", header + "1, 2, 3\n", {}},
  };
  const ScratchDirectory scratch;
  for (const TableFileCase& c : cases) {
    std::vector<TableRow> rows(3);  // leftovers of an earlier read must not survive
    ASSERT_EQ(readTableFile(scratch.file("table.csv", c.text), rows), std::nullopt) << c.name;
    EXPECT_EQ(asVectors(rows), c.rows) << c.name;
  }
}

TEST(TableFile, RefusesAValueThatIsNotAFiniteNumberNamingItsLineAndRow) {
  const ScratchDirectory scratch;
  // 1e999 is written as an ordinary number but exceeds the range of a double, so it has to be
  // refused along with the spelled-out forms.
  for (const char* bad : {"nan", "inf", "-inf", "1e999"}) {
    SCOPED_TRACE(bad);
    // The header is line 1; the bad value is in the third column of the second row, on line 4.
    const std::string text =
        "P_MPa,T200\n" + numberLine(0, 23) + "\n\n1, 2, " + bad + ", " + numberLine(4, 20) + "\n";
    // The bad line has 2 + 1 + 20 = 23 values, so it counts as a table row and is refused; a
    // shorter line would just be skipped. The line number counts the header and the blank line,
    // while the table row counts from 0 over full lines only.
    const std::string file = scratch.file("Darray.csv", text);
    std::vector<TableRow> rows;
    EXPECT_EQ(readTableFile(file, rows),
              file + " line 4 (table row 1) holds a value that is not a finite number.");
  }
}

// The lookups find a row by its place, so a table in another order would be read wrongly all day.
TEST(TableFile, RefusesARowThatDoesNotGoUpTheAxisNamingItsLineAndRow) {
  const ScratchDirectory scratch;
  const struct {
    const char* name;
    std::string text;
    std::string says;  // after the file name
  } cases[] = {
      {"rows in reverse order", "P_MPa,T200\n" + numberLine(0.2, 23) + "\n" + numberLine(0.1, 23) + "\n",
       " line 3 (table row 1) starts with 0.1, not above the 0.2 of the row before; the rows must go up the "
       "axis."},
      {"a row repeated", numberLine(0, 23) + "\n" + numberLine(1, 23) + "\n\n" + numberLine(1, 23) + "\n",
       " line 4 (table row 2) starts with 1, not above the 1 of the row before; the rows must go up the "
       "axis."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = scratch.file("Darray.csv", c.text);
    std::vector<TableRow> rows;
    EXPECT_EQ(readTableFile(file, rows), file + c.says);
  }
}

TEST(TableFile, SkipsAByteOrderMarkAndReportsADirectory) {
  const ScratchDirectory scratch;
  std::vector<TableRow> rows;
  // The three bytes are the UTF-8 byte order mark. Left in place they would stand before the first
  // number, and the only row of the file would be lost as if it were a header.
  ASSERT_EQ(readTableFile(scratch.file("marked.csv", "\xEF\xBB\xBF" + numberLine(7, 23) + "\n"), rows),
            std::nullopt);
  EXPECT_EQ(asVectors(rows), (std::vector<std::vector<double>>{numbers(7, 23)}));
  // A directory exists, so it gets a message of its own instead of the one for a missing file.
  EXPECT_EQ(readTableFile(scratch.path.string(), rows),
            scratch.path.string() + " is a directory; a file is expected here.");
}

TEST(TableFile, AFileThatCannotBeOpenedIsReported) {
  const ScratchDirectory scratch;
  std::vector<TableRow> rows;
  const std::string absent = (scratch.path / "absent.csv").string();
  // Only the use of the shared message is checked here; its wording is spelled out in the loading
  // test below, so a change of wording has to be made there as well.
  EXPECT_EQ(readTableFile(absent, rows), missingFileMessage(absent));
}

// The four table files under `prefix` with the given row counts; row r of a table holds r, r + 1, ...
void writeTables(const ScratchDirectory& scratch, const std::string& prefix, int pressureRows, int energyRows,
                 int densityRows) {
  // The title line gives no numbers and is skipped, so r is also the index of the row once read.
  // The first column rises by 1 per row, which satisfies the axis check.
  const auto table = [](int rows, int values) {
    std::string text = "title line\n";
    for (int r = 0; r < rows; ++r) text += numberLine(r, values) + "\n";
    return text;
  };
  scratch.file(prefix + "Darray.csv", table(pressureRows, 23));
  // Three rows of 25 values are enough for loading to succeed, so this file is held to no row
  // count like those of the other three. It must still exist, as the case that removes it shows.
  scratch.file(prefix + "Tarray.csv", table(3, 25));
  scratch.file(prefix + "Earray.csv", table(energyRows, 23));
  scratch.file(prefix + "Parray.csv", table(densityRows, 23));
}

TEST(PropertyTableLoading, ReadsTheFourFilesNamedByTheDirectoryTextFollowedByTheFileName) {
  const ScratchDirectory scratch;
  writeTables(scratch, "day1_", 1001, 1001, 651);
  const std::string prefix = (scratch.path / "day1_").string();  // no separator between prefix and name
  PropertyTables tables;
  const std::optional<std::string> problem = loadPropertyTables(prefix, tables);
  ASSERT_FALSE(problem.has_value()) << *problem;
  ASSERT_EQ(tables.Darray.size(), 1001u);
  ASSERT_EQ(tables.Earray.size(), 1001u);
  ASSERT_EQ(tables.Parray.size(), 651u);
  // Entry (r, c) is r + c: 1000 + 22, 7 + 3 and 650 + 1. The first of these is the last entry of
  // the last row, so a table cut short or shifted would show.
  EXPECT_EQ(tables.Darray[1000][22], 1022.0);
  EXPECT_EQ(tables.Earray[7][3], 10.0);
  EXPECT_EQ(tables.Parray[650][1], 651.0);
}

TEST(PropertyTableLoading, NamesTheFirstFileThatIsMissingOrTooShort) {
  struct Case {
    const char* name;
    int pressureRows, energyRows, densityRows;
    std::vector<const char*> removed;
    std::string file;                // the file the message names
    std::vector<std::string> words;  // further text the message holds
  };
  const std::string missing = " The file can not be found. Please check the file location and name.";
  // Two of the cases remove a pair of files to fix the order of the checks: Darray is named before
  // Earray and Tarray before Parray. The smallest accepted tables have 1001 rows (0 to 100 MPa by
  // 0.1 MPa) and 651 rows (0 to 65 kg/m³ by 0.1 kg/m³).
  const std::vector<Case> cases = {
      {"Darray missing", 1001, 1001, 651, {"Darray.csv", "Earray.csv"}, "Darray.csv", {missing}},
      {"Tarray missing", 1001, 1001, 651, {"Tarray.csv", "Parray.csv"}, "Tarray.csv", {missing}},
      {"Parray missing", 1001, 1001, 651, {"Parray.csv"}, "Parray.csv", {missing}},
      {"Darray one row short", 1000, 1001, 651, {}, "Darray.csv", {"1000", "1001"}},
      {"Earray one row short", 1001, 1000, 651, {}, "Earray.csv", {"1000", "1001"}},
      {"Parray one row short", 1001, 1001, 650, {}, "Parray.csv", {"650", "651"}},
  };
  for (const Case& c : cases) {
    // A fresh directory per case, so files removed for one case are back for the next.
    const ScratchDirectory scratch;
    writeTables(scratch, "", c.pressureRows, c.energyRows, c.densityRows);
    for (const char* name : c.removed) std::filesystem::remove(scratch.path / name);
    const std::string prefix = scratch.path.string() + "/";
    PropertyTables tables;
    const std::optional<std::string> problem = loadPropertyTables(prefix, tables);
    ASSERT_TRUE(problem.has_value()) << c.name;
    // rfind with position 0 can match only at the start of the message, so this requires the
    // message to begin with the full path of the file.
    EXPECT_EQ(problem->rfind(prefix + c.file, 0), 0u) << c.name << ": " << *problem;
    for (const std::string& word : c.words)
      EXPECT_NE(problem->find(word), std::string::npos) << c.name << ": " << *problem;
  }
}

TEST(LoadedBuiltinTables, ColumnZeroIsZeroInEveryRowOfEveryTable) {
  const auto builtin = std::make_unique<BuiltinPropertyTables>();
  loadBuiltinTables(*builtin);
  // Walking over pointers avoids copying the tables. A positive column 1 beside the zero column 0
  // shows that each row was really filled and that its values start in the right place.
  for (const auto* table : {&builtin->viscosityTable, &builtin->heatCapacityTable,
                            &builtin->conductivityTable, &builtin->expansionTable}) {
    for (int r = 0; r < kBuiltinRows; ++r) {
      EXPECT_EQ((*table)[r][0], 0.0) << "row " << r;
      EXPECT_GT((*table)[r][1], 0.0) << "row " << r;
    }
  }
}

TEST(LoadedBuiltinTables, LookupsAtGridPointsReturnThePublishedEntries) {
  const auto builtin = std::make_unique<BuiltinPropertyTables>();
  loadBuiltinTables(*builtin);
  using Lookup = double (*)(const BuiltinPropertyTables&, double, double);
  struct Entry {
    const char* table;
    Lookup lookup;
    double megapascal, kelvin, value;
  };
  // The pressures are rows 0, 10, 50 and 100 of the table. Row 100 and the 500 K column are the
  // far ends of their intervals, so those entries also test interpolation with a fraction of 1.
  const std::vector<Entry> entries = {
      {"viscosity", viscosityAt, 0, 200, 6.806e-06},
      {"viscosity", viscosityAt, 10, 300, 9.214e-06},
      {"viscosity", viscosityAt, 50, 400, 1.191e-05},
      {"viscosity", viscosityAt, 100, 500, 1.427e-05},
      {"heat capacity", heatCapacityAt, 0, 250, 14058.00557},
      {"heat capacity", heatCapacityAt, 10, 350, 14607.53863},
      {"heat capacity", heatCapacityAt, 50, 200, 14602.7129},
      {"heat capacity", heatCapacityAt, 100, 500, 14949.18844},
      {"conductivity", conductivityAt, 0, 500, 0.26715},
      {"conductivity", conductivityAt, 10, 250, 0.1698},
      {"conductivity", conductivityAt, 50, 300, 0.2291},
      {"conductivity", conductivityAt, 100, 200, 0.2629},
      {"expansion", expansionAt, 0, 200, 0.005},
      {"expansion", expansionAt, 10, 400, 0.002404},
      {"expansion", expansionAt, 50, 350, 0.002282},
      {"expansion", expansionAt, 100, 250, 0.002323},
  };
  for (const Entry& e : entries) {
    // The tolerance is relative because the entries run from about 1e-5 to 1e4. It is not zero
    // because an entry reached with a fraction of 1 is computed from its neighbour and may differ
    // in the last digits.
    EXPECT_NEAR(e.lookup(*builtin, e.megapascal * 1e6, e.kelvin), e.value, 1e-12 * e.value)
        << e.table << " at " << e.megapascal << " MPa, " << e.kelvin << " K";
  }
}

}  // namespace
}  // namespace h2station
