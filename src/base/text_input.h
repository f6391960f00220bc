// Line-by-line reading of the program's text inputs, and the one-line messages about files. Every
// input file is read in pieces of at most 511 characters; a longer line is read as several pieces,
// each treated as a line of its own. A UTF-8 byte-order mark at the start of a file is not part of its
// text.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace h2station {

inline constexpr int kLinePieceLength = 511;
// Pieces read from one input at most: far more lines than any input of a station holds, and a bound
// on the reading of an endless stream such as /dev/zero.
inline constexpr long kMostInputPieces = 1L << 20;

// `text` after a UTF-8 byte-order mark at its start, if it has one.
inline std::string_view skipByteOrderMark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

// How the reading of an input ended.
enum class ReadEnd {
  complete,   // at the end of the file
  readError,  // the system reported an error
  tooLong,    // more than kMostInputPieces pieces
};

// Calls `onPiece(const char*)` for every line piece of `file` (the piece keeps its line end, if any;
// the first piece starts after a byte-order mark).
template <typename OnPiece>
ReadEnd forEachLinePiece(std::FILE* file, OnPiece&& onPiece) {
  char buffer[kLinePieceLength + 1];
  for (long pieces = 0; std::fgets(buffer, sizeof buffer, file) != nullptr; ++pieces) {
    if (pieces == kMostInputPieces) return ReadEnd::tooLong;
    onPiece(static_cast<const char*>(pieces == 0 ? skipByteOrderMark(buffer).data() : buffer));
  }
  return std::ferror(file) ? ReadEnd::readError : ReadEnd::complete;
}

// The same pieces from the text of a whole file (see readInputFile): a piece ends at a NUL byte as one
// read from a file does.
template <typename OnPiece>
ReadEnd forEachLinePiece(std::string_view text, OnPiece&& onPiece) {
  char buffer[kLinePieceLength + 1];
  std::size_t start = 0;
  std::size_t lineEnd = 0;  // after the line end at or after `start`, or the end of the text
  for (long pieces = 0; start < text.size(); ++pieces) {
    if (pieces == kMostInputPieces) return ReadEnd::tooLong;
    if (lineEnd <= start) lineEnd = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::size_t end = std::min(lineEnd, start + kLinePieceLength);
    text.copy(buffer, end - start, start);
    buffer[end - start] = '\0';
    start = end;
    onPiece(static_cast<const char*>(pieces == 0 ? skipByteOrderMark(buffer).data() : buffer));
  }
  return ReadEnd::complete;
}

// An open file, closed when the handle goes.
using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

inline FileHandle openFile(const std::string& path, const char* mode) {
  return FileHandle(std::fopen(path.c_str(), mode), &std::fclose);
}

// Flushes and closes a file written through `file`; true when every write, the flush and the close
// succeeded. The handle is empty afterwards.
inline bool closeWrittenFile(FileHandle& file) {
  std::FILE* const closing = file.release();
  if (closing == nullptr) return false;
  const bool flushed = std::fflush(closing) == 0 && std::ferror(closing) == 0;
  return std::fclose(closing) == 0 && flushed;
}

// `path` as messages show it: a line end as \n, a tab as \t, other control bytes as \xNN.
std::string shownPath(std::string_view path);

// A number as a message shows it: `digits` significant digits, as "%.<digits>g" writes it.
std::string numberInMessage(double value, int digits = 6);

// The one-line message of an input that does not exist.
std::string missingFileMessage(const std::string& path);

// The one-line message of an input whose reading ended early (a read error, or too many lines).
std::string unreadableFileMessage(const std::string& path, ReadEnd end);

// The one-line message of an output that cannot be created, with the system's reason (an errno).
std::string uncreatableFileMessage(const std::string& path, int error);

}  // namespace h2station
