#include "io/parameter_file.h"

#include "base/input_file.h"
#include "base/number_text.h"
#include "base/text_input.h"

namespace h2station {
namespace {

// Reads the pieces of a file or of its text.
template <typename Source>
ReadEnd readValues(Source&& source, ParameterValues& read) {
  // Clears what the caller's object held, since numbers are added at the running count.
  read = ParameterValues{};
  return forEachLinePiece(source, [&read](const char* piece) {
    const std::optional<NumberRead> number = scanNumber(piece);
    if (!number) return;
    // A line past the last parameter is still scanned but its number is dropped, which keeps the
    // index within the array.
    if (read.count < kParameterCount) read.values[read.count++] = number->value;
  });
}

}  // namespace

ParameterValues readParameterValues(std::FILE* file) {
  ParameterValues read;
  // How the reading ended is ignored here: the caller gets the numbers read up to then.
  readValues(file, read);
  return read;
}

ParameterValues readParameterValues(std::string_view text) {
  ParameterValues read;
  readValues(text, read);
  return read;
}

int readParameterFile(std::FILE* file, StationParameters& parameters) {
  const ParameterValues values = readParameterValues(file);
  applyParameterValues(values, parameters);
  keepSpecifiedDay(parameters);
  return values.count;
}

std::optional<std::string> loadParameterValues(const std::string& fileName, ParameterValues& values) {
  InputProblem problem;
  const std::optional<std::string> text = readInputFile(fileName, kParameterFileInput, problem);
  if (!text) return inputProblemLine(fileName, problem);
  const ReadEnd end = readValues(std::string_view(*text), values);
  if (end != ReadEnd::complete) return unreadableFileMessage(fileName, end);
  if (values.count < kParameterCount)
    return shownPath(fileName) + " holds " + std::to_string(values.count) +
           (values.count == 1 ? " number" : " numbers") + "; a parameter file gives all " +
           std::to_string(kParameterCount) + " parameters, one number a line.";
  return std::nullopt;
}

}  // namespace h2station
