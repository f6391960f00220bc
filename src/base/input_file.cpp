/*
 * Reads a regular file whole through POSIX calls and puts a refusal into words. readInputFile
 * checks the type by name, opens the file, checks type and size again on the descriptor, then
 * reads the bytes; the first step that fails fills the caller's InputProblem and ends the read.
 * The two text functions work from that record alone, so errno may have changed by the time a
 * message is built.
 */
#include "base/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/text_input.h"

namespace h2station {
namespace {

// The fault of a file that is not a regular one, or nothing for a regular file.
std::optional<InputFault> typeFault(mode_t mode) {
  // Both stat and fstat describe the target of a symbolic link, so a link to a regular file
  // passes.
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return InputFault::directory;
  if (S_ISFIFO(mode)) return InputFault::namedPipe;
  if (S_ISSOCK(mode)) return InputFault::socket;
  return InputFault::device;  // character and block devices
}

// Fills the problem and gives the empty result in one step; `error` is 0 where the refusal is the
// program's own and not the system's.
std::optional<std::string> fail(InputProblem& problem, InputFault fault, int error, const InputLimit& limit) {
  problem = {fault, error, limit};
  return std::nullopt;
}

// The limit for messages: whole mebibytes as such, else bytes.
std::string limitText(const InputLimit& limit) {
  // 2097152 gives "2 MiB", while 1572864 is no whole number of mebibytes and gives "1572864
  // bytes".
  if (limit.mostBytes >= kMebibyte && limit.mostBytes % kMebibyte == 0)
    return std::to_string(limit.mostBytes / kMebibyte) + " MiB";
  return std::to_string(limit.mostBytes) + " bytes";
}

// Closes the descriptor when it goes.
struct Descriptor {
  int value;
  ~Descriptor() {
    // -1 is what a failed open leaves, and there is nothing to close then.
    if (value != -1) close(value);
  }
};

}  // namespace

std::optional<std::string> readInputFile(const std::string& path, const InputLimit& limit,
                                         InputProblem& problem) {
  // The type is known before the file is opened: opening a device can have effects of its own.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    // Copied at once, since later library calls may overwrite errno.
    const int error = errno;
    return fail(problem, error == ENOENT || error == ENOTDIR ? InputFault::missing : InputFault::unopenable,
                error, limit);
  }
  if (const auto fault = typeFault(status.st_mode)) return fail(problem, *fault, 0, limit);
  // Without blocking, and checked again: the name may have been given to a pipe in between.
  const Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.value == -1) {
    const int error = errno;
    // The name can vanish between stat and open, so a missing file is possible here too.
    return fail(problem, error == ENOENT ? InputFault::missing : InputFault::unopenable, error, limit);
  }
  if (fstat(file.value, &status) != 0) return fail(problem, InputFault::readError, errno, limit);
  if (const auto fault = typeFault(status.st_mode)) return fail(problem, *fault, 0, limit);
  if (static_cast<std::uintmax_t>(status.st_size) > limit.mostBytes)
    return fail(problem, InputFault::tooLarge, 0, limit);

  // One byte past the limit is read to notice a file that grew.
  std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t length = 0;
  // For a file of 10 bytes the buffer holds 11: one read can take all 10, and the next asks for 1
  // more and gets 0, the end, without growing the buffer.
  while (length <= limit.mostBytes) {
    // With a limit of 100 and 60 bytes announced, a growing file takes the buffer from 61 to 101,
    // never beyond. At 101 bytes read the loop has ended, so this always adds room and read is
    // never asked for 0 bytes.
    if (length == text.size()) text.resize(std::min(limit.mostBytes + 1, 2 * text.size()));
    const ssize_t n = read(file.value, text.data() + length, text.size() - length);
    if (n == 0) break;
    if (n < 0) {
      // A signal arrived before any byte was read; the same read is tried again.
      if (errno == EINTR) continue;
      return fail(problem, InputFault::readError, errno, limit);
    }
    length += static_cast<std::size_t>(n);
  }
  if (length > limit.mostBytes) return fail(problem, InputFault::tooLarge, 0, limit);
  // Drops the unused zero bytes at the end of the buffer.
  text.resize(length);
  return text;
}

std::string inputProblemLine(const std::string& path, const InputProblem& problem) {
  const std::string shown = shownPath(path);
  switch (problem.fault) {
    case InputFault::missing:
      return missingFileMessage(path);
    case InputFault::unopenable:
      return shown + " cannot be opened: " + std::strerror(problem.error) + ".";
    case InputFault::directory:
      return shown + " is a directory; a file is expected here.";
    case InputFault::namedPipe:
      return shown + " is a named pipe; a file is expected here.";
    case InputFault::device:
      return shown + " is a device; a file is expected here.";
    case InputFault::socket:
      return shown + " is a socket; a file is expected here.";
    case InputFault::tooLarge:
      return shown + " holds more than " + limitText(problem.limit) + ", the most " + problem.limit.kind +
             " may hold.";
    case InputFault::readError:
      return unreadableFileMessage(path, ReadEnd::readError);
  }
  return shown + " cannot be read.";
}

std::string inputProblemReason(const InputProblem& problem) {
  switch (problem.fault) {
    case InputFault::missing:
    case InputFault::unopenable:
    case InputFault::readError:
      return std::strerror(problem.error);
    case InputFault::directory:
      // A directory is refused with error 0, so the system's wording is taken from EISDIR itself.
      return std::strerror(EISDIR);
    case InputFault::namedPipe:
      return "it is a named pipe, not a regular file";
    case InputFault::device:
      return "it is a device, not a regular file";
    case InputFault::socket:
      return "it is a socket, not a regular file";
    case InputFault::tooLarge:
      return "it holds more than " + limitText(problem.limit) + ", the most " + problem.limit.kind +
             " may hold";
  }
  return "it cannot be read";
}

}  // namespace h2station
