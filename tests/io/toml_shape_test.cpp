// The bounds on a TOML text's shape, checked before the parser sees it: parts of keys and headers,
// nesting of values; strings and comments are read as TOML reads them.
#include "io/toml_shape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_station.h"

namespace h2station {
namespace {

// `count` parts joined by dots: "a.a.a".
std::string parts(int count, const std::string& part = "a") {
  // The first part goes in without a dot, so a `count` of n gives n - 1 dots, and a count below 1
  // still gives one part.
  std::string key = part;
  // A blank in `part` ends up before each dot and after the last part: "a " gives "a .a .a ",
  // which is why that case continues with "= 1".
  for (int i = 1; i < count; ++i) key += "." + part;
  return key;
}

// Puts `depth` brackets on each side of `inner`: depth 2 with square brackets gives "[[1]]". The
// depth must not be negative, as the cast would turn it into a huge length.
std::string nested(int depth, char open, char close, const std::string& inner = "1") {
  return std::string(static_cast<std::size_t>(depth), open) + inner +
         std::string(static_cast<std::size_t>(depth), close);
}

TEST(TomlShape, RefusesKeysOfMoreThanSixteenPartsAndValuesNestedMoreThanFourDeepAtTheirPlace) {
  // Bounds are tested in pairs, the largest shape that passes and the smallest that does not. A
  // refused key is placed at its first character, a refused value at the bracket that goes one too
  // deep.
  const struct {
    const char* name;
    std::string text;
    int line = 0;  // 0: within the bounds
    // Counted from 1. In "x = [[[[[1" the brackets stand in columns 5 to 9, so the fifth gives 9.
    int column = 0;
  } cases[] = {
      {"a header of 16 parts", "[" + parts(16) + "]\nx = 1\n"},
      {"a header of 17 parts", "x = 1\n[" + parts(17) + "]\n", 2, 2},
      {"an array-of-tables header of 17 parts", "[[" + parts(17) + "]]\n", 1, 3},
      {"a header of 100 000 parts", "[" + parts(100000) + "]\n", 1, 2},
      {"a dotted key of 16 parts", parts(16) + " = 1\n"},
      {"a dotted key of 17 parts", "# comment\n  " + parts(17) + " = 1\n", 2, 3},
      {"dots with blanks around them", parts(17, "a ") + "= 1\n", 1, 1},
      {"quoted parts", parts(17, "\"q\"") + " = 1\n", 1, 1},
      {"dots within a quoted part count for nothing", "\"" + parts(40) + "\" = 1\n'" + parts(40) + "' = 2\n"},
      {"a dotted key in an inline table", "banks = { " + parts(17) + " = 1 }\n", 1, 11},
      {"a dotted key after a comma of an inline table", "t = { a = 1, " + parts(17) + " = 2 }\n", 1, 14},
      {"arrays four deep", "x = " + nested(4, '[', ']') + "\n"},
      {"arrays five deep", "x = " + nested(5, '[', ']') + "\n", 1, 9},
      {"inline tables five deep", "x = {a={b={c={d={e=1}}}}}\n", 1, 17},
      {"arrays and tables mixed across lines", "x = [\n  [\n    { a = [ [ 1 ] ] }\n  ]\n]\n", 3, 13},
      {"a station's deepest value", "banks = { hp = { count = 2 } }\ndemand = { hourly_kg = [1, 2] }\n"},
      {"brackets and dots in strings and comments",
       "tables = \"" + parts(30) + "/[[[[[[\"\npath = '" + nested(9, '{', '}') + "' # [[[[[[ " + parts(30) +
           "\nnote = \"\"\"\n[" + parts(30) + "]\n[[[[[[\"\"\"\nraw = '''\n{{{{{{{\n'''\n"},
      {"an escaped quote does not end a string", "x = \"\\\"[[[[[[\"\n"},
      {"a multi-line string ends after up to two more quotes", "x = \"\"\"a\"\"\"\"\"\n[" + parts(17) + "]\n",
       2, 2},
      {"a header after a multi-line array", "x = [\n 1,\n 2,\n]\n[" + parts(17) + "]\n", 5, 2},
      {"a string left open ends at its line", "x = \"open\n[" + parts(17) + "]\n", 2, 2},
      {"columns count characters, not bytes", "\"é\" = { " + parts(17) + " = 1 }\n", 1, 9},
      {"a multi-line string left open", "x = '''\n[" + parts(17) + "]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TomlShapeProblem> problem = checkTomlShape(c.text);
    // An ASSERT, so a wrong verdict ends the test before the place of a problem is compared. The
    // message is read only where there is one.
    ASSERT_EQ(problem.has_value(), c.line != 0) << (problem ? problem->message : "no problem");
    // Past the assertion, no problem means the case expected none, so there is no place to
    // compare.
    if (!problem) continue;
    EXPECT_EQ(problem->line, c.line);
    EXPECT_EQ(problem->column, c.column);
  }
}

TEST(TomlShape, NamesTheBoundThatWasPassed) {
  EXPECT_EQ(checkTomlShape(parts(17) + " = 1")->message,
            "a key of more than 16 dotted parts; the keys of a station have 3 at most");
  // Braces directly within braces are not valid TOML, yet the nesting message is expected: the
  // check judges the shape alone.
  EXPECT_EQ(checkTomlShape("x = " + nested(5, '{', '}', "a = 1"))->message,
            "arrays and inline tables nested more than 4 deep; a station nests them 2 deep at most");
}

TEST(TomlShape, PassesEveryExampleStation) {
  // Each entry of the folder must be a directory holding a station.toml; a new example is covered
  // without a change here.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(H2STATION_SOURCE_DIR) + "/examples")) {
    SCOPED_TRACE(entry.path().string());
    const std::optional<TomlShapeProblem> problem =
        checkTomlShape(testing::readFile(entry.path() / "station.toml"));
    EXPECT_FALSE(problem.has_value()) << problem->message;
  }
}

}  // namespace
}  // namespace h2station

namespace h2station {
namespace {

// Outside strings and comments a TOML text is ASCII: another character there is refused at its place,
// while the same characters in strings and comments pass.
TEST(TomlShape, RefusesCharactersOtherThanAsciiOutsideStringsAndComments) {
  // The bytes c3 a4 are one UTF-8 character, put in turn into a bare key, a dotted key, a value,
  // an array, an inline table and after headers.
  for (const char* text :
       {"b\xc3\xa4 = 1\n", "[inlet]\ntempe\xc3\xa4 = 1\n", "a.\xc3\xa4 = 1\n", "x = \xc3\xa4\n",
        "x = [1, \xc3\xa4]\n", "x = { a = 1 \xc3\xa4 }\n", "[a] \xc3\xa4\n", "[[a]]\xc3\xa4\n"}) {
    const std::optional<TomlShapeProblem> problem = checkTomlShape(text);
    // Must hold before the message is read, since an empty optional has none.
    ASSERT_TRUE(problem) << text;
    EXPECT_NE(problem->message.find("other than ASCII"), std::string::npos);
  }
  EXPECT_EQ(checkTomlShape("[inlet]\ntempe\xc3\xa4 = 1\n")->line, 2);
  // A quoted key counts as a string here, so it may hold the character that a bare key may not.
  EXPECT_FALSE(
      checkTomlShape("name = \"Brandst\xc3\xa4tter\" # M\xc3\xa4rz\n\"b\xc3\xa4\" = 1\n[a] # \xc3\xa4\n"));
}

}  // namespace
}  // namespace h2station
