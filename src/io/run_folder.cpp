#include "io/run_folder.h"

#include <dirent.h>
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

// The names in the folder open at `folder`, a descriptor; nothing when it cannot be listed to its end.
std::optional<std::vector<std::string>> namesAt(int folder) {
  const int listing = dup(folder);
  if (listing == -1) return std::nullopt;
  DIR* const directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    return std::nullopt;
  }
  rewinddir(directory);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const bool complete = errno == 0;
  closedir(directory);
  if (!complete) return std::nullopt;
  return names;
}

bool isPlainFileAt(int folder, const std::string& name, struct stat& status) {
  return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// A regular file of a run's name (not a link to one) in the folder open at `folder`.
bool isRunFileAt(int folder, const std::string& name, const RunFiles& files, struct stat& status) {
  return isRunFileName(name, files) && isPlainFileAt(folder, name, status);
}

// The folder of derived files in the folder open at `folder`, opened (never through a link) when it is
// a folder of regular files only; -1 otherwise. The caller closes it.
int openDerivedFolderAt(int folder, const std::string& name, const RunFiles& files) {
  if (files.derivedFolder.empty() || name != files.derivedFolder) return -1;
  const int derived = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (derived == -1) return -1;
  const auto entries = namesAt(derived);
  struct stat status {};
  if (entries && std::all_of(entries->begin(), entries->end(),
                             [&](const std::string& entry) { return isPlainFileAt(derived, entry, status); }))
    return derived;
  close(derived);
  return -1;
}

// The first entry of the folder open at `folder` that is not a file of a run; empty when there is none.
// A folder that cannot be listed is taken for one that holds other files.
std::string foreignEntryAt(int folder, const RunFiles& files) {
  const auto entries = namesAt(folder);
  if (!entries) return "files that cannot be listed";
  struct stat status {};
  for (const std::string& name : *entries) {
    if (isRunFileAt(folder, name, files, status)) continue;
    const int derived = openDerivedFolderAt(folder, name, files);
    if (derived == -1) return name;
    close(derived);
  }
  return {};
}

// The first entry of `folder` that is not a file of a run (see foreignEntryAt).
std::string foreignEntry(const fs::path& folder, const RunFiles& files) {
  const int opened = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened == -1) return "files that cannot be listed";
  std::string foreign = foreignEntryAt(opened, files);
  close(opened);
  return foreign;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the files of a run (the folder of derived files with its files) from the folder open at
// `folder`, named `name` in the folder open at `parent`, then that folder if nothing else is in it.
// Every name is taken relative to the descriptors and no link is followed, so a folder swapped for a
// link meanwhile changes nothing outside it. A file that is one of `inputs` stays.
void removeRunFilesAt(int parent, const std::string& name, int folder, const RunFiles& files,
                      const std::vector<std::string>& inputs = {}) {
  std::vector<struct stat> inputFiles;
  for (const std::string& input : inputs) {
    struct stat status {};
    if (!input.empty() && stat(input.c_str(), &status) == 0) inputFiles.push_back(status);
  }
  const auto isInput = [&](const struct stat& status) {
    return std::any_of(inputFiles.begin(), inputFiles.end(),
                       [&](const struct stat& file) { return sameFile(file, status); });
  };
  for (const std::string& entry : namesAt(folder).value_or(std::vector<std::string>{})) {
    struct stat status {};
    if (isRunFileAt(folder, entry, files, status)) {
      if (!isInput(status)) unlinkat(folder, entry.c_str(), 0);
      continue;
    }
    const int derived = openDerivedFolderAt(folder, entry, files);
    if (derived == -1) continue;
    for (const std::string& file : namesAt(derived).value_or(std::vector<std::string>{}))
      if (isPlainFileAt(derived, file, status) && !isInput(status)) unlinkat(derived, file.c_str(), 0);
    close(derived);
    unlinkat(folder, entry.c_str(), AT_REMOVEDIR);
  }
  struct stat inParent {
  }, opened{};
  if (fstatat(parent, name.c_str(), &inParent, AT_SYMLINK_NOFOLLOW) == 0 && fstat(folder, &opened) == 0 &&
      sameFile(inParent, opened))
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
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
  int descriptor() const { return descriptor_; }
  int error() const { return error_; }
  // Hands the descriptor, and with it the lock, to the caller.
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
  int error_ = 0;
};

// Removes the folders beside `folder` that runs into it left when they were killed: the new folders
// of runs, and earlier folders being removed. A live run holds its new folder locked.
void removeLeftovers(const fs::path& parent, int parentFolder, const std::string& name, const RunFiles& files,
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
    if (lock.held()) removeRunFilesAt(parentFolder, entryName, lock.descriptor(), files, inputs);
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
  // A mount point cannot be renamed: found now, before the day, not when it is to be replaced.
  struct stat folder {
  }, parent{};
  if (exists && stat(resolved.c_str(), &folder) == 0 && stat(resolved.parent_path().c_str(), &parent) == 0 &&
      folder.st_dev != parent.st_dev)
    return shownPath(given.string()) + " is a mount point, which cannot be replaced" + kept;
  const std::string foreign = exists ? foreignEntry(resolved, files) : std::string();
  if (!foreign.empty())
    return shownPath(given.string()) + " holds " + shownPath(foreign) + ", which is not an output of a run" +
           kept;
  return std::nullopt;
}

}  // namespace

RunFolder::~RunFolder() {
  if (newFolderLock_ != -1 && !replaced_) {
    const int parent = open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent != -1) {
      removeRunFilesAt(parent, fs::path(newFolder_).filename().string(), newFolderLock_,
                       RunFiles{names_, derivedFolder_});
      close(parent);
    }
  }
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
  removeLeftovers(parent_, parentLock.descriptor(), resolved.filename().string(),
                  RunFiles{names_, derivedFolder_}, inputs);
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
  // Every name below is taken relative to the parent's descriptor, held open and locked, and no link
  // is followed: a folder swapped for a link between the check and the exchange is never entered.
  const FolderLock parentLock(parent_, true);
  if (!parentLock.held())
    return cannotReplace("its parent cannot be locked: " + systemMessage(parentLock.error()));
  const int parent = parentLock.descriptor();
  const std::string name = fs::path(folder_).filename().string();
  const std::string newName = fs::path(newFolder_).filename().string();
  struct stat status {};
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (renameat(parent, newName.c_str(), parent, name.c_str()) != 0)
      return cannotReplace(systemMessage(errno));
    replaced_ = true;
    return std::nullopt;
  }
  // Something may have come into its place while the day ran; it is not removed.
  const int current = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!S_ISDIR(status.st_mode) || current == -1) {
    if (current != -1) close(current);
    return cannotReplace("it is no longer a folder");
  }
  struct stat opened {};
  const std::string foreign = fstat(current, &opened) == 0 && sameFile(opened, status)
                                  ? foreignEntryAt(current, RunFiles{names_, derivedFolder_})
                                  : std::string("another folder");
  if (!foreign.empty()) {
    close(current);
    return cannotReplace("it now holds " + shownPath(foreign) + ", which is not an output of a run");
  }
  std::string earlier = newName;  // after the exchange, what was in the folder's place is there
  if (renameat2(parent, newName.c_str(), parent, name.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) {
      const int error = errno;
      close(current);
      return cannotReplace(systemMessage(error));
    }
    // A file system that cannot exchange: the earlier folder is moved aside first.
    std::string aside = parent_ + "/." + name + std::string(kNewFolderMark) + "XXXXXX";
    if (mkdtemp(aside.data()) == nullptr) {
      const int error = errno;
      close(current);
      return cannotReplace(systemMessage(error));
    }
    earlier = fs::path(aside).filename().string();
    if (renameat(parent, name.c_str(), parent, earlier.c_str()) != 0) {
      const int error = errno;
      unlinkat(parent, earlier.c_str(), AT_REMOVEDIR);
      close(current);
      return cannotReplace(systemMessage(error));
    }
    if (renameat(parent, newName.c_str(), parent, name.c_str()) != 0) {
      const int error = errno;
      renameat(parent, earlier.c_str(), parent, name.c_str());
      close(current);
      return cannotReplace(systemMessage(error));
    }
  }
  replaced_ = true;
  // The earlier folder's files go, through the descriptor of the folder that was checked. Whatever
  // else took its place meanwhile stays as it is; a link there is removed, never followed.
  struct stat moved {};
  if (fstatat(parent, earlier.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0) {
    if (sameFile(moved, status))
      removeRunFilesAt(parent, earlier, current, RunFiles{names_, derivedFolder_});
    else if (S_ISLNK(moved.st_mode))
      unlinkat(parent, earlier.c_str(), 0);
  }
  close(current);
  return std::nullopt;
}

}  // namespace h2station
