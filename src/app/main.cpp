// h2station: simulates one day of a hydrogen refuelling station in one-second steps.
#include "io/run_driver.h"

int main(int argc, char** argv) {
  if (!h2station::makeStandardDescriptorsValid()) return h2station::kExitFailure;
  return h2station::runFromCommandLine(argc, argv);
}
