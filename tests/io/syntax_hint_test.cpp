// A syntax error of a station file names the key of its line and, for the usual slips, what to write.
#include "io/syntax_hint.h"

#include <gtest/gtest.h>

#include <string>

#include "io/station_file.h"
#include "support/scratch_directory.h"

namespace h2station {
namespace {

// A station file's start, with `line` as its fifth line and a count after it.
std::string stationWith(const std::string& line) {
  return "# a station\n[banks]\nrefill_while_dispensing = true\n[banks.hp]\n" + line + "\ncount = 2\n";
}

TEST(SyntaxHint, NamesTheKeyOfTheLineAndWhatToWrite) {
  // The column is where parsing stops, not where the value starts: in volume_m3 = 0,2 the 0 stands
  // at column 13 and the comma at 14. An unclosed quote is reported one past the last character,
  // column 16. 1.2.3 gets no advice because it suggests no single number.
  const struct {
    const char* line;
    const char* problem;  // the problem line after "station.toml:"
  } cases[] = {
      {"volume_m3 = 0,2", "5:14: banks.hp.volume_m3: 0,2 is not a number; write 0.2"},
      {"volume_m3 = -3,5  # m3", "5:15: banks.hp.volume_m3: -3,5 is not a number; write -3.5"},
      {"volume_m3 = 1,000.5", "5:14: banks.hp.volume_m3: 1,000.5 is not a number; write 1000.5"},
      {"volume_m3 = .25", "5:13: banks.hp.volume_m3: .25 is not a number; write 0.25"},
      {"volume_m3 = 3.", "5:15: banks.hp.volume_m3: 3. is not a number; write 3.0"},
      {"volume_m3 = 1.2.3", "5:16: banks.hp.volume_m3: 1.2.3 is not a number"},
      {"volume_m3 = 0.25 m3",
       "5:18: banks.hp.volume_m3: 0.25 m3 is not a number; write 0.25 alone: the key names the unit"},
      {"volume_m3 =", "5:12: banks.hp.volume_m3: has no value; write one after the ="},
      {"volume_m3 0.25",
       "5:11: banks.hp.volume_m3: a key and its value are written KEY = VALUE; write volume_m3 = 0.25"},
      {"dispensing = yes",
       "5:14: banks.hp.dispensing: yes is not a value; a word goes in quotes: write \"yes\""},
      {"tables = \"data/", "5:16: banks.hp.tables: \"data/ lacks its closing quote; write \"data/\""},
      {"count = 3", "6:9: banks.hp.count: is given twice; keep one of its lines"},
  };
  const testing::ScratchDirectory scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = scratch.write("station.toml", stationWith(c.line));
    const ResolvedStation station = resolveStationFile(file, {});
    // Exactly one problem is required, so a syntax error must not bring further complaints with
    // it. The assertion also guards the index below, and its failure ends the test before the
    // remaining cases.
    ASSERT_EQ(station.problems.size(), 1u);
    EXPECT_EQ(problemLine(station.problems[0]), file + ":" + c.problem);
  }
}

TEST(SyntaxHint, ATextThatMeansANumberNamesIt) {
  // An empty number means that no correction is offered. Commas count as thousands separators when
  // groups of three digits follow, as in 1,000,000, while the lone comma of 0,2 becomes a decimal
  // point. 1,5,6 fits neither reading.
  const struct {
    const char* text;
    const char* number;
  } cases[] = {
      {"0,2", "0.2"},
      {"-12,75", "-12.75"},
      {"1,000,000", "1000000"},
      {"1,000.5", "1000.5"},
      {"1,5,6", ""},
      {"1,0000.5", ""},
      {".5", "0.5"},
      {"+.5", "+0.5"},
      {"3.", "3.0"},
      {"35 MPa", "35"},
      {"35 5", ""},
      {"abc", ""},
      {"0x1A", ""},
      {"nan", ""},
      {",5", ""},
      {"0.,5", ""},  // a comma after the point separates no thousands
      {"1.5,000", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(numberMeant(c.text), c.number) << c.text;
  // A setting of such a text says the number too.
  const testing::ScratchDirectory scratch;
  // The file itself parses here; the bad text comes from the override, so the problem is labelled
  // --set instead of a file position.
  const ResolvedStation station = resolveStationFile(
      scratch.write("station.toml", stationWith("volume_m3 = 0.2")), {"banks.hp.volume_m3=0,25"});
  // Only the last problem is checked, so others may come before it; back() needs a list that is
  // not empty.
  ASSERT_FALSE(station.problems.empty());
  EXPECT_EQ(problemLine(station.problems.back()),
            "--set: banks.hp.volume_m3: must be a number in m³, not the text \"0,25\"; write 0.25");
}

TEST(SyntaxHint, APairOfAnInlineTableIsNamedByItsOwnKey) {
  // Inside braces a comma also separates pairs, so the parser can stop beyond the slip: with 0,2,
  // it takes 2 as the next key and stops at column 34, the comma after it. The hint must look back
  // to find volume_m3. The comma in "a,b" is quoted and must not split a pair.
  const struct {
    const char* line;
    const char* problem;
  } cases[] = {
      {"hp = { count = 3, volume_m3 = 0,2, pressure_mpa = 90 }",
       "3:34: banks.hp.volume_m3: 0,2 is not a number; write 0.2"},
      {"hp = { volume_m3 = 1,000.5 }", "3:28: banks.hp.volume_m3: 1,000.5 is not a number; write 1000.5"},
      {"hp = { count = 3, volume_m3 = 0.2 m3 }",
       "3:35: banks.hp.volume_m3: 0.2 m3 is not a number; write 0.2 alone: the key names the unit"},
      {"hp = { name = \"a,b\", dispensing = yes }",
       "3:35: banks.hp.dispensing: yes is not a value; a word goes in quotes: write \"yes\""},
  };
  const testing::ScratchDirectory scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file =
        scratch.write("station.toml", std::string("# a station\n[banks]\n") + c.line + "\n");
    const ResolvedStation station = resolveStationFile(file, {});
    ASSERT_EQ(station.problems.size(), 1u);
    EXPECT_EQ(problemLine(station.problems[0]), file + ":" + c.problem);
  }
}

TEST(SyntaxHint, ALineOfAnArrayBelongsToItsKeyAndAnUnknownSlipKeepsTheParsersWords) {
  const std::string array = "[demand]\nhourly_kg = [1, 2,\n  3, 4 5,\n  6]\n";
  // Column 8 of the third line is the stray 5; the key comes from the line above, where the array
  // opened.
  const SyntaxHint inArray = syntaxHint(array, 3, 8, "expected comma");
  EXPECT_EQ(inArray.key, "demand.hourly_kg");
  EXPECT_EQ(inArray.message, "expected comma");
  const SyntaxHint header = syntaxHint("[banks.hp\ncount = 2\n", 1, 10, "expected ']'");
  EXPECT_EQ(header.key, "");
  EXPECT_EQ(header.message, "expected ']'");
  const SyntaxHint afterArray = syntaxHint("[demand]\nhourly_kg = [1, 2]\nnonsense\n", 3, 9, "expected '='");
  EXPECT_EQ(afterArray.key, "");
  EXPECT_EQ(afterArray.message, "expected '='");
  // A line number beyond the text must still return the parser's message.
  EXPECT_EQ(syntaxHint("a = 1\n", 7, 1, "past the end").message, "past the end");
}

}  // namespace
}  // namespace h2station
