// The reading of text inputs and the messages about files.
#include "base/text_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace h2station {
namespace {

TEST(ShownPath, EscapesControlBytesAndKeepsEverythingElse) {
  // The path with a NUL is built with its length, 3 + 1 + 4 = 8, because a string made from the
  // bare literal would end before the NUL and the case would test nothing.
  const struct {
    std::string path, shown;
  } cases[] = {
      {"plain/station.txt", "plain/station.txt"},
      {"two\nlines", "two\\nlines"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"bell\a esc\x1b del\x7f", "bell\\x07 esc\\x1B del\\x7F"},
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},  // bytes of 0x80 and above are left as they are
  };
  for (const auto& c : cases) EXPECT_EQ(shownPath(c.path), c.shown);
}

// Passes the text through a real temporary file, so that the overload for streams is the one under
// test. The rewind is needed because the writing leaves the position at the end.
std::vector<std::string> piecesOf(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  std::vector<std::string> pieces;
  // Each piece is copied as a C string. A NUL inside a line therefore ends what the test sees of
  // that piece.
  EXPECT_EQ(forEachLinePiece(file, [&pieces](const char* piece) { pieces.emplace_back(piece); }),
            ReadEnd::complete);
  std::fclose(file);
  return pieces;
}

TEST(ForEachLinePiece, SkipsAByteOrderMarkAtTheStartOfTheFileOnly) {
  // The literals are split after the mark because a \x escape takes as many hexadecimal digits as
  // follow: "\xBF1" would be read as one escape.
  EXPECT_EQ(piecesOf("\xEF\xBB\xBF"
                     "1\n2\n"),
            (std::vector<std::string>{"1\n", "2\n"}));
  EXPECT_EQ(piecesOf("1\n\xEF\xBB\xBF"
                     "2\n"),
            (std::vector<std::string>{"1\n",
                                      "\xEF\xBB\xBF"
                                      "2\n"}));
  EXPECT_EQ(piecesOf("\xEF\xBB"
                     "1\n"),
            (std::vector<std::string>{"\xEF\xBB"
                                      "1\n"}));  // not a whole mark
}

// The counterpart of piecesOf for the overload that reads from memory. It collects the pieces the
// same way, so the two results can be compared directly.
std::vector<std::string> piecesOfText(const std::string& text) {
  std::vector<std::string> pieces;
  EXPECT_EQ(
      forEachLinePiece(std::string_view(text), [&pieces](const char* piece) { pieces.emplace_back(piece); }),
      ReadEnd::complete);
  return pieces;
}

// The readers take a whole file's text in place of the file: the pieces must be the same.
TEST(ForEachLinePiece, GivesTheSamePiecesFromTheTextAsFromTheFile) {
  const std::string longLine = std::string(1200, 'x') + "\n";
  // The text with a NUL needs its length of 31, or it would end after "a NUL". The last lines hold
  // 512 and 511 bytes with their line ends, and longLine is longer than both. Where a long line is
  // cut is not fixed here, just that both overloads cut it alike.
  const std::string cases[] = {
      "",
      "no line end",
      "1\n2\n\n3",
      "\xEF\xBB\xBF"
      "after a mark\n",
      "crlf\r\nlines\r\n",
      std::string("a NUL\0byte ends the piece\nnext\n", 31),
      longLine + longLine,
      std::string(511, 'y') + "\n" + std::string(510, 'z') + "\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_EQ(piecesOfText(text), piecesOf(text));
  }
}

TEST(ForEachLinePiece, StopsAnEndlessStream) {
  // The device gives NUL bytes without end, so neither a line end nor the end of the file can stop
  // the reader. Only its own limit on the pieces does.
  std::FILE* zeros = std::fopen("/dev/zero", "r");
  ASSERT_NE(zeros, nullptr);
  long pieces = 0;
  EXPECT_EQ(forEachLinePiece(zeros, [&pieces](const char*) { ++pieces; }), ReadEnd::tooLong);
  EXPECT_EQ(pieces, kMostInputPieces);
  std::fclose(zeros);
  // One line end more than the limit: the reader has to hand out exactly kMostInputPieces pieces
  // and then report tooLong, not complete.
  const std::string lineEnds(kMostInputPieces + 1, '\n');
  pieces = 0;
  EXPECT_EQ(forEachLinePiece(std::string_view(lineEnds), [&pieces](const char*) { ++pieces; }),
            ReadEnd::tooLong);
  EXPECT_EQ(pieces, kMostInputPieces);
}

}  // namespace
}  // namespace h2station
