// h2tables DIR [SOURCE_FILE]: writes the hydrogen property tables Darray.csv, Tarray.csv, Earray.csv and
// Parray.csv into DIR and, when SOURCE_FILE is given, the C++ source of the compiled-in tables to it.
#include <cstdio>
#include <optional>
#include <string>

#include "h2tables/table_writer.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: h2tables DIR [SOURCE_FILE]\n");
    return 2;
  }
  const std::optional<std::string> sourceFile =
      argc == 3 ? std::optional<std::string>(argv[2]) : std::nullopt;
  if (const std::optional<std::string> error = h2tables::writeTables(argv[1], sourceFile)) {
    std::fprintf(stderr, "h2tables: %s\n", error->c_str());
    return 1;
  }
  return 0;
}
