// Reading an input whole: a regular file is read within its limit; every other kind of file is refused
// by its type, without opening it in a way that blocks, and each problem reads as one line.
#include "base/input_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/scratch_directory.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// Checks what readInputFile accepts, what it refuses and how a refusal is worded. The tests lay
// out files of each kind in a scratch folder and read them under this ten-byte limit. On a refusal
// the function returns no text and fills an InputProblem, which inputProblemLine and
// inputProblemReason then turn into words. The name in the limit is part of those words, so
// changing it changes the expected messages.
constexpr InputLimit kTenBytes{"a test input", 10};

// A Unix socket bound at `path`, open while the test runs.
struct BoundSocket {
  // Initialised before the constructor body runs, so bind already has its descriptor.
  int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
  explicit BoundSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is kept back, so the path stays NUL-terminated. A path
    // too long for sun_path would be cut, and the socket would then appear under another name.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket file. Nothing has to listen on it for the file type to be
    // seen.
    EXPECT_EQ(bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  }
  // Closing releases the descriptor but does not remove the socket file from its folder.
  ~BoundSocket() { close(descriptor); }
};

TEST(ReadInputFile, ReadsARegularFileWholeWithinItsLimit) {
  const testing::ScratchDirectory directory;
  const struct {
    const char* name;
    // A std::string with a given length, because a plain literal would end at the NUL. The literal
    // is split after \0 since "\056" would be read as one octal character; 4 digits, the NUL and 5
    // digits make the 10 bytes.
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"at the limit, with a NUL byte", std::string("0123\0"
                                                    "56789",
                                                    10)},
      {"line ends kept", "1\r\n2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputProblem problem;
    const std::optional<std::string> text =
        readInputFile(directory.write("input", c.text), kTenBytes, problem);
    // Ends the test on failure, so the dereference below never meets an empty optional.
    ASSERT_TRUE(text.has_value()) << inputProblemLine("input", problem);
    EXPECT_EQ(*text, c.text);
  }
  // A file of no stated size (as the system's own files are) is bounded while it is read.
  InputProblem problem;
  // The system states size 0 for this file although it holds far more than ten bytes, so a check
  // of the stated size alone would let it through.
  EXPECT_FALSE(readInputFile("/proc/self/maps", kTenBytes, problem));
  EXPECT_EQ(problem.fault, InputFault::tooLarge);
}

TEST(ReadInputFile, RefusesEveryOtherFileWithoutBlockingInOneLine) {
  const testing::ScratchDirectory directory;
  // Also serves as a false folder: a path below a regular file fails with "Not a directory" but
  // still counts as missing.
  const std::string regular = directory.write("regular.txt", "x");
  const std::string pipe = directory.path("pipe");
  // The pipe has no writer, so an ordinary open for reading would wait forever and hang the test.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const BoundSocket socket(directory.path("socket"));
  fs::create_symlink(pipe, directory.path("link-to-pipe"));
  // The link itself exists but its target does not, so the fault must come from following the
  // link.
  fs::create_symlink(directory.path("nothing"), directory.path("dangling"));
  const std::string large = directory.write("large.txt", "eleven bytes");
  // The line and the reason are separate wordings. All three missing cases share one line, while
  // their reason keeps the system's own text and so tells an absent file from a path through a
  // regular file.
  const struct {
    std::string path;
    InputFault fault;
    std::string line;    // after the path
    std::string reason;  // of inputProblemReason
  } cases[] = {
      {directory.path("absent.txt"), InputFault::missing,
       " The file can not be found. Please check the file location and name.", "No such file or directory"},
      {regular + "/below", InputFault::missing,
       " The file can not be found. Please check the file location and name.", "Not a directory"},
      {directory.path("dangling"), InputFault::missing,
       " The file can not be found. Please check the file location and name.", "No such file or directory"},
      {directory.root.string(), InputFault::directory, " is a directory; a file is expected here.",
       "Is a directory"},
      {pipe, InputFault::namedPipe, " is a named pipe; a file is expected here.",
       "it is a named pipe, not a regular file"},
      {directory.path("link-to-pipe"), InputFault::namedPipe, " is a named pipe; a file is expected here.",
       "it is a named pipe, not a regular file"},
      {"/dev/zero", InputFault::device, " is a device; a file is expected here.",
       "it is a device, not a regular file"},
      {"/dev/null", InputFault::device, " is a device; a file is expected here.",
       "it is a device, not a regular file"},
      {directory.path("socket"), InputFault::socket, " is a socket; a file is expected here.",
       "it is a socket, not a regular file"},
      {large, InputFault::tooLarge, " holds more than 10 bytes, the most a test input may hold.",
       "it holds more than 10 bytes, the most a test input may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    InputProblem problem;
    EXPECT_FALSE(readInputFile(c.path, kTenBytes, problem));
    EXPECT_EQ(problem.fault, c.fault);
    EXPECT_EQ(inputProblemLine(c.path, problem), c.path + c.line);
    EXPECT_EQ(inputProblemReason(problem), c.reason);
  }
}

TEST(InputProblemLine, NamesTheLimitInMebibytesWhenItIsWholeOnesAndEscapesThePath) {
  // Whole mebibytes are shown as such, 64 * kMebibyte as "64 MiB", while the ten bytes of the
  // other tests stay in bytes.
  const InputProblem tooLarge{InputFault::tooLarge, 0, {"a property table", 64 * kMebibyte}};
  // The tab in the path must come out as a backslash and a t, so that control characters in a name
  // cannot disturb the single line.
  EXPECT_EQ(inputProblemLine("tables/\tDarray.csv", tooLarge),
            "tables/\\tDarray.csv holds more than 64 MiB, the most a property table may hold.");
}

}  // namespace
}  // namespace h2station
