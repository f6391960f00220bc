// Positions (in file order) of the parameters that tests change.
#pragma once

namespace h2station::testing::position {

// Positions count from 0 and index the value array directly. In the positional text, with one
// value per line, position 0 is the first line and position 64 the 65th. A parameter inserted into
// the order shifts those after it, and their constants here must move too, since the compiler
// can't notice a stale one.
inline constexpr int supplyMode = 0;
inline constexpr int swapBankClass = 1;
inline constexpr int swapForm = 2;
// The numbering has gaps, here from 2 to 6, so a new constant takes its parameter's own position,
// not the next free number.
inline constexpr int refillWhileDispensing = 6;
inline constexpr int gh2TrailerMass = 10;
inline constexpr int gh2MaxDeliveries = 11;
inline constexpr int gh2MaxFillPressure = 13;
inline constexpr int gh2TransferRate = 14;
inline constexpr int gh2DeliveryDuration = 15;
inline constexpr int gh2DeliveryTriggerLevel = 16;
inline constexpr int lh2DeliveryRate = 17;
inline constexpr int lh2DeliveryTriggerLevel = 18;
inline constexpr int maxTrailerSwaps = 19;
inline constexpr int swapBankCount = 20;
inline constexpr int swapDuration = 21;
inline constexpr int swapTriggerPressure = 22;
inline constexpr int pipelinePressure = 23;
inline constexpr int pipelineMaxFlow = 24;
inline constexpr int pipelineTriggerLevel = 25;
inline constexpr int productionRate = 26;
inline constexpr int productionPressure = 27;
inline constexpr int productionTriggerLevel = 28;
// The bank counts lie four positions apart, at 29, 33 and 37, each followed directly by its
// class's volume.
inline constexpr int hpBankCount = 29;
inline constexpr int hpBankVolume = 30;
inline constexpr int hpBankPressure = 32;
inline constexpr int mpBankCount = 33;
inline constexpr int mpBankVolume = 34;
inline constexpr int lpBankCount = 37;
inline constexpr int lpBankVolume = 38;
inline constexpr int lh2TankCount = 41;
inline constexpr int lh2TankVolume = 42;
inline constexpr int lh2PumpStopPressure = 45;
inline constexpr int hpCompressorUnits = 46;
inline constexpr int hpCompressorMinSuction = 47;
inline constexpr int hpCompressorMaxDischarge = 48;
inline constexpr int hpCompressorUnitCapacity = 49;
inline constexpr int mpCompressorUnits = 52;
inline constexpr int dispenserCount = 63;
inline constexpr int targetSoc = 64;

}  // namespace h2station::testing::position
