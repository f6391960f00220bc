#include "io/run_folder.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text_input.h"
#include "io/output_files.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNewFolderMark = ".run-";  // .<folder>.run-XXXXXX beside the folder
constexpr std::size_t kUniqueLength = 6;              // the XXXXXX of mkstemp and mkdtemp

// What a run puts into its folder: its outputs, and the folder of files derived from them.
struct RunFiles {
  std::span<const char* const> names;
  std::string_view derivedFolder;  // none when empty
};

bool isUniqueSuffix(std::string_view text) {
  return text.size() == kUniqueLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// A name that a run puts into its folder: an output, or the temporary file of one (".hourly.csv.Ab12Cd"),
// which only a run killed while writing leaves.
bool isRunFileName(std::string_view name, const RunFiles& files) {
  for (std::string_view output : files.names) {
    if (name == output) return true;
    if (name.size() == output.size() + 2 + kUniqueLength && name.front() == '.' &&
        name.substr(1, output.size()) == output && name[output.size() + 1] == '.' &&
        isUniqueSuffix(name.substr(output.size() + 2)))
      return true;
  }
  return false;
}

// The entries of `folder`; nothing when it cannot be listed to its end.
std::optional<std::vector<fs::directory_entry>> entriesOf(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; it != end && !error; it.increment(error))
    entries.push_back(*it);
  if (error) return std::nullopt;
  return entries;
}

bool isPlainFile(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error) && !entry.is_symlink(error);
}

// The folder of derived files: a folder (not a link to one) of regular files only.
bool isDerivedFolder(const fs::directory_entry& entry, const RunFiles& files) {
  std::error_code error;
  if (files.derivedFolder.empty() || entry.path().filename() != files.derivedFolder ||
      !entry.is_directory(error) || entry.is_symlink(error))
    return false;
  const auto entries = entriesOf(entry.path());
  return entries && std::all_of(entries->begin(), entries->end(), isPlainFile);
}

// A regular file of a run's name (not a link to one), or the folder of derived files.
bool isRunFile(const fs::directory_entry& entry, const RunFiles& files) {
  return (isRunFileName(entry.path().filename().string(), files) && isPlainFile(entry)) ||
         isDerivedFolder(entry, files);
}

// The first entry of `folder` that is not a file of a run; empty when there is none. A folder that
// cannot be listed is taken for one that holds other files.
std::string foreignEntry(const fs::path& folder, const RunFiles& files) {
  const auto entries = entriesOf(folder);
  if (!entries) return "files that cannot be listed";
  for (const fs::directory_entry& entry : *entries)
    if (!isRunFile(entry, files)) return entry.path().filename().string();
  return {};
}

// Removes the files of a run from `folder` (the folder of derived files with its files), then the
// folder if nothing else is in it. A file that is one of `inputs` stays.
void removeRunFiles(const fs::path& folder, const RunFiles& files,
                    const std::vector<std::string>& inputs = {}) {
  const auto isInput = [&](const fs::path& path) {
    return std::any_of(inputs.begin(), inputs.end(), [&](const std::string& file) {
      return !file.empty() && nameOneFile(path.string(), file);
    });
  };
  for (const fs::directory_entry& entry : entriesOf(folder).value_or(std::vector<fs::directory_entry>{})) {
    std::error_code ignored;
    if (isDerivedFolder(entry, files)) {
      for (const fs::directory_entry& derived :
           entriesOf(entry.path()).value_or(std::vector<fs::directory_entry>{}))
        if (isPlainFile(derived) && !isInput(derived.path())) fs::remove(derived.path(), ignored);
      rmdir(entry.path().c_str());
    } else if (isRunFile(entry, files) && !isInput(entry.path())) {
      fs::remove(entry.path(), ignored);
    }
  }
  rmdir(folder.c_str());
}

// A descriptor of a folder, locked while it lives.
class FolderLock {
 public:
  FolderLock(const fs::path& folder, bool wait)
      : descriptor_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    if (descriptor_ != -1 && flock(descriptor_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
      error_ = errno;
      close(descriptor_);
      descriptor_ = -1;
    } else if (descriptor_ == -1) {
      error_ = errno;
    }
  }
  ~FolderLock() {
    if (descriptor_ != -1) close(descriptor_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return descriptor_ != -1; }
  int error() const { return error_; }
  // Hands the descriptor, and with it the lock, to the caller.
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
  int error_ = 0;
};

// Removes the folders beside `folder` that runs into it left when they were killed: the new folders
// of runs, and earlier folders being removed. A live run holds its new folder locked.
void removeLeftovers(const fs::path& parent, const std::string& name, const RunFiles& files,
                     const std::vector<std::string>& inputs) {
  const std::string prefix = "." + name + std::string(kNewFolderMark);
  for (const fs::directory_entry& entry : entriesOf(parent).value_or(std::vector<fs::directory_entry>{})) {
    const std::string entryName = entry.path().filename().string();
    std::error_code ignored;
    if (!entryName.starts_with(prefix) ||
        !isUniqueSuffix(std::string_view(entryName).substr(prefix.size())) || entry.is_symlink(ignored) ||
        !entry.is_directory(ignored))
      continue;
    const FolderLock lock(entry.path(), false);
    if (lock.held()) removeRunFiles(entry.path(), files, inputs);
  }
}

std::string systemMessage(int error) {
  return std::strerror(error);
}

mode_t newFolderMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0777 & ~mask;
}

// Why the output folder `given` (`resolved`, its links resolved) may not be replaced, in one line;
// nothing when it may.
std::optional<std::string> refusalOf(const fs::path& given, const fs::path& resolved, bool exists,
                                     const std::vector<std::string>& inputs, const RunFiles& files) {
  for (const char* name : files.names) {
    const std::string output = (resolved / name).string();
    for (const std::string& input : inputs)
      if (!input.empty() && nameOneFile(output, input))
        return shownPath((given / name).string()) + " would replace " + shownPath(input) +
               ", an input of the run; name another output folder with --out.";
  }
  const std::string kept = "; the output folder is replaced whole, so name a folder of its own with --out.";
  std::error_code error;
  if (resolved == fs::current_path(error))
    return shownPath(given.string()) + " is the working directory" + kept;
  const std::string foreign = exists ? foreignEntry(resolved, files) : std::string();
  if (!foreign.empty())
    return shownPath(given.string()) + " holds " + shownPath(foreign) + ", which is not an output of a run" +
           kept;
  return std::nullopt;
}

}  // namespace

RunFolder::~RunFolder() {
  if (!newFolder_.empty() && !replaced_) removeRunFiles(newFolder_, RunFiles{names_, derivedFolder_});
  if (newFolderLock_ != -1) close(newFolderLock_);
}

std::optional<std::string> RunFolder::prepare(const std::string& directory,
                                              const std::vector<std::string>& inputs) {
  shown_ = shownPath(directory);
  const auto cannotCreate = [this](const std::string& why) {
    return "cannot create the output folder " + shown_ + ": " + why;
  };
  // The folder with its links resolved; one that is missing is created by the rename that puts the new
  // one in place, so it is resolved as far as its path exists.
  std::error_code error;
  const fs::path given(directory);
  fs::path resolved;
  mode_t mode = newFolderMode();
  struct stat status {};
  const bool exists = stat(directory.c_str(), &status) == 0;
  if (exists) {
    if (!S_ISDIR(status.st_mode)) return cannotCreate("a file of that name is in the way");
    resolved = fs::canonical(given, error);
    mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    return cannotCreate(systemMessage(errno));
  } else {
    resolved = fs::weakly_canonical(fs::absolute(given, error), error).lexically_normal();
    if (resolved.filename().empty()) resolved = resolved.parent_path();  // "out/" names "out"
  }
  if (error) return cannotCreate(error.message());
  if (auto refusal = refusalOf(given, resolved, exists, inputs, RunFiles{names_, derivedFolder_}))
    return refusal;

  folder_ = resolved.string();
  parent_ = resolved.parent_path().string();
  const auto cannotCreateBeside = [this](int error) {
    return "cannot create the new output folder beside " + shown_ + ": " + systemMessage(error);
  };
  fs::create_directories(parent_, error);
  if (error) return cannotCreate(error.message());
  FolderLock parentLock(parent_, true);
  if (!parentLock.held()) return cannotCreateBeside(parentLock.error());
  removeLeftovers(parent_, resolved.filename().string(), RunFiles{names_, derivedFolder_}, inputs);
  std::string unique = parent_ + "/." + resolved.filename().string() + std::string(kNewFolderMark) + "XXXXXX";
  if (mkdtemp(unique.data()) == nullptr) return cannotCreateBeside(errno);
  newFolder_ = unique;
  FolderLock newLock(newFolder_, false);
  if (!newLock.held()) return cannotCreateBeside(newLock.error());
  newFolderLock_ = newLock.release();
  chmod(newFolder_.c_str(), mode);  // as the output folder has, or would have had when created
  return std::nullopt;
}

std::optional<std::string> RunFolder::replace() {
  const auto cannotReplace = [this](const std::string& why) {
    return "the output folder " + shown_ + " could not be replaced: " + why;
  };
  const FolderLock parentLock(parent_, true);
  if (!parentLock.held())
    return cannotReplace("its parent cannot be locked: " + systemMessage(parentLock.error()));
  struct stat status {};
  if (lstat(folder_.c_str(), &status) != 0) {
    if (std::rename(newFolder_.c_str(), folder_.c_str()) != 0) return cannotReplace(systemMessage(errno));
    replaced_ = true;
    return std::nullopt;
  }
  // Something may have come into its place while the day ran; it is not removed.
  if (!S_ISDIR(status.st_mode)) return cannotReplace("it is no longer a folder");
  const std::string foreign = foreignEntry(folder_, RunFiles{names_, derivedFolder_});
  if (!foreign.empty())
    return cannotReplace("it now holds " + shownPath(foreign) + ", which is not an output of a run");
  std::string earlier = newFolder_;  // after the exchange, the earlier folder is there
  if (renameat2(AT_FDCWD, newFolder_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return cannotReplace(systemMessage(errno));
    // A file system that cannot exchange: the earlier folder is moved aside first.
    earlier = parent_ + "/." + fs::path(folder_).filename().string() + std::string(kNewFolderMark) + "XXXXXX";
    if (mkdtemp(earlier.data()) == nullptr || std::rename(folder_.c_str(), earlier.c_str()) != 0)
      return cannotReplace(systemMessage(errno));
    if (std::rename(newFolder_.c_str(), folder_.c_str()) != 0) {
      const int renameError = errno;
      std::rename(earlier.c_str(), folder_.c_str());
      return cannotReplace(systemMessage(renameError));
    }
  }
  replaced_ = true;
  removeRunFiles(earlier, RunFiles{names_, derivedFolder_});
  return std::nullopt;
}

}  // namespace h2station
