// Transport correlations against the check values published with them, and against the entries the
// compiled-in tables publish (the calibration to them must stay a small correction).
#include "h2tables/transport.h"

#include <gtest/gtest.h>

#include "h2tables/builtin_tables.h"

namespace {

using namespace h2tables;

TEST(Transport, ConductivityMatchesItsPublishedCheckValues) {
  struct Case {
    double density;       // kg/m³
    double conductivity;  // W/(m·K)
  };
  for (const Case c : {Case{0.0, 0.18567}, Case{0.80844, 0.18697}, Case{14.4813, 0.20135}}) {
    SCOPED_TRACE(c.density);
    EXPECT_NEAR(thermalConductivity(c.density, 298.15), c.conductivity, 5e-6);
  }
}

TEST(Transport, CalibrationToThePublishedEntriesIsASmallCorrection) {
  // The published entries come from an older property source; the reference correlations differ from
  // them by a few per cent at most (8 % for conductivity at 100 MPa and 200 K). A larger factor would
  // mean a broken correlation rather than a difference of sources.
  for (const BuiltinTableDefinition& table : builtinTableDefinitions()) {
    for (const double p : kPublishedPressuresMpa) {
      for (const double t : kPublishedTemperatures) {
        const double factor = calibrationFactor(table, p, t);
        EXPECT_GT(factor, 0.9) << table.arrayName << " at " << p << " MPa, " << t << " K";
        EXPECT_LT(factor, 1.1) << table.arrayName << " at " << p << " MPa, " << t << " K";
      }
    }
  }
}

}  // namespace
