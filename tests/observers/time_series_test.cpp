// The time-series file, the hourly file and the console display, text for text.
#include "observers/time_series.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "observers/console.h"
#include "observers/hourly_rows.h"
#include "station/demand_schedule.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// Everything written to `file` so far; further writes still append.
std::string contents(std::FILE* file) {
  // C requires a flush or a seek between writing a stream and reading it; without one the buffered
  // rows could be missed.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  // Seeking to the end both permits writing again after the reads and puts the next row behind the
  // existing text.
  std::fseek(file, 0, SEEK_END);
  return text;
}

// A final newline adds no empty line at the end, so the counts in the tests are exactly the header
// plus the rows.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The built-in demand without vehicles in hour 0, so that the first minutes are idle.
HourlyDemand idleFirstHour() {
  HourlyDemand demand = kBuiltinHourlyDemand;
  demand[0] = 0.0;
  return demand;
}

TEST(TimeSeriesFile, HeaderHasThreeTitlesPerBankAndRowsMatchIt) {
  // Without MP banks their columns must vanish altogether, not stay behind with zeros.
  testing::TestStation station = testing::makeStation(
      testing::bankOnlyParametersWith({{"banks.mp.count", 0}}), {}, idleFirstHour());  // 2 HP, 3 LP
  // Twenty steps reach the first row at 20 s, which gives the two lines expected below.
  for (int step = 0; step < 20; ++step) runStep(*station, station.observers());
  const std::vector<std::string> lines = linesOf(contents(station.timeSeries.get()));
  ASSERT_EQ(lines.size(), 2u);
  // The spaces at the start of two of the titles after "Mass Dispensed" are part of the file's
  // text and must stay.
  EXPECT_EQ(
      lines[0],
      "Time,LH2 storage mass,HP1 press,HP1 Temp,HP1 mass,HP2 press,HP2 Temp,HP2 mass,LP1 press,LP1 Temp,LP1 "
      "mass,LP2 press,LP2 Temp,LP2 mass,LP3 press,LP3 Temp,LP3 mass,Mass flow,Mass Dispensed, Mass Dispensed "
      "at SOClimit, Hose press,Hose temp,Vehicle #,Active vehicle press,Active vehicle temp,Active vehicle "
      "mass,Active vehicle SOC,Produced amount,GH2 delivery amount,LH2 delivery amount,Swapped amount,Amount "
      "supplied in pipeline,Ambient temp");
  // Two leading columns, three for each of five banks and sixteen closing ones make 2 + 15 + 16 =
  // 33 columns, hence 32 commas in the header and in the row alike.
  for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), ','), 32) << line;
}

TEST(TimeSeriesFile, IdleRowBeforeAnyFill) {
  testing::TestStation station = testing::makeStation(testing::bankOnlyParameters(), {}, idleFirstHour());
  for (int step = 0; step < 40; ++step) runStep(*station, station.observers());
  const std::vector<std::string> lines = linesOf(contents(station.timeSeries.get()));
  ASSERT_EQ(lines.size(), 3u);  // the header and the rows at 20 s and 40 s
  // Each bank holds its start mass at 20 °C; its pressure is that of the pressure table at that density.
  EXPECT_EQ(lines[2],
            "40.00,0.00,"
            "90.013,20.000,11.698,90.013,20.000,11.698,"
            "45.009,20.001,11.533,45.009,20.001,11.533,"
            "20.005,20.001,11.768,20.005,20.001,11.768,20.005,20.001,11.768,"
            "0.00,0.00000,0.00000,0.00,0.00,0,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.000,20.0");
}

TEST(TimeSeriesFile, RowShowsTheVehicleAndDispenserInDisplayUnits) {
  // With all bank counts at zero the row shrinks to the 18 cells that do not belong to banks, so
  // the expected text needs no table values.
  testing::TestStation station = testing::makeStation(
      testing::bankOnlyParametersWith({{"banks.hp.count", 0}, {"banks.mp.count", 0}, {"banks.lp.count", 0}}));
  Station& s = *station;
  // The state is set by hand and no step runs. The values differ from one another, so two columns
  // that changed places would show up.
  s.state.clock = 1234;
  s.state.vehicleNumberShown = 3;
  s.state.dispensedTotal = 12.3456789;
  s.state.dispensedAtSocLimit = 4.000004;
  // The flow is shown a thousand times larger, in g/s: 0.012345 kg/s appears as 12.35.
  s.dispensers[0].dispensingMassFlow = 0.012345;
  s.dispensers[0].hosePressure = 41.256e6;
  // Temperatures are held in kelvin and shown in °C, so this one reads -33.33.
  s.dispensers[0].hoseTemperature = 273.15 - 33.333;
  s.vehicles[0].pressure = 35.5e6;
  s.vehicles[0].temperature = 273.15 + 15;
  s.vehicles[0].mass = 2.5;
  s.vehicles[0].stateOfCharge = 62.5;
  s.production.producedTotal = 1.111;
  s.gh2Delivery.deliveredTotal = 2.222;
  s.lh2Delivery.deliveredTotal = 3.333;
  s.trailerSwap.swappedTotal = 4.444;
  // The pipeline total is the one supply amount shown with three decimals: 5.5555 appears as
  // 5.556, while the others keep two.
  s.pipeline.suppliedTotal = 5.5555;
  station.rows->rowDue(s);
  const std::vector<std::string> lines = linesOf(contents(station.timeSeries.get()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[1],
      "1234.00,0.00,12.35,12.34568,4.00000,41.26,-33.33,3,35.50,15.00,2.50,62.50,1.11,2.22,3.33,4.44,5.556,"
      "20.0");
}

// The text that the conversions of `format` give.
template <typename... Values>
std::string printed(const char* format, Values... values) {
  // The first call only measures. snprintf returns the length without the terminator, so one
  // character is added for it and removed again at the end. A fixed buffer would have to be large:
  // 1e300 with five decimals takes 307 characters.
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, values...)) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, values...);
  text.pop_back();
  return text;
}

TEST(TimeSeriesFile, RowTextIsThatOfThePrintfConversions) {
  testing::TestStation station = testing::makeStation(
      testing::bankOnlyParametersWith({{"banks.hp.count", 0}, {"banks.mp.count", 0}, {"banks.lp.count", 0}}));
  Station& s = *station;
  // Makes the vehicle temperature print as 0.00, matching the constant cell in the expected
  // format.
  s.vehicles[0].temperature = 273.15;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // These are values where a hand-written formatter could part from printf: 0.125 and 0.375 lie
  // exactly halfway at two decimals, 2.675 is stored slightly below its half, -0.004 and -0.0 keep
  // the sign of a zero, and the rest try great lengths, infinities and NaN.
  const double values[] = {0.125,      0.375, 2.675, -0.004, -0.0, 5e-6, 0.000015,
                           123456.785, 1e20,  1e300, inf,    -inf, nan};
  std::string expected;
  for (const double v : values) {
    // The same value goes into five fields so that a single row exercises two, five, three and one
    // decimals. The ambient temperature is the exception, since it is shown less 273.15.
    s.state.clock = v;
    s.state.dispensedTotal = v;
    s.vehicles[0].mass = v;
    s.pipeline.suppliedTotal = v;
    s.state.ambientTemperature = v;
    station.rows->rowDue(s);
    expected +=
        printed("%.2f,0.00,0.00,%.5f,0.00000,0.00,0.00,0,0.00,0.00,%.2f,0.00,0.00,0.00,0.00,0.00,%.3f,%.1f\n",
                v, v, v, v, v - 273.15);
  }
  const std::string text = contents(station.timeSeries.get());
  // Everything up to the first newline is the header, which this test leaves out of the
  // comparison.
  EXPECT_EQ(text.substr(text.find('\n') + 1), expected);
}

TEST(HourlyFile, OneRowPerVehicleAndDispenserNumberedWithinTheHour) {
  HourlyDemand demand{};
  demand[7] = 20;  // two vehicles of about 4.8 kg for each of the three dispensers
  testing::TestStation station =
      testing::makeStation(testing::bankOnlyParametersWith({{"dispensers.count", 3}}), {}, demand);
  Station& s = *station;
  // Guards the setup: 20 kg over three dispensers at about 4.8 kg per vehicle is 1.39 vehicles
  // each, and the schedule must make that 2 for the rows below to fit.
  ASSERT_EQ(s.demand.vehiclesPerHour[7], 2);
  // Indexed by hour and then by the vehicle's number within the hour, starting at 1. One mass
  // stands for all dispensers, as they fill alike.
  s.state.dispensedMass[7][1] = 4.1234567;
  s.state.dispensedMass[7][2] = 2.5;
  // Each vehicle's mass is repeated for the three dispensers before the next vehicle follows, so
  // the numbers run from 1 to 2 * 3 = 6. Hours without vehicles get no row.
  writeHourlyFile(station.hourly.get(), s);
  EXPECT_EQ(contents(station.hourly.get()),
            "Time,Number of vehicles,Dispensed mass\n"
            "7,1,4.12346\n7,2,4.12346\n7,3,4.12346\n"
            "7,4,2.50000\n7,5,2.50000\n7,6,2.50000\n");
}

TEST(ConsoleDisplay, ShowsProgressAndTotals) {
  testing::TestStation station = testing::makeStation(testing::bankOnlyParameters());
  Station& s = *station;
  const testing::TestFile console(std::tmpfile(), &std::fclose);
  // 900 of 86400 s is 1.04 percent, shown as 1.0, and a quarter of an hour.
  s.state.clock = 900;
  s.state.fillingEvents = 2;
  s.state.dispensedTotal = 7.34;
  s.gh2Delivery.deliveredTotal = 300.05;
  // 1.25 is exactly halfway in binary and goes to the even digit, 1.2. The 300.05 above is not
  // exact and is shown as 300.1.
  s.lh2Delivery.deliveredTotal = 1.25;
  s.trailerSwap.swappedTotal = 0.04;
  s.pipeline.suppliedTotal = 99.99;
  s.production.producedTotal = 12;
  ProgressDisplay(console.get()).progressPoint(s);
  EXPECT_EQ(contents(console.get()),
            "======================================================\n"
            "  Progress: 1.0 %  (0.25 hr / 24 hr)\n"
            "  Number of filling events: 2\n"
            "  Amount of H2 dispensed: 7.3 kg\n"
            "  Amount of GH2 delivered: 300.1 kg\n"
            "  Amount of LH2 delivered: 1.2 kg\n"
            "  Amount of H2 swapped: 0.0 kg\n"
            "  Amount of H2 supplied in pipeline: 100.0 kg\n"
            "  Amount of H2 produced: 12.0 kg\n"
            "======================================================\n");
}

TEST(ConsoleDisplay, ClearsTheScreenFirstOnATerminal) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) GTEST_SKIP() << "no pseudo-terminal";
  // The display writes to the terminal's other end, which it can recognise as a terminal, while
  // the test reads what arrives here.
  const testing::TestFile console(std::fopen(ptsname(terminal), "w"), &std::fclose);
  ASSERT_NE(console, nullptr);
  testing::TestStation station = testing::makeStation(testing::bankOnlyParameters());
  ProgressDisplay(console.get()).progressPoint(*station);
  pollfd waiting{terminal, POLLIN, 0};  // a guard against a display that never comes, not a timing
  char shown[64];
  // Reads only once something has arrived; a timeout gives -1 and fails the length check below.
  // The first 64 bytes are enough for the control sequence and the start of the frame.
  const ssize_t length = poll(&waiting, 1, 10000) == 1 ? read(terminal, shown, sizeof shown) : -1;
  close(terminal);
  ASSERT_GT(length, 0);
  const std::string start(shown, static_cast<std::size_t>(length));
  // The escape character must be the very first output, so that no part of the display is written
  // before the screen is cleared.
  EXPECT_EQ(start.front(), '\x1b');
  EXPECT_NE(start.find("\x1b[2J"), std::string::npos) << "the screen is cleared before the display";
  EXPECT_NE(start.find("======"), std::string::npos);
}

TEST(WholeDay, WithoutVehiclesShowsProgress96TimesAndAnHourlyHeaderOnly) {
  testing::TestStation station = testing::makeStation(testing::bankOnlyParameters(), {}, HourlyDemand{});
  const testing::TestFile console(std::tmpfile(), &std::fclose);
  ProgressDisplay progress(console.get());
  // The progress display is the only observer, so this day writes no time-series rows.
  DayObserver* const observers[] = {&progress};
  runDay(*station, observers);
  writeHourlyFile(station.hourly.get(), *station);
  EXPECT_EQ(contents(station.hourly.get()), "Time,Number of vehicles,Dispensed mass\n");

  const std::string display = contents(console.get());
  EXPECT_EQ(display.find('\x1b'), std::string::npos);  // no screen control on a file
  std::size_t shown = 0;
  // Moving on by one character after each match keeps find from returning the same place again.
  for (std::size_t at = 0; (at = display.find("  Progress: ", at)) != std::string::npos; ++at) ++shown;
  // One display every 900 s gives 86400 / 900 = 96, the last of them at the very end of the day.
  EXPECT_EQ(shown, 96u);
  const std::string last =
      "======================================================\n"
      "  Progress: 100.0 %  (24.00 hr / 24 hr)\n"
      "  Number of filling events: 0\n"
      "  Amount of H2 dispensed: 0.0 kg\n"
      "  Amount of GH2 delivered: 0.0 kg\n"
      "  Amount of LH2 delivered: 0.0 kg\n"
      "  Amount of H2 swapped: 0.0 kg\n"
      "  Amount of H2 supplied in pipeline: 0.0 kg\n"
      "  Amount of H2 produced: 0.0 kg\n"
      "======================================================\n";
  // Without this check a shorter text would make the unsigned subtraction below wrap around.
  ASSERT_GE(display.size(), last.size());
  EXPECT_EQ(display.substr(display.size() - last.size()), last);
  // Both searches must land on the same position, which means that the first display is the one at
  // a quarter of an hour and none came at time zero.
  EXPECT_EQ(display.find("  Progress: 1.0 %  (0.25 hr / 24 hr)\n"), display.find("  Progress: "));
}

}  // namespace
}  // namespace h2station
