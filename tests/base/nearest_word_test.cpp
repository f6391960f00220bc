// The nearest word for "did you mean": the edit distance within its bound, and words too long to hint.
#include "base/nearest_word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace h2station {
namespace {

TEST(EditDistance, CountsEditsUpToTheBoundAndOneMoreBeyondIt) {
  const struct {
    std::string a, b;
    std::size_t bound, distance;
  } cases[] = {
      {"count", "count", 2, 0},
      {"cuont", "count", 2, 1},  // a swap of neighbours is one edit
      {"volum_m3", "volume_m3", 2, 1},
      {"", "abc", 5, 3},
      {"kitten", "sitting", 5, 3},
      {"kitten", "sitting", 2, 3},  // beyond the bound: bound + 1
      {"abcdefgh", "hgfedcba", 3, 4},
      {"a", std::string(40, 'a'), 2, 3},  // the length alone exceeds the bound
      {std::string(300, 'x'), std::string(300, 'y'), 10, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(editDistance(c.a, c.b, c.bound), c.distance);
    EXPECT_EQ(editDistance(c.b, c.a, c.bound), c.distance);
  }
}

TEST(NearestWord, NamesTheNearestCandidateWithinItsAllowanceAndNoneForAWordTooLong) {
  const std::vector<std::string_view> keys = {"banks.hp.count", "banks.hp.volume_m3", "dispensers.count"};
  EXPECT_EQ(nearestWord("banks.hp.cuont", keys), "banks.hp.count");
  EXPECT_EQ(nearestWord("dispenser.count", keys), "dispensers.count");
  EXPECT_EQ(nearestWord("weather.file", keys), "");
  const std::string longest = "banks.hp.count" + std::string(kLongestNearWord - 14, ' ');
  EXPECT_EQ(nearestWord(longest, {longest}), longest);
  EXPECT_EQ(nearestWord(longest + " ", {longest}), "");  // one character more than any hint
}

}  // namespace
}  // namespace h2station
