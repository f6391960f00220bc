// Line-by-line reading of the program's text inputs. Every input file is read in pieces of at most
// 511 characters; a longer line is read as several pieces, each treated as a line of its own.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace h2station {

inline constexpr int kLinePieceLength = 511;

// Calls `onPiece(const char*)` for every line piece of `file` (the piece keeps its line end, if any).
template <typename OnPiece>
void forEachLinePiece(std::FILE* file, OnPiece&& onPiece) {
  char buffer[kLinePieceLength + 1];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) onPiece(static_cast<const char*>(buffer));
}

// An open file, closed when the handle goes.
using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

inline FileHandle openFile(const std::string& path, const char* mode) {
  return FileHandle(std::fopen(path.c_str(), mode), &std::fclose);
}

// The one-line message of a file that cannot be opened (or created).
inline std::string missingFileMessage(const std::string& path) {
  return path + " The file can not be found. Please check the file location and name.";
}

}  // namespace h2station
