#include "io/parameter_file.h"

#include "base/number_text.h"
#include "base/text_input.h"

namespace h2station {
namespace {

ReadEnd readValues(std::FILE* file, ParameterValues& read) {
  read = ParameterValues{};
  return forEachLinePiece(file, [&read](const char* piece) {
    const std::optional<NumberRead> number = scanNumber(piece);
    if (!number) return;
    if (read.count < kParameterCount) read.values[read.count++] = number->value;
  });
}

}  // namespace

ParameterValues readParameterValues(std::FILE* file) {
  ParameterValues read;
  readValues(file, read);
  return read;
}

int readParameterFile(std::FILE* file, StationParameters& parameters) {
  const ParameterValues values = readParameterValues(file);
  applyParameterValues(values, parameters);
  return values.count;
}

std::optional<std::string> loadParameterValues(const std::string& fileName, ParameterValues& values) {
  std::string problem;
  const FileHandle file = openInputFile(fileName, problem);
  if (!file) return problem;
  const ReadEnd end = readValues(file.get(), values);
  if (end != ReadEnd::complete) return unreadableFileMessage(fileName, end);
  if (values.count < kParameterCount)
    return shownPath(fileName) + " holds " + std::to_string(values.count) +
           (values.count == 1 ? " number" : " numbers") + "; a parameter file gives all " +
           std::to_string(kParameterCount) + " parameters, one number a line.";
  return std::nullopt;
}

}  // namespace h2station
