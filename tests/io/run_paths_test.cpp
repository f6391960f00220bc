// The paths file: five whole lines, blank lines and leading white space between them skipped.
#include "io/run_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/text_input.h"
#include "station/station.h"
#include "support/scratch_directory.h"

namespace h2station {
namespace {

// Puts the fields in the order of the lines in the file, so a mix-up of two paths shows as a
// difference between lists.
std::vector<std::string> fieldsOf(const RunPaths& p) {
  return {p.parameterFile, p.demandProfileFile, p.timeSeriesFile, p.tableDirectory, p.hourlyFile};
}

struct PathsCase {
  const char* name;
  std::string text;
  std::optional<std::vector<std::string>> expected;  // nothing: fewer than five paths
};

TEST(ParsePaths, ReadsFiveWholeLines) {
  // The result shared by the rows that differ only in layout.
  const std::vector<std::string> plain = {"a.txt", "b.csv", "c.csv", "tables/", "e.csv"};
  // The first path follows a stricter rule than the others: its line is taken exactly as it
  // stands. " my station.txt" keeps its leading blank, and an empty first line gives no result
  // although five paths follow. For paths 2 to 5, blank lines and leading white space are skipped,
  // but a blank at the end stays, as in "tables dir/ ".
  const PathsCase cases[] = {
      {"one path a line", "a.txt\nb.csv\nc.csv\ntables/\ne.csv\n", plain},
      {"no line end after the fifth", "a.txt\nb.csv\nc.csv\ntables/\ne.csv", plain},
      {"blank and white-space lines between", "a.txt\n\n\nb.csv\n \n\t\nc.csv\ntables/\n\n\ne.csv\n", plain},
      {"leading white space of paths 2 to 5 dropped", "a.txt\n  b.csv\n\tc.csv\n \t tables/\n   e.csv\n",
       plain},
      {"lines after the fifth ignored", "a.txt\nb.csv\nc.csv\ntables/\ne.csv\nsixth\nseventh\n", plain},
      {"blanks inside and at the end of a path kept",
       " my station.txt\ndemand profile.csv\nout dir/time series.csv\ntables dir/ \nhourly out.csv\n",
       std::vector<std::string>{" my station.txt", "demand profile.csv", "out dir/time series.csv",
                                "tables dir/ ", "hourly out.csv"}},
      {"empty text", "", std::nullopt},
      {"four paths", "a.txt\nb.csv\nc.csv\ntables/\n", std::nullopt},
      {"four paths then blank lines", "a.txt\nb.csv\nc.csv\ntables/\n\n \n\t\n", std::nullopt},
      {"empty first line", "\na.txt\nb.csv\nc.csv\ntables/\ne.csv\n", std::nullopt},
  };
  for (const PathsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RunPaths> parsed = parsePaths(c.text);
    // Ends the test on a mismatch, so below a parsed result implies that there is an expected one
    // to dereference.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(fieldsOf(*parsed), *c.expected);
    }
  }
}

TEST(ReadPathsFile, TellsAMissingFileFromAShortOne) {
  const testing::ScratchDirectory directory;
  const std::string shortFile = directory.write("short.txt", "a.txt\nb.csv\n");
  const std::string goodFile = directory.write("good.txt", "a.txt\n\nb.csv\n c.csv\ntables/\ne.csv\n");

  // Marks every field, so that a failed read which had already stored something would show.
  RunPaths paths{"kept", "kept", "kept", "kept", "kept"};
  EXPECT_EQ(readPathsFile(directory.path("missing.txt"), paths),
            missingFileMessage(directory.path("missing.txt")));
  EXPECT_EQ(readPathsFile(shortFile, paths),
            shortFile +
                " holds fewer than five paths (parameter file, demand profile, time-series file, table "
                "directory, hourly file).");
  // A directory gets a message of its own and is taken neither for a missing file nor for one with
  // too few paths.
  EXPECT_EQ(readPathsFile(directory.root.string(), paths),
            directory.root.string() + " is a directory; a file is expected here.");
  // Checked after all three failures: none of them has touched the caller's paths.
  EXPECT_EQ(paths.parameterFile, "kept");
  // The same object is used again, now with a file that has a blank line and a leading blank in
  // it.
  ASSERT_EQ(readPathsFile(goodFile, paths), std::nullopt);
  EXPECT_EQ(fieldsOf(paths), (std::vector<std::string>{"a.txt", "b.csv", "c.csv", "tables/", "e.csv"}));
}

TEST(ReadPathsFile, SkipsAByteOrderMarkAtTheStartOnly) {
  const testing::ScratchDirectory directory;
  RunPaths paths;
  // The mark is a literal of its own because a hex escape takes in every hex digit that follows:
  // written as one literal, the "a" of "a.txt" would become part of the last escape.
  ASSERT_EQ(readPathsFile(directory.write("marked.txt",
                                          "\xEF\xBB\xBF"
                                          "a.txt\nb.csv\nc.csv\ntables/\ne.csv\n"),
                          paths),
            std::nullopt);
  EXPECT_EQ(fieldsOf(paths), (std::vector<std::string>{"a.txt", "b.csv", "c.csv", "tables/", "e.csv"}));
  // A mark elsewhere is part of the path.
  ASSERT_EQ(readPathsFile(directory.write("inner.txt",
                                          "a.txt\n\xEF\xBB\xBF"
                                          " b.csv\nc.csv\ntables/\ne.csv\n"),
                          paths),
            std::nullopt);
  // The mark is not white space, so the skipping stops at it and the blank behind it is no longer
  // a leading one: the path is the mark, the blank and "b.csv".
  EXPECT_EQ(paths.demandProfileFile,
            "\xEF\xBB\xBF"
            " b.csv");
}

}  // namespace
}  // namespace h2station
