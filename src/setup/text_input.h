// Line-by-line reading of the program's text inputs. Every input file is read in pieces of at most
// 511 characters; a longer line is read as several pieces, each treated as a line of its own.
#pragma once

#include <cstdio>

namespace h2station {

inline constexpr int kLinePieceLength = 511;

// Calls `onPiece(const char*)` for every line piece of `file` (the piece keeps its line end, if any).
template <typename OnPiece>
void forEachLinePiece(std::FILE* file, OnPiece&& onPiece) {
  char buffer[kLinePieceLength + 1];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) onPiece(static_cast<const char*>(buffer));
}

// The message of a file that cannot be opened.
inline void reportMissingFile(const char* path) {
  std::printf("%s The file can not be found. Please check the file location and name.\n", path);
}

}  // namespace h2station
