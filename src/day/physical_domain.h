// The station's tanks in their physical domain (physics/tank_domain.h). A combination of inputs can still
// draw a bank below empty or fill a vehicle beyond what a step can hold; the day stops at the first step that
// leaves the domain rather than carry a state that no station can have.
#pragma once

#include <string>

#include "station/station.h"

namespace h2station {

// Sub-step 13a: every bank, and the vehicle at every dispenser that fills, against the domain. The first
// tank outside it is kept in state.fault and the run ends with this step. A few comparisons per tank.
bool checkPhysicalDomain(Station& station);

// The one line of a fault: the time, the tank and the quantity, and what the run did.
std::string domainFaultMessage(const DomainFault& fault);

}  // namespace h2station
