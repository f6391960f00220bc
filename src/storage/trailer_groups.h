// What only the trailer-group form of the day uses: the banks of the swap class are the tubes of
// trailers in fixed groups, one trailer connected at a time, exchanged by a group swap.
#pragma once

#include <optional>
#include <string>

namespace h2station {

struct Station;

// Cuts the swap class into trailer groups of bankCount consecutive banks and connects trailer 1.
// Returns the one-line message of a layout that cannot be made (no bank per trailer).
std::optional<std::string> layoutTrailerGroups(Station& station);

// A new day after one whose last allowed swap joined the trailers into one group: the groups as laid out
// at set-up again, trailer 1 connected.
void startTrailerGroupsDay(Station& station);

// Sets the three swap reference values from the connected trailer's pressures, then starts or completes
// a swap of the connected trailer for the other one.
void runGroupSwap(Station& station);

// True for a bank of the swap class that belongs to the trailer taken away by the swap in progress.
bool isOutgoingTrailerBank(const Station& station, int classCode, int bank);

}  // namespace h2station
