// The run folder replaced whole: what is refused (changing nothing), what killed runs left and is
// removed, and what a live run holds and is kept.
#include "io/run_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// Every entry under `root`: its kind and, for a file, its text; for a link, its target.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  // Keys are paths relative to `root`, so two calls on the same root compare directly. Permissions
  // and times are not recorded; a test that cares about them has to check them itself.
  std::map<std::string, std::string> tree;
  // The iterator does not follow links to folders by default, so a link gives one entry and
  // nothing behind it is listed.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    // The link test has to come first: is_directory() follows links, so a link to a folder would
    // otherwise be recorded as a plain folder.
    if (it->is_symlink())
      tree[name] = "link to " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      tree[name] = "folder";
    else
      tree[name] = testing::readFile(it->path());
  }
  return tree;
}

// The six files of a run, each holding "<tag> <name>".
void writeRunFiles(const fs::path& folder, const std::string& tag) {
  fs::create_directories(folder);
  // The temporary stream is closed at the end of its statement, so the text is in the file before
  // the next step reads it. With the tag "earlier", hourly.csv holds "earlier hourly.csv".
  for (const char* name : kRunFileNames) std::ofstream(folder / name) << tag << " " << name;
}

// The working directory changed while it lives.
struct InDirectory {
  // Initialized before the constructor body changes the directory, so it holds the one to go back
  // to.
  fs::path before = fs::current_path();
  explicit InDirectory(const fs::path& directory) { fs::current_path(directory); }
  ~InDirectory() { fs::current_path(before); }
};

TEST(RunFolder, PutsTheNewFolderInPlaceOfTheEarlierOneWhole) {
  const testing::ScratchDirectory scratch;
  const fs::path out = scratch.root / "out";
  writeRunFiles(out, "earlier");
  // Mode 0750 differs from the 0755 that a common umask of 022 gives a new folder, so the last
  // check can tell a mode carried over from a default one.
  fs::permissions(out, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::map<std::string, std::string> earlier = treeOf(scratch.root);
  RunFolder folder;
  ASSERT_EQ(folder.prepare(out.string(), {}), std::nullopt);
  const fs::path newFolder = folder.newFolder();
  EXPECT_EQ(newFolder.parent_path(), scratch.root);
  EXPECT_TRUE(newFolder.filename().string().starts_with(".out.run-")) << newFolder;
  std::ofstream(newFolder / "hourly.csv") << "new hourly";
  std::ofstream(newFolder / "summary.txt") << "new summary";
  std::map<std::string, std::string> now = treeOf(scratch.root);
  // Only the new folder and the two files just written are taken out of the snapshot. Any other
  // entry that prepare() added or changed beside or inside out/ makes the comparison fail.
  now.erase(newFolder.filename().string());
  now.erase((newFolder.filename() / "hourly.csv").string());
  now.erase((newFolder.filename() / "summary.txt").string());
  EXPECT_EQ(now, earlier);  // untouched until the replacement
  ASSERT_EQ(folder.replace(), std::nullopt);
  // Two of the six outputs were written this time. The other four of the earlier run must be gone,
  // which shows that the folders are exchanged and not merged.
  EXPECT_EQ(testing::namesIn(out), (std::vector<std::string>{"hourly.csv", "summary.txt"}));
  EXPECT_EQ(testing::readFile(out / "hourly.csv"), "new hourly");
  EXPECT_EQ(testing::namesIn(scratch.root), std::vector<std::string>{"out"});  // the earlier folder is gone
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// The report of a run is made of its outputs: a new run drops it with them.
TEST(RunFolder, ReplacesAFolderWithTheReportOfTheEarlierRunAndDropsTheReport) {
  const testing::ScratchDirectory scratch;
  const fs::path out = scratch.root / "out";
  writeRunFiles(out, "earlier");
  fs::create_directories(out / "report");
  std::ofstream(out / "report" / "report.html") << "earlier report";
  std::ofstream(out / "report" / "storage.png") << "earlier figure";
  RunFolder folder;
  ASSERT_EQ(folder.prepare(out.string(), {}), std::nullopt);
  // No report is written here, so one found in out/ after the replacement could only come from the
  // earlier run.
  std::ofstream(fs::path(folder.newFolder()) / "hourly.csv") << "new hourly";
  ASSERT_EQ(folder.replace(), std::nullopt);
  EXPECT_EQ(testing::namesIn(out), std::vector<std::string>{"hourly.csv"});
  EXPECT_EQ(testing::namesIn(scratch.root), std::vector<std::string>{"out"});
  // A folder without a derived folder (as the fill command's) refuses one.
  fs::create_directories(out / "report");
  // Built with an empty second argument, where the default RunFolder above accepted a report
  // folder. Since hourly.csv is an output name, the report folder is the only thing left in out/
  // to refuse.
  RunFolder fill(kRunFileNames, {});
  EXPECT_NE(fill.prepare(out.string(), {}), std::nullopt);
}

TEST(RunFolder, CreatesAMissingFolderAndItsParentsOnlyWhenItIsPutInPlace) {
  const testing::ScratchDirectory scratch;
  const fs::path out = scratch.root / "a" / "b" / "out";
  RunFolder folder;
  // The trailing slash matters because std::filesystem gives such a path an empty filename(), yet
  // the folder must still end up as out. Neither a nor b exists yet, and prepare() must accept
  // that.
  ASSERT_EQ(folder.prepare(out.string() + "/", {}), std::nullopt);
  EXPECT_FALSE(fs::exists(out));
  std::ofstream(fs::path(folder.newFolder()) / "hourly.csv") << "new";
  ASSERT_EQ(folder.replace(), std::nullopt);
  EXPECT_EQ(testing::namesIn(out), std::vector<std::string>{"hourly.csv"});
  EXPECT_EQ(testing::namesIn(out.parent_path()), std::vector<std::string>{"out"});
}

TEST(RunFolder, RefusesAFolderItCannotReplaceWholeOrWhoseOutputsNameAnInputAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // in the scratch folder, which holds out/ of a run
    std::string folder;                            // relative to the scratch folder
    std::vector<std::string> inputs;               // likewise
    std::string message;                           // $: the scratch folder
    bool inScratch = false;                        // run with the scratch folder as working directory
  };
  // Messages are compared as beginnings, so most cases give only the part that identifies the
  // refusal. The cases that leave out the last field run from the usual working directory with
  // absolute paths.
  const Case cases[] = {
      {"a file of the user",
       [](const fs::path& root) { std::ofstream(root / "out/notes.txt") << "mine"; },
       "out",
       {},
       "$/out holds notes.txt, which is not an output of a run; the output folder is replaced whole, so name "
       "a "
       "folder of its own with --out."},
      {"a folder inside",
       [](const fs::path& root) { fs::create_directories(root / "out/2024"); },
       "out",
       {},
       "$/out holds 2024, which is not an output of a run"},
      {"a report folder that holds a folder",
       [](const fs::path& root) { fs::create_directories(root / "out/report/old"); },
       "out",
       {},
       "$/out holds report, which is not an output of a run"},
      {"a link named as the report folder",
       [](const fs::path& root) { fs::create_directory_symlink(root, root / "out/report"); },
       "out",
       {},
       "$/out holds report, which is not an output of a run"},
      {"a link of an output's name",
       [](const fs::path& root) {
         // The earlier output is removed first because create_symlink() fails on an existing name.
         // The target elsewhere.csv does not exist, so the refusal must come from looking at the
         // link itself and not at what it leads to.
         fs::remove(root / "out/events.csv");
         fs::create_symlink(root / "elsewhere.csv", root / "out/events.csv");
       },
       "out",
       {},
       "$/out holds events.csv, which is not an output of a run"},
      {"the working directory", [](const fs::path&) {}, ".", {}, ". is the working directory", true},
      {"a demand profile named as an output",
       [](const fs::path&) {},
       "out",
       {"out/hourly.csv"},
       "$/out/hourly.csv would replace $/out/hourly.csv, an input of the run; name another output folder "
       "with "
       "--out."},
      {"the station file named as an output of the working directory",
       [](const fs::path& root) { std::ofstream(root / "summary.txt") << "station"; },
       ".",
       {"summary.txt"},
       "./summary.txt would replace summary.txt, an input of the run",
       true},
      {"an input named through a link to the folder",
       [](const fs::path& root) { fs::create_directory_symlink(root / "out", root / "link"); },
       "link",
       {"out/fills.csv"},
       "$/link/fills.csv would replace $/out/fills.csv"},
      {"an input that is another name of an output",
       [](const fs::path& root) { fs::create_hard_link(root / "out/summary.json", root / "station.toml"); },
       "out",
       {"station.toml"},
       "$/out/summary.json would replace $/station.toml"},
      {"a file where the folder belongs",
       [](const fs::path& root) { std::ofstream(root / "file") << "x"; },
       "file",
       {},
       "cannot create the output folder $/file: a file of that name is in the way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory scratch;
    writeRunFiles(scratch.root / "out", "earlier");
    c.prepare(scratch.root);
    // Taken after the case has made its own changes, so that only what prepare() does can make a
    // difference.
    const std::map<std::string, std::string> before = treeOf(scratch.root);
    // "out" becomes the absolute path of out/ in the scratch folder. Cases run inside the scratch
    // folder keep their paths relative, which is why their messages say "." and "./summary.txt".
    const auto placed = [&](const std::string& path) {
      return c.inScratch || path.empty() ? path : (scratch.root / path).string();
    };
    std::vector<std::string> inputs;
    for (const std::string& input : c.inputs) inputs.push_back(placed(input));
    std::string message = c.message;
    // One round for each $, so "$/out/hourly.csv would replace $/out/hourly.csv" takes two. The
    // search restarts at the beginning, which relies on the scratch path having no $ of its own.
    for (std::size_t at = message.find('$'); at != std::string::npos; at = message.find('$'))
      message.replace(at, 1, scratch.root.string());
    // Declared outside the block so that the checks run after the RunFolder is gone and the
    // working directory is restored. The tree comparison thus covers what the destructor does too.
    std::optional<std::string> problem;
    {
      // Built in place inside the optional: a temporary InDirectory would change the directory
      // back when destroyed.
      const std::optional<InDirectory> here =
          c.inScratch ? std::optional<InDirectory>(std::in_place, scratch.root) : std::nullopt;
      // Declared after `here`, so it is destroyed first, while relative paths still resolve in the
      // scratch folder.
      RunFolder folder;
      problem = folder.prepare(placed(c.folder), inputs);
    }
    ASSERT_TRUE(problem.has_value());
    // rfind() with position 0 can match only at the start, so this tests that the problem begins
    // with the message.
    EXPECT_EQ(problem->rfind(message, 0), 0u) << *problem;
    EXPECT_EQ(treeOf(scratch.root), before);
  }
}

// What killed runs left beside the folder: their new folders (and an earlier folder being removed).
TEST(RunFolder, RemovesWhatKilledRunsLeftAndKeepsWhatALiveRunHoldsOrAUserPutThere) {
  const testing::ScratchDirectory scratch;
  writeRunFiles(scratch.root / "out", "earlier");
  writeRunFiles(scratch.root / ".out.run-Killed", "killed");
  // A dot, an output's name, a dot and six characters: a partly written output. It must not keep
  // the killed run's folder from being removed.
  std::ofstream(scratch.root / ".out.run-Killed/.timeseries.csv.Ab12Cd") << "partial";
  writeRunFiles(scratch.root / ".out.run-Living", "living");
  writeRunFiles(scratch.root / ".out.run-Foreig", "killed");
  // The folder has the name of a leftover, but the user's file must survive. Its six outputs are
  // still removed, leaving notes.txt alone.
  std::ofstream(scratch.root / ".out.run-Foreig/notes.txt") << "mine";
  writeRunFiles(scratch.root / ".other.run-Killed", "another folder's");
  // Seven characters follow ".out.run-" here, while the leftover names above have six, so this
  // folder is not taken for a run's.
  writeRunFiles(scratch.root / ".out.run-TooLong", "not a run's name");
  writeRunFiles(scratch.root / ".out.run-Inputs", "killed");  // but one of its files is an input
  // A flock() lock belongs to the open file description, so a lock taken here conflicts with one
  // tried through another open() even in the same process. That lets one test play both the live
  // run and the new one.
  const int living = open((scratch.root / ".out.run-Living").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(living, LOCK_EX), 0);  // as a live run holds its new folder
  {
    RunFolder folder;
    const std::string input = (scratch.root / ".out.run-Inputs/fills.csv").string();
    ASSERT_EQ(folder.prepare((scratch.root / "out").string(), {input}), std::nullopt);
    std::vector<std::string> expected = {".other.run-Killed",
                                         ".out.run-Foreig",
                                         ".out.run-Inputs",
                                         ".out.run-Living",
                                         ".out.run-TooLong",
                                         fs::path(folder.newFolder()).filename().string(),
                                         "out"};
    // The new folder's name is not known in advance, so its place among the others is found by
    // sorting, to match the order of namesIn().
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::namesIn(scratch.root), expected);
  }
  close(living);
  EXPECT_EQ(testing::namesIn(scratch.root / ".out.run-Foreig"), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(testing::namesIn(scratch.root / ".out.run-Inputs"), std::vector<std::string>{"fills.csv"});
  // The full count shows that nothing was removed from inside the held folder, not just that the
  // folder itself stayed.
  EXPECT_EQ(testing::namesIn(scratch.root / ".out.run-Living").size(), std::size(kRunFileNames));
  EXPECT_EQ(testing::readFile(scratch.root / "out/hourly.csv"), "earlier hourly.csv");
}

TEST(RunFolder, ANewFolderNotPutInPlaceIsRemovedAndTheEarlierOneKept) {
  const testing::ScratchDirectory scratch;
  writeRunFiles(scratch.root / "out", "earlier");
  const std::map<std::string, std::string> before = treeOf(scratch.root);
  {
    RunFolder folder;
    ASSERT_EQ(folder.prepare((scratch.root / "out").string(), {}), std::nullopt);
    std::ofstream(fs::path(folder.newFolder()) / "hourly.csv") << "new";
    // The new folder holds a finished and a partial output when it is dropped, so the destructor
    // has to remove a folder that is not empty.
    std::ofstream(fs::path(folder.newFolder()) / ".timeseries.csv.Ab12Cd") << "partial";
  }
  EXPECT_EQ(treeOf(scratch.root), before);
}

TEST(RunFolder, OfTwoRunsIntoOneFolderTheLaterReplacementStaysWhole) {
  const testing::ScratchDirectory scratch;
  const std::string out = (scratch.root / "out").string();
  writeRunFiles(out, "earlier");
  RunFolder first, second;
  ASSERT_EQ(first.prepare(out, {}), std::nullopt);
  writeRunFiles(first.newFolder(), "first");
  // By name and contents the first run's folder looks just like one a killed run left; only its
  // lock tells them apart.
  ASSERT_EQ(second.prepare(out, {}), std::nullopt);  // the first one's new folder is held, not removed
  writeRunFiles(second.newFolder(), "second");
  ASSERT_EQ(first.replace(), std::nullopt);
  // By now out/ holds the first run's files, not those present when the second run was prepared,
  // and the replacement must still succeed.
  ASSERT_EQ(second.replace(), std::nullopt);
  for (const char* name : kRunFileNames)
    EXPECT_EQ(testing::readFile(fs::path(out) / name), std::string("second ") + name);
  EXPECT_EQ(testing::namesIn(scratch.root), std::vector<std::string>{"out"});
}

TEST(RunFolder, AFileThatCameIntoTheFolderMeanwhileStopsTheReplacement) {
  const testing::ScratchDirectory scratch;
  const fs::path out = scratch.root / "out";
  writeRunFiles(out, "earlier");
  RunFolder folder;
  ASSERT_EQ(folder.prepare(out.string(), {}), std::nullopt);
  writeRunFiles(folder.newFolder(), "new");
  // Added after prepare() accepted the folder, so replace() has to look at the contents again.
  std::ofstream(out / "notes.txt") << "mine";
  // Taken of out/ alone, so the new folder beside it plays no part in the comparison.
  const std::map<std::string, std::string> before = treeOf(out);
  EXPECT_EQ(folder.replace(),
            "the output folder " + out.string() +
                " could not be replaced: it now holds notes.txt, which is not an output of a run");
  EXPECT_EQ(treeOf(out), before);
}

// A folder swapped for a link to another folder while runs replace it: the replacement never enters
// the link, so the victim folder the link names keeps every file, whatever the moment of the swap.
// Each run is prepared with the folder in place (a link given as the output folder is followed by
// design); the swap then comes at a varying moment of its replacement.
TEST(RunFolder, AFolderSwappedForALinkDuringTheReplacementChangesNothingOutsideIt) {
  const testing::ScratchDirectory scratch;
  const fs::path out = scratch.root / "out";
  const fs::path victim = scratch.root / "victim";
  const fs::path link = scratch.root / "link";
  const fs::path aside = scratch.root / "aside";
  writeRunFiles(victim, "victim");
  writeRunFiles(out, "earlier");
  const std::map<std::string, std::string> victimTree = treeOf(victim);
  // The main thread sets 1 and waits until the swapper sets 0 again, so no swap overlaps the
  // preparation of a run.
  std::atomic<int> armed{0};  // 1: swap once now; 2: stop
  // The thread uses the locals by reference and must be joined before they go. No ASSERT may stand
  // between here and the join: it would return early, and destroying a joinable std::thread ends
  // the program.
  std::thread swapper([&] {
    std::error_code ignored;
    for (int swap = 0;; ++swap) {
      int state = 0;
      while ((state = armed.load()) == 0) std::this_thread::yield();
      if (state == 2) return;
      // The delay grows by 200 steps a swap and starts over after 50: 0, 200, up to 9800, then 0
      // again. The counter is atomic so that the empty loop is not optimized away.
      std::atomic<int> spin{0};
      while (spin.fetch_add(1) < swap % 50 * 200) {
      }
      // Made under another name beforehand, so that the swap itself is just two quick renames.
      fs::create_directory_symlink(victim, link, ignored);
      if (std::rename(out.c_str(), aside.c_str()) == 0) {
        // If the replacement has already put a folder at this name, the rename fails, since a link
        // cannot replace a folder.
        std::rename(link.c_str(), out.c_str());
        // The link stays in place for at least 0 to 120 microseconds, in steps of 20.
        std::this_thread::sleep_for(std::chrono::microseconds(swap % 7 * 20));
        // Removing a link leaves its target alone, so the swapper itself never touches the
        // victim's files.
        if (fs::is_symlink(out, ignored)) fs::remove(out, ignored);
        std::rename(aside.c_str(), out.c_str());
      }
      fs::remove(link, ignored);
      armed = 0;
    }
  });
  for (int run = 0; run < 500; ++run) {
    std::error_code ignored;
    // is_directory() follows links, so a link left at out would pass for a folder. It has to be
    // removed before writing, or writeRunFiles() would itself overwrite the victim's files through
    // it.
    if (fs::is_symlink(out, ignored) || !fs::is_directory(out, ignored)) {
      fs::remove(out, ignored);
      writeRunFiles(out, "earlier");
    }
    RunFolder folder;
    // A refused run is skipped before the swapper is armed, so `armed` stays 0 and there is
    // nothing to wait for.
    if (folder.prepare(out.string(), {})) continue;
    writeRunFiles(folder.newFolder(), "run " + std::to_string(run));
    armed = 1;
    // The result is ignored because the replacement may rightly fail when the folder is swapped;
    // only the victim's contents count.
    folder.replace();
    while (armed.load() != 0) std::this_thread::yield();
  }
  // Each armed run has waited for 0, so the swapper is idle and cannot overwrite the 2 with its
  // own reset.
  armed = 2;
  swapper.join();
  EXPECT_EQ(treeOf(victim), victimTree);
}

}  // namespace
}  // namespace h2station
