/*
 * Chooses one of three x86 instruction sets for the process and supplies the name, vector width
 * and batch size that go with it. A usable H2STATION_ISA setting wins; otherwise the widest set
 * the processor offers is taken. Selection ignores a bad setting silently, and a separate function
 * puts the reason into words.
 */
#include "physics/sweep_isa.h"

#include <cstdlib>

namespace h2station {
namespace {

std::optional<SweepIsa> isaSetting() {
  const char* setting = std::getenv("H2STATION_ISA");
  if (setting == nullptr) return std::nullopt;
  const std::optional<SweepIsa> isa = sweepIsaFromName(setting);
  if (!isa || !sweepIsaAvailable(*isa)) return std::nullopt;
  return isa;
}

SweepIsa widestSweepIsa() {
  // Tested widest first, since the first match is returned.
  if (sweepIsaAvailable(SweepIsa::avx512)) return SweepIsa::avx512;
  if (sweepIsaAvailable(SweepIsa::avx2)) return SweepIsa::avx2;
  return SweepIsa::sse2;
}

}  // namespace

std::string_view sweepIsaName(SweepIsa isa) {
  switch (isa) {
    case SweepIsa::sse2:
      return "sse2";
    case SweepIsa::avx2:
      return "avx2";
    case SweepIsa::avx512:
      return "avx512";
  }
  return "sse2";
}

std::optional<SweepIsa> sweepIsaFromName(std::string_view name) {
  // The match is exact, so "AVX2" is not found.
  for (const SweepIsa isa : kSweepIsas)
    if (sweepIsaName(isa) == name) return isa;
  return std::nullopt;
}

bool sweepIsaAvailable(SweepIsa isa) {
  switch (isa) {
    case SweepIsa::sse2:
      return true;
    case SweepIsa::avx2:
      return __builtin_cpu_supports("avx2");
    case SweepIsa::avx512:
      // Tests the foundation subset only; code using further AVX-512 subsets would need its own
      // check.
      return __builtin_cpu_supports("avx512f");
  }
  return false;
}

int sweepWidthOf(SweepIsa isa) {
  switch (isa) {
    case SweepIsa::sse2:
      return 2;
    case SweepIsa::avx2:
      return 4;
    case SweepIsa::avx512:
      return 8;
  }
  return 2;
}

// Each count is a whole multiple of sweepWidthOf: 12 / 2 = 6, 24 / 4 = 6 and 24 / 8 = 3.
int batchLanesOf(SweepIsa isa) {
  // Enough sweep instructions to a node that their latency is hidden: six of SSE2 or AVX2, three of
  // AVX-512 (bench/: BM_BankThermalBatch).
  switch (isa) {
    case SweepIsa::sse2:
      return 12;
    case SweepIsa::avx2:
    case SweepIsa::avx512:
      return 24;
  }
  return 12;
}

SweepIsa processSweepIsa() {
  // Initialised once, at the first call, so later changes to the environment have no effect.
  static const SweepIsa isa = isaSetting().value_or(widestSweepIsa());
  return isa;
}

std::string sweepIsaSettingProblem() {
  const char* setting = std::getenv("H2STATION_ISA");
  if (setting == nullptr) return {};
  const std::optional<SweepIsa> isa = sweepIsaFromName(setting);
  if (!isa)
    return "H2STATION_ISA=" + std::string(setting) + " names no instruction set: give sse2, avx2 or avx512";
  // Reached only for a known name, which keeps a misspelling apart from a missing processor
  // feature.
  if (!sweepIsaAvailable(*isa))
    return "H2STATION_ISA=" + std::string(setting) + ": this processor lacks those instructions";
  return {};
}

}  // namespace h2station
