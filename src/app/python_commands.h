// The commands the Python package serves (report, sweep, capacity, ...): `h2station WORD ...` for a
// WORD that is no command of the program and names no file starts `python3 -m h2station WORD ...`,
// so that one program offers every command and a new Python command needs nothing here.
//
// The interpreter is $H2STATION_PYTHON, else python3 on PATH; the package is the one it imports, or,
// in a build tree, the one laid out beside the program (<program folder>/python/h2station). The
// Python side answers kNotAPythonCommand, having printed nothing, for a word it does not serve; the
// program then goes on as it would have without it (the positional form).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace h2station {

// The status by which the Python side says a word is none of its commands, and by which the
// bootstrap says the package cannot be imported.
inline constexpr int kNotAPythonCommand = 125;

// Whether `word` may name a command: a small letter, then small letters, digits and dashes.
bool isCommandWord(std::string_view word);

// Runs `python3 -m h2station` with `arguments` and returns its exit status; nothing when the Python
// side does not serve the first argument (or no interpreter or package is there). `program` is the
// path the program was started by (argv[0]); `programCommands` are the program's own commands, which
// the Python side names in its hints.
std::optional<int> runPythonCommand(const char* program, const std::vector<std::string>& arguments,
                                    const std::vector<std::string_view>& programCommands);

// The Python side's commands, one line each ("  report   write report.html ..."), for the help;
// empty when there is no Python side.
std::string pythonCommandLines(const char* program, const std::vector<std::string_view>& programCommands);

}  // namespace h2station
