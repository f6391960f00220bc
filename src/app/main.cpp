// h2station: simulates one day of a hydrogen refuelling station in one-second steps.
#include "app/commands.h"

int main(int argc, char** argv) {
  return h2station::runCommandLine(argc, argv);
}
