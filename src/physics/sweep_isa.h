// The instruction sets the wall sweeps of the thermal step are built for, and which of them a run takes.
// Every variant does the same IEEE operations in the same order on each tank (no contraction into fused
// multiply-adds), so every variant gives the same bits; a wider one only steps more tanks at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace h2station {

enum class SweepIsa { sse2, avx2, avx512 };

inline constexpr SweepIsa kSweepIsas[] = {SweepIsa::sse2, SweepIsa::avx2, SweepIsa::avx512};

// The name of a variant as H2STATION_ISA and `--version` write it: "sse2", "avx2", "avx512".
std::string_view sweepIsaName(SweepIsa isa);
std::optional<SweepIsa> sweepIsaFromName(std::string_view name);

// Whether this processor runs a variant (SSE2: every x86-64; AVX-512: its foundation instructions).
bool sweepIsaAvailable(SweepIsa isa);

// Doubles to one sweep instruction, and the most tanks of one group, of a variant.
int sweepWidthOf(SweepIsa isa);
int batchLanesOf(SweepIsa isa);

// The variant of this process: the one H2STATION_ISA names when it names one this processor runs, else
// the widest this processor runs. Decided once, at its first call.
SweepIsa processSweepIsa();

// What is wrong with H2STATION_ISA, when it is set to a name that is no variant or to one this processor
// lacks; empty otherwise. The command line refuses such a setting before it runs anything.
std::string sweepIsaSettingProblem();

}  // namespace h2station
