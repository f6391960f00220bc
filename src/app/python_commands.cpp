#include "app/python_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

// The interpreter of the Python side when $H2STATION_PYTHON names none: the one the package was built
// for in a CMake build, else python3 on PATH.
#ifndef H2STATION_PYTHON_INTERPRETER
#define H2STATION_PYTHON_INTERPRETER "python3"
#endif

namespace h2station {
namespace {

namespace fs = std::filesystem;

// Imports the package's front and hands it the arguments; a missing package answers
// kNotAPythonCommand, any other failure to import is shown as Python shows it.
constexpr const char* kBootstrap =
    "import sys\n"
    "try:\n"
    "    from h2station.__main__ import serve\n"
    "except ModuleNotFoundError as error:\n"
    "    if error.name != 'h2station':\n"
    "        print('h2station: the Python commands cannot be used:', error, file=sys.stderr)\n"
    "    sys.exit(125)\n"
    "sys.exit(serve(sys.argv[1:]))\n";

std::string joined(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::string_view word : words) text.append(text.empty() ? "" : " ").append(word);
  return text;
}

// The environment of the Python side: the program's own path and commands, and in a build tree the
// package laid out beside the program ahead of any other.
std::vector<std::string> pythonEnvironment(const char* program,
                                           const std::vector<std::string_view>& commands) {
  std::vector<std::string> environment;
  std::string pythonPath;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("PYTHONPATH="))
      pythonPath = text.substr(11);
    else if (!text.starts_with("H2STATION_PROGRAM=") && !text.starts_with("H2STATION_PROGRAM_COMMANDS="))
      environment.emplace_back(text);
  }
  std::error_code error;
  const fs::path self = fs::canonical("/proc/self/exe", error);
  if (!error) {
    const fs::path besideProgram = self.parent_path() / "python";
    if (fs::exists(besideProgram / "h2station" / "__init__.py", error))
      pythonPath = besideProgram.string() + (pythonPath.empty() ? "" : ":" + pythonPath);
    environment.push_back("H2STATION_PROGRAM=" + self.string());
  } else {
    environment.push_back(std::string("H2STATION_PROGRAM=") + program);
  }
  if (!pythonPath.empty()) environment.push_back("PYTHONPATH=" + pythonPath);
  environment.push_back("H2STATION_PROGRAM_COMMANDS=" + joined(commands));
  return environment;
}

// Runs the bootstrap with `arguments`, its standard output to `outputDescriptor` (-1: the program's
// own); the exit status, or nothing when no interpreter could be started.
std::optional<int> runBootstrap(const char* program, const std::vector<std::string>& arguments,
                                const std::vector<std::string_view>& commands, int outputDescriptor) {
  const char* chosen = std::getenv("H2STATION_PYTHON");
  const std::string interpreter =
      chosen != nullptr && *chosen != '\0' ? chosen : H2STATION_PYTHON_INTERPRETER;
  std::vector<std::string> words = {interpreter, "-c", kBootstrap};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = pythonEnvironment(program, commands);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outputDescriptor != -1) posix_spawn_file_actions_adddup2(&actions, outputDescriptor, STDOUT_FILENO);
  // Ctrl-C reaches the Python side, which stops its work and answers; the program waits for that.
  struct sigaction ignore {
  }, interrupt{}, quit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &interrupt);
  sigaction(SIGQUIT, &ignore, &quit);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int failed =
      posix_spawnp(&child, interpreter.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  std::optional<int> status;
  if (failed == 0) {
    int waited = 0;
    while (waitpid(child, &waited, 0) == -1 && errno == EINTR) {
    }
    status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
  }
  sigaction(SIGINT, &interrupt, nullptr);
  sigaction(SIGQUIT, &quit, nullptr);
  return status;
}

}  // namespace

bool isCommandWord(std::string_view word) {
  if (word.empty() || word.front() < 'a' || word.front() > 'z') return false;
  for (const char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

std::optional<int> runPythonCommand(const char* program, const std::vector<std::string>& arguments,
                                    const std::vector<std::string_view>& programCommands) {
  const std::optional<int> status = runBootstrap(program, arguments, programCommands, -1);
  if (!status || *status == kNotAPythonCommand) return std::nullopt;
  return status;
}

std::string pythonCommandLines(const char* program, const std::vector<std::string_view>& programCommands) {
  std::FILE* listing = std::tmpfile();
  if (listing == nullptr) return {};
  std::fflush(stdout);
  const std::optional<int> status =
      runBootstrap(program, {"--list-commands"}, programCommands, fileno(listing));
  std::string text;
  if (status == 0) {
    std::rewind(listing);
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, listing)) text.append(buffer, read);
  }
  std::fclose(listing);
  return text;
}

}  // namespace h2station
