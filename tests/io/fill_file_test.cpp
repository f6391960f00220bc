// The fill file: its keys in SI units, the settings over it, and one line naming the file, line or key
// for each problem.
#include "io/fill_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace h2station {
namespace {

// The flow rises and then falls, so a reader that sorted or shifted the values would not give back
// 0.02, 0.03, 0.01 in the checks below. The text is written as flow.csv beside the fill file,
// whose mass_flow_file key names it without a directory.
constexpr const char* kFlowFile =
    "time_s,mass_flow_kg_per_s\n"
    "0,0.02\n"
    "10,0.03\n"
    "20,0.01\n";

// A mass-flow fill; line 1 is heat_transfer, line 9 the first layer's thickness.
constexpr const char* kFillFile = R"(heat_transfer = "woodfield"
ambient_c = 20
[tank]
inner_diameter_m = 0.3
inner_length_m = 0.8
outer_h_w_per_m2k = 8

[[tank.layers]]
thickness_m = 0.004
density_kg_per_m3 = 2700
heat_capacity_j_per_kgk = 900
conductivity_w_per_mk = 167
nodes = 20

[[tank.layers]]
thickness_m = 0.015
density_kg_per_m3 = 1500
heat_capacity_j_per_kgk = 1494
conductivity_w_per_mk = 1
nodes = 40

[gas]
pressure_mpa = 10
temperature_c = 15

[inlet]
mass_flow_file = "flow.csv"
temperature_c = -40
bore_m = 0.004

[run]
time_step_s = 0.05
end_s = 60
)";

// Gives back a copy of the text with the first match of from replaced; an empty to deletes it. The
// first match matters because [[tank.layers]] and the keys of a layer stand twice in kFillFile. A
// pattern that is absent fails the running test but leaves the text unchanged, since EXPECT,
// unlike ASSERT, may stand in a function that returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The inlet of kFillFile as a ramp.
std::string rampFile() {
  // One line becomes three, so whatever follows it moves down by two lines. The start of 10 MPa
  // lies below the end of 70 MPa, and that below the supply's 87.5 MPa; the ramp cases of the
  // problem table break this order one step at a time.
  return replaced(kFillFile, "mass_flow_file = \"flow.csv\"",
                  "ramp_mpa_per_min = 12\nend_pressure_mpa = 70\nsupply_pressure_mpa = 87.5");
}

// kFillFile emptied through an outlet of the same mass-flow file; its [outlet] section ends the file.
std::string outletFile() {
  std::string text = replaced(
      kFillFile, "[inlet]\nmass_flow_file = \"flow.csv\"\ntemperature_c = -40\nbore_m = 0.004\n\n", "");
  return text + "[outlet]\nmass_flow_file = \"flow.csv\"\n";
}

// Reads an outlet in its two forms, a mass-flow file and an orifice. The outlet's values arrive in
// the fill's inlet member, so the checks look there and at its outlet flag.
TEST(FillFile, AnOutletTakesItsMassFlowFileAndNoInlet) {
  const testing::ScratchDirectory directory;
  directory.write("flow.csv", kFlowFile);
  const FillReading reading =
      readFillFile(directory.write("fill.toml", outletFile()), {"heat_transfer=natural"});
  // ASSERT stops the test here, as the values below mean little after a problem. The streamed
  // message is evaluated on failure alone, so front() is not called on an empty list.
  ASSERT_TRUE(reading.problems.empty()) << reading.problems.front();
  EXPECT_TRUE(reading.fill.inlet.outlet);
  EXPECT_FALSE(reading.fill.inlet.ramp);
  EXPECT_EQ(reading.fill.tank.heatTransfer.correlation, FillCorrelation::natural);
  EXPECT_EQ(reading.fill.inlet.massFlows, (std::vector<double>{0.02, 0.03, 0.01}));
  EXPECT_EQ(reading.inputFiles,
            (std::vector<std::string>{directory.path("fill.toml"), directory.path("flow.csv")}));

  const std::string orifice = replaced(outletFile(), "mass_flow_file = \"flow.csv\"",
                                       "orifice_diameter_m = 0.0005\nback_pressure_mpa = 0.1");
  // The text has no discharge coefficient: a setting can add a key as well as replace one.
  const FillReading throughOrifice =
      readFillFile(directory.write("orifice.toml", orifice), {"outlet.discharge_coefficient=0.8"});
  ASSERT_TRUE(throughOrifice.problems.empty()) << throughOrifice.problems.front();
  EXPECT_TRUE(throughOrifice.fill.inlet.outlet);
  EXPECT_TRUE(throughOrifice.fill.inlet.times.empty());
  // The discharge coefficient is already multiplied into the area: 0.8 · π · 0.0005² / 4 is about
  // 1.571e-7 m², so it must not be applied a second time to orificeArea. The tolerance is tiny
  // because the area is; it is still about 6e-14 of the value.
  EXPECT_NEAR(throughOrifice.fill.inlet.orificeArea, 0.8 * std::numbers::pi * 0.0005 * 0.0005 / 4.0, 1e-20);
  EXPECT_EQ(throughOrifice.fill.inlet.backPressure, 0.1e6);
  // An orifice needs no second file, so flow.csv is not listed even though it lies in the same
  // directory.
  EXPECT_EQ(throughOrifice.inputFiles, std::vector<std::string>{directory.path("orifice.toml")});
}

TEST(FillFile, GivesTheFillInSIUnits) {
  const testing::ScratchDirectory directory;
  directory.write("flow.csv", kFlowFile);
  const FillReading reading = readFillFile(directory.write("fill.toml", kFillFile), {});
  ASSERT_TRUE(reading.problems.empty()) << reading.problems.front();
  const FillCase& f = reading.fill;
  EXPECT_EQ(f.tank.heatTransfer.correlation, FillCorrelation::woodfield);
  EXPECT_EQ(f.tank.heatTransfer.innerDiameter, 0.3);
  EXPECT_EQ(f.tank.heatTransfer.inletBore, 0.004);
  // A cylinder with flat ends: π · 0.15² · 0.8 is about 0.05655 m³. The area below is the side
  // wall plus both end discs, 0.7540 + 0.1414 = 0.8954 m².
  EXPECT_NEAR(f.tank.volume, std::numbers::pi * 0.15 * 0.15 * 0.8, 1e-15);
  EXPECT_NEAR(f.tank.innerArea, std::numbers::pi * 0.3 * 0.8 + 2.0 * std::numbers::pi * 0.15 * 0.15, 1e-14);
  EXPECT_EQ(f.tank.outerHeatTransfer, 8.0);
  ASSERT_EQ(f.tank.layers.size(), 2u);
  // Layers keep the file's order, so the second [[tank.layers]] is at index 1. The two layers
  // differ in each property, and a mix-up between them would show.
  EXPECT_EQ(f.tank.layers[1].thickness, 0.015);
  EXPECT_EQ(f.tank.layers[1].density, 1500.0);
  EXPECT_EQ(f.tank.layers[1].heatCapacity, 1494.0);
  EXPECT_EQ(f.tank.layers[1].conductivity, 1.0);
  EXPECT_EQ(f.tank.layers[1].nodes, 40);
  EXPECT_EQ(f.startPressure, 10e6);
  EXPECT_NEAR(f.startTemperature, 288.15, 1e-12);
  EXPECT_NEAR(f.ambientTemperature, 293.15, 1e-12);
  EXPECT_NEAR(f.inlet.temperature, 233.15, 1e-12);
  EXPECT_FALSE(f.inlet.ramp);
  EXPECT_EQ(f.inlet.times, (std::vector<double>{0.0, 10.0, 20.0}));
  EXPECT_EQ(f.inlet.massFlows, (std::vector<double>{0.02, 0.03, 0.01}));
  // Without a pressure column the vector stays empty instead of being filled with zeros, so its
  // size need not match that of times.
  EXPECT_TRUE(f.inlet.pressures.empty());
  EXPECT_EQ(f.timeStep, 0.05);
  EXPECT_EQ(f.endTime, 60.0);
  EXPECT_EQ(reading.inputFiles,
            (std::vector<std::string>{directory.path("fill.toml"), directory.path("flow.csv")}));
}

TEST(FillFile, TakesARampAVolumeAnInletPressureAndTheDefaults) {
  const testing::ScratchDirectory directory;
  std::string text = replaced(rampFile(), "inner_length_m = 0.8", "volume_m3 = 0.05");
  // Each pattern carries its line end, so the line goes entirely. The defaults expected below
  // differ from all four removed values, for example 10 instead of 8 W/(m²·K) and 0.1 instead of
  // 0.05 s, so a line that stayed would fail a check.
  for (const char* line : {"heat_transfer = \"woodfield\"\n", "outer_h_w_per_m2k = 8\n", "bore_m = 0.004\n",
                           "time_step_s = 0.05\n"})
    text = replaced(text, line, "");
  const FillCase f = readFillFile(directory.write("fill.toml", text), {}).fill;
  EXPECT_EQ(f.tank.heatTransfer.correlation, FillCorrelation::station);
  EXPECT_NEAR(f.tank.volume, 0.05, 1e-15);
  // The area needs a length, which has to be found from the volume: 0.05 / (π · 0.15²) is about
  // 0.707 m, and the area then 0.6667 + 0.1414 = 0.8080 m².
  const double length = 0.05 / (std::numbers::pi * 0.15 * 0.15);
  EXPECT_NEAR(f.tank.innerArea, std::numbers::pi * 0.3 * length + 2.0 * std::numbers::pi * 0.15 * 0.15,
              1e-14);
  EXPECT_EQ(f.tank.outerHeatTransfer, 10.0);
  EXPECT_EQ(f.tank.heatTransfer.inletBore, 0.005);
  EXPECT_EQ(f.timeStep, 0.1);
  EXPECT_TRUE(f.inlet.ramp);
  EXPECT_NEAR(f.inlet.rampRate, 12e6 / 60.0, 1e-9);
  EXPECT_EQ(f.inlet.endPressure, 70e6);

  // The third column gives the inlet pressure at each point, in MPa, and comes back in Pa. The
  // times may start after zero, here at 0.5 s. The ramp above was read before this directory held
  // a flow.csv.
  directory.write("flow.csv", "time_s,mass_flow_kg_per_s,pressure_mpa\n0.5,0.01,12\n1.5,0.02,14.5\n");
  const FillCase withPressure = readFillFile(directory.write("fill.toml", kFillFile), {}).fill;
  EXPECT_EQ(withPressure.inlet.pressures, (std::vector<double>{12e6, 14.5e6}));
}

TEST(FillFile, SettingsReplaceKeysOfTheFileAndOfItsLayers) {
  const testing::ScratchDirectory directory;
  directory.write("flow.csv", kFlowFile);
  const std::string file = directory.write("fill.toml", kFillFile);
  // Layers are numbered from 1 in a setting, so tank.layers.2 is layers[1]. run.end_s comes twice:
  // the form with spaces round the equals sign is accepted, and the later value, 45, replaces both
  // the 30 and the file's 60.
  const FillReading reading =
      readFillFile(file, {"heat_transfer=station", "tank.layers.2.density_kg_per_m3=938", "run.end_s = 30",
                          "tank.layers.1.nodes=30", "run.end_s=45"});
  ASSERT_TRUE(reading.problems.empty()) << reading.problems.front();
  EXPECT_EQ(reading.fill.tank.heatTransfer.correlation, FillCorrelation::station);
  EXPECT_EQ(reading.fill.tank.layers[1].density, 938.0);
  EXPECT_EQ(reading.fill.tank.layers[0].nodes, 30);
  EXPECT_EQ(reading.fill.endTime, 45.0);
  // A path given by a setting is taken from the working directory.
  const FillReading moved = readFillFile(file, {"inlet.mass_flow_file=elsewhere.csv"});
  // The message must name elsewhere.csv without the scratch directory in front, unlike a path
  // written in the fill file, which is taken from that file's directory. The check counts on the
  // working directory having no file of that name.
  ASSERT_EQ(moved.problems.size(), 1u);
  EXPECT_NE(moved.problems[0].find("elsewhere.csv"), std::string::npos) << moved.problems[0];
  EXPECT_EQ(moved.problems[0].find(directory.path("elsewhere.csv")), std::string::npos) << moved.problems[0];
}

// One row of the problem table. The text in line is searched for inside the problem, so a row may
// give just the part that matters. Members are filled in order, so a row that gives settings or
// line has to give flow too, in spite of its default.
struct BadFill {
  const char* name;
  std::string fill;                   // the fill file
  std::string flow = kFlowFile;       // flow.csv
  std::vector<std::string> settings;  // --set
  std::string line;                   // the one problem; $ is the scratch directory
};

// Each case breaks one thing in a text that otherwise reads without problems. The reader must
// answer with exactly one line: the mistake may neither pass unnoticed nor draw further messages
// after it.
TEST(FillFile, NamesEachProblemInOneLine) {
  const std::string layer2 = "thickness_m = 0.015\ndensity_kg_per_m3 = 1500";
  // Positions are line:column from 1. They point at the value when that is bad, at the key when it
  // is unknown and at the section heading when a key is absent. Thus thickness_m = 0 gives 9:15,
  // since the name, the equals sign and the spaces take 14 columns. Problems of a setting begin
  // with --set: instead. Some limits act on totals: 990 + 40 nodes make 1030, above the wall's
  // 1000 though each layer is within its own limit, and 1e6 s at 0.05 s a step make 2e7 steps,
  // above 2000000.
  const BadFill cases[] = {
      {"a layer of no thickness",
       replaced(kFillFile, "thickness_m = 0.004", "thickness_m = 0"),
       kFlowFile,
       {},
       "$/fill.toml:9:15: tank.layers.1.thickness_m: is 0 m; it must be at least 1e-05 and at most 1 m"},
      {"a negative density",
       replaced(kFillFile, layer2, "thickness_m = 0.015\ndensity_kg_per_m3 = -1500"),
       kFlowFile,
       {},
       "$/fill.toml:17:21: tank.layers.2.density_kg_per_m3: is -1500 kg/m³; it must be at least 10 and "
       "at most 25000 kg/m³"},
      {"a conductivity that is not a number",
       replaced(kFillFile, "conductivity_w_per_mk = 167", "conductivity_w_per_mk = nan"),
       kFlowFile,
       {},
       "$/fill.toml:12:25: tank.layers.1.conductivity_w_per_mk: is nan W/(m·K); it must be at least 0.01 "
       "and at most 1000 W/(m·K)"},
      {"an infinite heat capacity",
       replaced(kFillFile, "heat_capacity_j_per_kgk = 900", "heat_capacity_j_per_kgk = inf"),
       kFlowFile,
       {},
       "tank.layers.1.heat_capacity_j_per_kgk: is inf J/(kg·K)"},
      {"a layer of one node",
       replaced(kFillFile, "nodes = 20", "nodes = 1"),
       kFlowFile,
       {},
       "$/fill.toml:13:9: tank.layers.1.nodes: is 1; a layer has at least 2 nodes and at most 1000"},
      {"a fraction of a node",
       replaced(kFillFile, "nodes = 20", "nodes = 2.5"),
       kFlowFile,
       {},
       "tank.layers.1.nodes: must be a whole number, not the number 2.5"},
      {"an unknown key in a layer",
       replaced(kFillFile, "nodes = 20", "nodes = 20\nnode = 3"),
       kFlowFile,
       {},
       "$/fill.toml:14:1: tank.layers.1.node: unknown key; did you mean tank.layers.1.nodes?"},
      {"too many nodes in all",
       replaced(kFillFile, "nodes = 20", "nodes = 990"),
       kFlowFile,
       {},
       "tank.layers: have 1030 nodes in all; a wall has at most 1000"},
      {"a layer without its density",
       replaced(kFillFile, "density_kg_per_m3 = 2700\n", ""),
       kFlowFile,
       {},
       "$/fill.toml:8:1: tank.layers.1.density_kg_per_m3: is missing; a layer needs it, in kg/m³"},
      {"no layers",
       replaced(kFillFile, "[[tank.layers]]", "[tank.layer]"),
       kFlowFile,
       {},
       "tank.layer: unknown key; did you mean tank.layers?"},
      {"a misspelt key",
       replaced(kFillFile, "time_step_s = 0.05", "time_stp_s = 0.05"),
       kFlowFile,
       {},
       "$/fill.toml:32:1: run.time_stp_s: unknown key; did you mean run.time_step_s?"},
      {"a misspelt key of a setting",
       kFillFile,
       kFlowFile,
       {"tank.outer_h_w_per_m2=3"},
       "--set: tank.outer_h_w_per_m2: unknown key; did you mean tank.outer_h_w_per_m2k?"},
      {"an unknown correlation",
       replaced(kFillFile, "\"woodfield\"", "\"wodfield\""),
       kFlowFile,
       {},
       "$/fill.toml:1:17: heat_transfer: is \"wodfield\", which is not one of \"station\", \"woodfield\", "
       "\"churchill-chu\", \"natural\""},
      {"both a length and a volume",
       replaced(kFillFile, "inner_length_m = 0.8", "inner_length_m = 0.8\nvolume_m3 = 0.05"),
       kFlowFile,
       {},
       "tank: gives both inner_length_m and volume_m3; give one of them"},
      {"a bore as wide as the tank",
       replaced(kFillFile, "bore_m = 0.004", "bore_m = 0.3"),
       kFlowFile,
       {},
       "inlet.bore_m: is 0.3 m, not narrower than the tank's inner diameter, 0.3 m"},
      {"a gas temperature beyond the tables",
       replaced(kFillFile, "temperature_c = 15", "temperature_c = 300"),
       kFlowFile,
       {},
       "gas.temperature_c: is 300 °C; it must be a finite number at least -73.15 °C and at most 226.85 °C"},
      {"a pressure beyond the tables",
       replaced(kFillFile, "pressure_mpa = 10", "pressure_mpa = 120"),
       kFlowFile,
       {},
       "gas.pressure_mpa: is 120 MPa; it must be a finite number above 0 MPa and at most 100 MPa"},
      {"a time step too short",
       kFillFile,
       kFlowFile,
       {"run.time_step_s=0.0005"},
       "--set: run.time_step_s: is 0.0005 s; it must be a finite number at least 0.001 s and at most 10 s"},
      {"a time step too long",
       replaced(kFillFile, "time_step_s = 0.05", "time_step_s = 11"),
       kFlowFile,
       {},
       "run.time_step_s: is 11 s; it must be a finite number at least 0.001 s and at most 10 s"},
      {"too many steps",
       replaced(kFillFile, "end_s = 60", "end_s = 1e6"),
       kFlowFile,
       {},
       "run.end_s: is 1e+06 s, 2e+07 steps of 0.05 s; a fill runs at most 2000000 steps"},
      {"a ramp beyond its supply",
       replaced(rampFile(), "end_pressure_mpa = 70", "end_pressure_mpa = 90"),
       kFlowFile,
       {},
       "inlet.end_pressure_mpa: is 90 MPa, above the supply's 87.5 MPa; the supply cannot fill the tank "
       "beyond its own "
       "pressure"},
      {"a ramp that ends below its start",
       rampFile(),
       kFlowFile,
       {"inlet.end_pressure_mpa=8"},
       "--set: inlet.end_pressure_mpa: is 8 MPa; a ramp ends above the gas's start pressure, 10 MPa"},
      {"a ramp and a mass-flow file",
       replaced(rampFile(), "ramp_mpa_per_min", "mass_flow_file = \"flow.csv\"\nramp_mpa_per_min"),
       kFlowFile,
       {},
       "inlet: gives both mass_flow_file and ramp_mpa_per_min; give one of them"},
      {"a mass-flow file with a ramp's key",
       replaced(kFillFile, "bore_m = 0.004", "bore_m = 0.004\nsupply_pressure_mpa = 40"),
       kFlowFile,
       {},
       "inlet.supply_pressure_mpa: belongs to a ramp (ramp_mpa_per_min), not to a mass-flow file"},
      {"an inlet and an outlet",
       kFillFile + std::string("[outlet]\nmass_flow_file = \"flow.csv\"\n"),
       kFlowFile,
       {},
       "$/fill.toml:34:1: outlet: a fill file has an inlet or an outlet, not both"},
      {"an outlet with an inlet's key",
       outletFile() + "temperature_c = 20\n",
       kFlowFile,
       {},
       "$/fill.toml:31:1: outlet.temperature_c: unknown key"},
      {"an outlet's file with a pressure column",
       outletFile(),
       "time_s,mass_flow_kg_per_s,pressure_mpa\n0,0.02,12\n",
       {},
       "$/flow.csv:2: an outlet's mass flow has no pressure column: the gas leaves at the tank's own state"},
      {"an orifice and a mass-flow file",
       outletFile() + "orifice_diameter_m = 0.001\n",
       kFlowFile,
       {},
       "$/fill.toml:29:1: outlet: gives both mass_flow_file and orifice_diameter_m; give one of them"},
      {"an orifice's back pressure above the tank's",
       replaced(outletFile(), "mass_flow_file = \"flow.csv\"",
                "orifice_diameter_m = 0.001\nback_pressure_mpa = 12"),
       kFlowFile,
       {},
       "outlet.back_pressure_mpa: is 12 MPa; the gas flows out only to a pressure below the tank's start, 10 "
       "MPa"},
      {"times that go back",
       kFillFile,
       "time_s,mass_flow_kg_per_s\n0,0.02\n10,0.03\n9.5,0.01\n",
       {},
       "$/flow.csv:4: the time 9.5 s is not after the 10 s of the line before; the times must increase"},
      {"a time given twice",
       kFillFile,
       "time_s,mass_flow_kg_per_s\n0,0.02\n10,0.03\n10,0.01\n",
       {},
       "$/flow.csv:4: the time 10 s is not after the 10 s of the line before; the times must increase"},
      {"a negative flow",
       kFillFile,
       "time_s,mass_flow_kg_per_s\n0,0.02\n10,-0.03\n",
       {},
       "$/flow.csv:3: the mass flow is -0.03 kg/s; it must be a finite number of at least 0 kg/s"},
      {"a negative time",
       kFillFile,
       "time_s,mass_flow_kg_per_s\n-1,0.02\n",
       {},
       "$/flow.csv:2: the time is -1 s; it must be a finite number of at least 0 s"},
      {"a line that is not numbers",
       kFillFile,
       "time_s,mass_flow_kg_per_s\n0,0.02\n5;0.03\n",
       {},
       "$/flow.csv:3: must hold 2 numbers separated by commas, not \"5;0.03\""},
      {"a file without its column titles",
       kFillFile,
       "0,0.02\n5,0.03\n",
       {},
       "$/flow.csv:1: the column titles must be time_s,mass_flow_kg_per_s"},
      {"a file without points",
       kFillFile,
       "time_s,mass_flow_kg_per_s\n",
       {},
       "$/flow.csv: holds no point of the mass flow; it needs at least one line of numbers"},
      {"a missing file",
       replaced(kFillFile, "flow.csv", "nowhere.csv"),
       kFlowFile,
       {},
       "$/nowhere.csv The file can not be found."},
      {"a setting of a layer that is not there",
       kFillFile,
       kFlowFile,
       {"tank.layers.3.nodes=10"},
       "--set: tank.layers.3.nodes: tank.layers.N needs the number of one of the 2 layers, from 1, and a key "
       "after it"},
      {"a setting that is not KEY=VALUE",
       kFillFile,
       kFlowFile,
       {"run.end_s"},
       "--set: \"run.end_s\" is not KEY=VALUE"},
      {"a broken value before a line end",
       replaced(kFillFile, "temperature_c = -40", "temperature_c = in"),
       kFlowFile,
       {},
       "$/fill.toml:28:19: Error while parsing floating-point: expected 'inf', saw 'in\\n'"},
      {"a broken file", replaced(kFillFile, "[run]", "[run"), kFlowFile, {}, "$/fill.toml:31:5: "},
  };
  for (const BadFill& c : cases) {
    // A new directory for each case keeps its files out of the next one; in a shared directory a
    // leftover file could hide one that should be absent.
    const testing::ScratchDirectory directory;
    directory.write("flow.csv", c.flow);
    const FillReading reading = readFillFile(directory.write("fill.toml", c.fill), c.settings);
    std::string expected = c.line;
    // Just the first $ is replaced, and no row has more than one. Rows without it are searched for
    // as they stand.
    if (const std::size_t at = expected.find('$'); at != std::string::npos)
      expected.replace(at, 1, directory.root.string());
    // The count comes first because problems[0] below needs an element. ASSERT ends the whole
    // test, so the cases after a wrong count are not run. The message checks the size before each
    // index, as it may be built for an empty list.
    ASSERT_EQ(reading.problems.size(), 1u)
        << c.name << ": " << (reading.problems.empty() ? "" : reading.problems[0])
        << (reading.problems.size() > 1 ? " | " + reading.problems[1] : "");
    EXPECT_NE(reading.problems[0].find(expected), std::string::npos) << c.name << ": " << reading.problems[0];
  }
}

}  // namespace
}  // namespace h2station
