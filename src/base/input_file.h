// Reading an input file whole: only a regular file is read, it is never opened in a way that can block
// (a named pipe, a device or a socket is refused by its type before it is opened), and no more than
// the limit of its kind is read, so no input can hang the program or exhaust its memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace h2station {

// The most an input of one kind may hold.
struct InputLimit {
  const char* kind;       // for messages: "a station file"
  std::size_t mostBytes;  // the file is refused when it holds more
};

inline constexpr std::size_t kMebibyte = std::size_t{1} << 20;

// Why an input could not be read.
enum class InputFault {
  missing,     // no such file (or a path through a file)
  unopenable,  // the system refused to open it (`error`)
  directory,
  namedPipe,
  device,
  socket,
  tooLarge,   // more than the limit (`limit`)
  readError,  // the system reported an error while reading (`error`)
};

struct InputProblem {
  InputFault fault = InputFault::missing;
  int error = 0;  // errno, for unopenable and readError
  InputLimit limit{"", 0};
};

// The text of the input `path`, read whole; nothing, with what is wrong in `problem`, when it is not a
// regular file, cannot be opened or read, or holds more than `limit.mostBytes` bytes (also when it
// grows past them while it is read).
std::optional<std::string> readInputFile(const std::string& path, const InputLimit& limit,
                                         InputProblem& problem);

// The problem as one line that starts with the path (shown with its control bytes escaped), e.g.
// "paths.txt is a named pipe; a file is expected here.".
std::string inputProblemLine(const std::string& path, const InputProblem& problem);

// The problem as a phrase that follows a colon, e.g. "No such file or directory" or "it is a named
// pipe, not a regular file".
std::string inputProblemReason(const InputProblem& problem);

}  // namespace h2station
