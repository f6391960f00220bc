// One property table file: any bytes read or are refused with a message, every row kept takes at least
// its numbers and their commas, and reading again gives the same rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "physics/property_tables.h"

using h2station::fuzz::require;

namespace {

template <typename Row>
void readTwice(const std::string& path, std::size_t size) {
  std::vector<Row> rows;
  if (h2station::readTableFile(path, rows)) return;  // refused with its message: a value not finite
  const std::size_t shortestRow = 2 * std::tuple_size<Row>::value - 1;  // one-digit numbers and commas
  require(rows.size() * shortestRow <= size, "every row comes from bytes of its own");
  std::vector<Row> again(3);  // rows left over from an earlier read are replaced
  require(!h2station::readTableFile(path, again), "the table file reads again");
  require(again.size() == rows.size() &&
              (rows.empty() || std::memcmp(again.data(), rows.data(), rows.size() * sizeof(Row)) == 0),
          "reading again gives the same rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static h2station::fuzz::InputFile file;
  const std::string& path = file.holding(data, size);
  readTwice<h2station::TableRow>(path, size);
  return 0;
}
