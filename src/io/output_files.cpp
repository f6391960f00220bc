#include "io/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text_input.h"

namespace h2station {
namespace {

constexpr int kOutputBufferBytes = 1 << 20;
constexpr std::size_t kMostTemporaryPathBytes = 4096;  // with its terminating zero
constexpr std::size_t kMostNameBytesKept = 64;         // of the output's name, in the temporary name
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
// SIGINT, number 2, gives status 130.
constexpr int kSignalExitBase = 128;

// The program's one mutable global state, for the signal handler: the temporary files it removes, and
// the folder that holds them when it is a run's new folder. A slot is filled and emptied with the
// handled signals blocked; the handler only reads the slots and calls unlink, rmdir and _exit, which
// are async-signal-safe.
char gTemporaryPaths[2][kMostTemporaryPathBytes];
volatile std::sig_atomic_t gTemporaryInUse[2];
char gNewFolder[kMostTemporaryPathBytes];
volatile std::sig_atomic_t gNewFolderInUse;

void removeTemporariesAndExit(int signal) {
  for (int slot = 0; slot < 2; ++slot)
    if (gTemporaryInUse[slot]) unlink(gTemporaryPaths[slot]);
  // Comes after the unlinks, since rmdir succeeds only on an empty folder; one that holds anything
  // else stays.
  if (gNewFolderInUse) rmdir(gNewFolder);
  _exit(kSignalExitBase + signal);
}

// Blocks the handled signals while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kHandledSignals) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  // Puts back the mask it found and does not simply unblock, so a signal the caller had blocked
  // stays blocked.
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

// Installs the handler for the handled signals that are not ignored, and puts the earlier actions back
// when it goes.
class OutputFiles::SignalHandlers {
 public:
  SignalHandlers() {
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    // Keeps a second handled signal from interrupting the handler half way.
    for (const int signal : kHandledSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
      // Looks before it installs: a signal that was ignored, as SIGHUP is under nohup, must stay
      // ignored.
      sigaction(kHandledSignals[i], nullptr, &previous_[i]);
      installed_[i] =
          previous_[i].sa_handler != SIG_IGN && sigaction(kHandledSignals[i], &action, nullptr) == 0;
    }
  }
  ~SignalHandlers() {
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i)
      if (installed_[i]) sigaction(kHandledSignals[i], &previous_[i], nullptr);
  }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

 private:
  struct sigaction previous_[std::size(kHandledSignals)]{};
  bool installed_[std::size(kHandledSignals)] = {};
};

namespace {

mode_t newFileMode() {
  // The mask can be read only by setting it, so it is 0 for a moment and put back at once; a mask
  // of 022 gives the mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::filesystem::path normalizedPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::filesystem::path(path).lexically_normal();
  // Resolves links in the part of the path that exists, so a file not yet created can still be
  // compared.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved.lexically_normal();
}

bool isCharacterDevice(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// Two names of one file that may not both be written or read and written; a character device (such
// as /dev/null) may.
bool conflict(const std::string& first, const std::string& second) {
  return nameOneFile(first, second) && !isCharacterDevice(first);
}

}  // namespace

bool makeStandardDescriptorsValid() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open, so the lowest free one is this one.
    const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened == -1) return false;
    if (opened != descriptor) {
      const bool moved = dup2(opened, descriptor) == descriptor;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

bool nameOneFile(const std::string& first, const std::string& second) {
  // stat follows symbolic links, so a link and its target, or two hard links to one file, count as
  // one.
  struct stat a {};
  struct stat b {};
  if (stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0)
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return normalizedPath(first) == normalizedPath(second);
}

std::optional<std::string> checkOutputTargets(const OutputTargets& targets) {
  for (const std::string* output : {&targets.timeSeriesFile, &targets.hourlyFile}) {
    if (output->empty()) continue;
    for (const std::string& input : targets.inputFiles) {
      if (conflict(*output, input))
        return shownPath(*output) + " names an input of the run (" + shownPath(input) +
               "); an output must be another file.";
    }
  }
  if (!targets.timeSeriesFile.empty() && conflict(targets.timeSeriesFile, targets.hourlyFile))
    return shownPath(targets.timeSeriesFile) + " names both outputs (the hourly file is " +
           shownPath(targets.hourlyFile) + "); the time-series and hourly files must differ.";
  return std::nullopt;
}

std::string shownOutputPath(const OutputTargets& targets, const std::string& path) {
  // The slash keeps a path in out.new2 from matching the folder out.new. With out.new standing for
  // out, out.new/fills.csv is shown as out/fills.csv.
  const std::string folder = targets.newFolder + "/";
  if (targets.newFolder.empty() || !path.starts_with(folder)) return path;
  return (std::filesystem::path(targets.outputFolder) / path.substr(folder.size())).string();
}

OutputFiles::OutputFiles(const OutputTargets& targets) : newFolder_(targets.newFolder) {
  outputs_[0].target = targets.timeSeriesFile;
  outputs_[1].target = targets.hourlyFile;
  for (Output& output : outputs_) output.shown = shownOutputPath(targets, output.target);
}

// Closes what is still open and removes the temporary files that finish() did not rename.
// handlers_ is destroyed after this body, so the handler stays installed until the slots are
// empty.
OutputFiles::~OutputFiles() {
  for (int slot = 0; slot < 2; ++slot) {
    Output& output = outputs_[slot];
    if (output.file != nullptr) std::fclose(output.file);
    const SignalsBlocked blocked;
    if (output.temporary && gTemporaryInUse[slot]) {
      unlink(gTemporaryPaths[slot]);
      gTemporaryInUse[slot] = 0;
    }
  }
  const SignalsBlocked blocked;
  gNewFolderInUse = 0;
}

std::optional<std::string> OutputFiles::create() {
  // Installed before the first temporary file exists, so there is none that a handled signal could
  // leave behind.
  if (!handlers_) handlers_ = std::make_unique<SignalHandlers>();
  if (!newFolder_.empty() && newFolder_.size() < kMostTemporaryPathBytes) {
    const SignalsBlocked blocked;
    std::memcpy(gNewFolder, newFolder_.c_str(), newFolder_.size() + 1);
    gNewFolderInUse = 1;
  }
  for (int slot = 0; slot < 2; ++slot)
    if (!outputs_[slot].target.empty())
      if (auto problem = open(slot)) return problem;
  // setvbuf must come before the first write to the stream, so the larger buffer is set here.
  if (outputs_[0].file != nullptr) std::setvbuf(outputs_[0].file, nullptr, _IOFBF, kOutputBufferBytes);
  return std::nullopt;
}

// Opens the output of one slot: a device or pipe directly, an existing regular file or a new name
// through a temporary file, and a directory not at all. A failure after mkstemp needs no removal
// here, because the slot is already marked as in use and the destructor removes the file.
std::optional<std::string> OutputFiles::open(int slot) {
  Output& output = outputs_[slot];
  const std::string& target = output.target;
  mode_t mode = 0;
  struct stat status {};
  if (stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return uncreatableFileMessage(output.shown, EISDIR);
    if (!S_ISREG(status.st_mode)) {  // a device or a pipe is written as it is
      output.file = std::fopen(target.c_str(), "w");
      if (output.file == nullptr) return uncreatableFileMessage(output.shown, errno);
      return std::nullopt;
    }
    // The rename has to replace the file a link points to and not the link itself. realpath
    // allocates its result with malloc, hence the free.
    char* resolved = realpath(target.c_str(), nullptr);
    if (resolved == nullptr) return uncreatableFileMessage(output.shown, errno);
    output.finalPath = resolved;
    std::free(resolved);
    mode = status.st_mode & 07777;
  } else if (errno == ENOENT) {
    output.finalPath = target;
    mode = newFileMode();
  } else {
    return uncreatableFileMessage(output.shown, errno);
  }

  // Without a slash rfind gives npos, and adding 1 wraps it to 0. For out/hourly.csv the name
  // starts at 4, and the temporary file is out/.hourly.csv. followed by six characters that
  // mkstemp picks; staying in the same folder lets rename replace the target in one step.
  const std::size_t nameStart = output.finalPath.rfind('/') + 1;  // 0 without a directory
  const std::string temporary = output.finalPath.substr(0, nameStart) + "." +
                                output.finalPath.substr(nameStart, kMostNameBytesKept) + ".XXXXXX";
  if (temporary.size() >= kMostTemporaryPathBytes) return uncreatableFileMessage(output.shown, ENAMETOOLONG);
  int descriptor = -1;
  int error = 0;
  {
    // A signal between mkstemp and setting the flag would leave a file the handler does not know
    // of. errno is saved inside the block, as restoring the mask may change it.
    const SignalsBlocked blocked;
    std::memcpy(gTemporaryPaths[slot], temporary.c_str(), temporary.size() + 1);
    descriptor = mkstemp(gTemporaryPaths[slot]);
    error = errno;
    if (descriptor != -1) gTemporaryInUse[slot] = 1;
  }
  if (descriptor == -1) return uncreatableFileMessage(output.shown, error);
  output.temporary = true;
  // mkstemp creates the file with mode 0600.
  fchmod(descriptor, mode);  // as the output has, or would have had when created
  output.file = fdopen(descriptor, "w");
  if (output.file == nullptr) {
    error = errno;
    close(descriptor);
    return uncreatableFileMessage(output.shown, error);
  }
  return std::nullopt;
}

std::optional<std::string> OutputFiles::finish() {
  bool written[2] = {};
  for (int slot = 0; slot < 2; ++slot) {
    std::FILE* const closing = std::exchange(outputs_[slot].file, nullptr);
    if (closing == nullptr) {  // an output not asked for
      written[slot] = true;
      continue;
    }
    const bool noError = std::ferror(closing) == 0;
    written[slot] = std::fclose(closing) == 0 && noError;
  }
  for (int slot = 0; slot < 2; ++slot)
    if (!written[slot]) return shownPath(outputs_[slot].shown) + " could not be written completely.";
  // Both files go in under a lock of the folders that hold them, taken in one order: of two runs with
  // the same outputs, each puts both of its own in place, never one beside the other's.
  std::vector<std::string> folders;
  // (A run folder's new folder is its run's alone, and held locked by it.)
  for (const Output& output : outputs_)
    if (output.temporary && newFolder_.empty())
      folders.push_back(std::filesystem::path(output.finalPath).parent_path().string());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  std::vector<int> locks;
  for (const std::string& folder : folders) {
    const int lock = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock != -1 && flock(lock, LOCK_EX) == 0)
      locks.push_back(lock);
    else if (lock != -1)
      close(lock);
  }
  struct Unlock {
    std::vector<int>& locks;
    ~Unlock() {
      for (const int lock : locks) close(lock);
    }
  } unlock{locks};
  for (int slot = 0; slot < 2; ++slot) {
    Output& output = outputs_[slot];
    if (!output.temporary) continue;
    const SignalsBlocked blocked;
    if (std::rename(gTemporaryPaths[slot], output.finalPath.c_str()) != 0) {
      const int error = errno;
      return shownPath(output.shown) + " could not be put in place: " + std::strerror(error) + ".";
    }
    gTemporaryInUse[slot] = 0;
  }
  return std::nullopt;
}

std::optional<std::string> writeOutputFile(const std::string& path, std::string_view text) {
  OutputFiles files(OutputTargets{{}, path});  // written as the one file of a day without time series
  if (auto problem = files.create()) return problem;
  // The result is not looked at, because a failed write sets the stream's error flag, which
  // finish() checks.
  std::fwrite(text.data(), 1, text.size(), files.hourly());
  return files.finish();
}

}  // namespace h2station
