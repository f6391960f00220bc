// The nearest of a list of words to a misspelt one, for "did you mean" in messages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace h2station {

// A word longer than this is near no candidate: no name of the program is that long, and the search
// stays quick however long a hostile word is.
inline constexpr std::size_t kLongestNearWord = 256;

// Edits (insertions, deletions, substitutions and swaps of two neighbours) that turn `a` into `b`; any
// count above `bound` is given as bound + 1, found without filling the whole table.
inline std::size_t editDistance(std::string_view a, std::string_view b, std::size_t bound) {
  const std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > bound) return bound + 1;  // each edit changes the length by one at most
  // Three rows of the table: two rows back (for swaps), the previous one and the current one.
  std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
  for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    current[0] = i;
    std::size_t rowLeast = current[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
      rowLeast = std::min(rowLeast, current[j]);
    }
    // A later row is never below both this row and the one before it, which it reaches by a swap.
    const std::size_t previousLeast = *std::min_element(previous.begin(), previous.end());
    if (std::min(rowLeast, previousLeast) > bound) return bound + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[m], bound + 1);
}

// The candidate nearest to `word`, when it is near enough to be what was meant: at most two edits, or
// a third of the candidate's length. Empty when none is.
inline std::string_view nearestWord(std::string_view word, const std::vector<std::string_view>& candidates) {
  std::string_view best;
  std::size_t bestDistance = 0;
  if (word.size() > kLongestNearWord) return best;
  for (std::string_view candidate : candidates) {
    const std::size_t allowed = std::max<std::size_t>(2, candidate.size() / 3);
    const std::size_t distance = editDistance(word, candidate, allowed);
    if (distance <= allowed && (best.empty() || distance < bestDistance)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace h2station
