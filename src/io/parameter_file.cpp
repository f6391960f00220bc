#include "io/parameter_file.h"

#include "base/text_input.h"

namespace h2station {

ParameterValues readParameterValues(std::FILE* file) {
  ParameterValues read;
  forEachLinePiece(file, [&read](const char* piece) {
    double value = 0.0;
    if (std::sscanf(piece, "%lf", &value) != 1) return;
    if (read.count < kParameterCount) read.values[read.count++] = value;
  });
  return read;
}

int readParameterFile(std::FILE* file, StationParameters& parameters) {
  const ParameterValues values = readParameterValues(file);
  applyParameterValues(values, parameters);
  return values.count;
}

}  // namespace h2station
