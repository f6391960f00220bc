// What the fuzz harnesses share: the entry point, a property that must hold, and fuzz bytes offered
// as a file to readers that take a file name or an open file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace h2station::fuzz {

// Ends the process (a finding) when `holds` is false.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property does not hold: %s\n", property);
  std::abort();
}

// One file in memory, rewritten for every input and named by a path that any reader can open.
class InputFile {
 public:
  InputFile() : descriptor_(memfd_create("h2station-fuzz-input", 0)) {
    require(descriptor_ >= 0, "an in-memory input file can be created");
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(descriptor_); }

  // Replaces the file's contents with `size` bytes and returns its path.
  const std::string& holding(const std::uint8_t* data, std::size_t size) {
    require(ftruncate(descriptor_, 0) == 0, "the input file can be emptied");
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = pwrite(descriptor_, data + written, size - written, static_cast<off_t>(written));
      require(n > 0, "the input file can be written");
      written += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  int descriptor_;
  std::string path_;
};

// The bytes as an open read-only stream in memory; the caller closes it.
inline std::FILE* openBytes(const std::uint8_t* data, std::size_t size) {
  static std::uint8_t empty[1];
  std::uint8_t* bytes = size == 0 ? empty : const_cast<std::uint8_t*>(data);
  std::FILE* file = fmemopen(bytes, size, "r");
  require(file != nullptr, "the input opens as a stream in memory");
  return file;
}

}  // namespace h2station::fuzz
