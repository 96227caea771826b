// The Linux side of the operating system seam: each Windows call of the
// wizard mapped onto POSIX, keeping the rules that still make sense.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/text_path.h"
#include "platform/command_line.h"
#include "platform/os.h"

extern char** environ;

namespace fs = std::filesystem;

// Returns nullopt only when the variable is unset; a variable set to an empty value gives an empty
// string, which nonEmptyEnv below treats the same as unset.
std::optional<std::string> envValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

char pathSeparator() { return '/'; }

std::optional<fs::path> pathFromUtf8(std::string_view text) { return fs::path(std::string(text)); }

std::string pathToUtf8(const fs::path& path) { return path.native(); }

namespace {

// Unset and set-but-empty both become an empty string, so an empty HOME, TMPDIR or XDG_DATA_HOME
// leads the callers to their fallbacks.
std::string nonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// stat follows links, so a link to an executable regular file counts, while a folder with its
// execute bit set does not.
bool isExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Looks first in the running program's folder, then in each PATH element in order, and returns the
// first candidate that is an executable regular file, or an empty string. Example: PATH
// "/usr/bin::/bin" gives the folders /usr/bin, ".", /bin.
std::string findInSearchOrder(const std::string& name) {
  std::vector<std::string> folders;
  const std::string exe = executableFileName();
  if (!exe.empty()) folders.push_back(fs::path(exe).parent_path().native());
  const std::string path = nonEmptyEnv("PATH");
  std::size_t start = 0;
  // The test uses <= so that a PATH ending in ':' still yields its trailing empty element, and an
  // empty or unset PATH yields ".". The break below ends the loop after the last element.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty PATH element means the current folder, as the shell has it.
    folders.push_back(end > start ? path.substr(start, end - start) : std::string("."));
    start = end + 1;
    if (end == path.size()) break;
  }
  for (const std::string& folder : folders) {
    std::string candidate = folder;
    // A slash is added only when one is missing, so the root folder joins as "/name" rather than
    // "//name".
    if (candidate.empty() || candidate.back() != '/') candidate += '/';
    candidate += name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace

std::string homeFallback() {
  const std::string home = nonEmptyEnv("HOME");
  return home.empty() ? std::string("/") : home;
}

// XDG_DATA_HOME wins when it is set and non-empty. Otherwise ".local/share" goes under home:
// "/home/u" gives "/home/u/.local/share" and "/" gives "/.local/share".
std::string prefixBaseFallback(const std::string& home) {
  const std::string xdg = nonEmptyEnv("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg;
  std::string base = home;
  if (base.empty() || base.back() != '/') base += '/';
  return base + ".local/share";
}

// Callers skip the Windows-only lookups: there are no fixed locations, every known folder is an
// empty path, and the list of game records is empty.
bool hasFixedWindowsLocations() { return false; }

std::string knownFolder(KnownFolder) { return {}; }

std::vector<GogGameRecord> gogGameRecords() { return {}; }

// /proc/self/exe links to the running program. When it cannot be read the result is empty, and
// findInSearchOrder then skips the program's folder.
std::string executableFileName() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.native();
}

std::string tempDirectory() {
  const std::string tmp = nonEmptyEnv("TMPDIR");
  return tmp.empty() ? std::string("/tmp") : tmp;
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

// f_bavail counts the blocks free to an unprivileged user and f_frsize is their size, so 1000
// blocks of 4096 bytes give 4096000. A path that cannot be examined gives nullopt.
std::optional<std::uint64_t> freeDiskBytes(const std::string& path) {
  struct statvfs st{};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

std::vector<std::string> logicalDrives() { return {"/"}; }

// An empty name finds nothing. A name such as "game.exe" that is not found as written is tried
// once more without its last four characters, as "game". The size check keeps a bare ".exe" from
// becoming an empty name.
std::string searchProgram(const std::string& name) {
  if (name.empty()) return {};
  std::string found = findInSearchOrder(name);
  if (found.empty() && endsWithNoCase(name, ".exe") && name.size() > 4) {
    found = findInSearchOrder(name.substr(0, name.size() - 4));
  }
  return found;
}

// An existing value is overwritten; nullopt removes the variable.
void setEnvValue(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

bool narrowTextIsUtf8() { return true; }

// On POSIX both categories carry errno numbers. ENOSPC and EDQUOT (a quota reached) both count as
// a full disk.
bool isDiskFullError(const std::error_code& error) {
  const bool errnoValue = error.category() == std::generic_category() || error.category() == std::system_category();
  return errnoValue && (error.value() == ENOSPC || error.value() == EDQUOT);
}

namespace {

// Same split for a raw errno: a full disk or quota gives DiskFull, anything else Failed.
FileResult failedWith(int error) {
  return error == ENOSPC || error == EDQUOT ? FileResult::DiskFull : FileResult::Failed;
}

// Moves all of in to out inside the kernel: copy_file_range, then sendfile
// where the filesystems cannot do the first, then plain reads and writes.
// Returns 0, or the errno of the failure.
int copyDescriptor(int in, int out, off_t size) {
  off_t done = 0;
  bool rangeWorks = true, sendfileWorks = true;
  while (done < size) {
    // Each call asks for at most 1 GiB, so a very large file moves in several calls.
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - done, off_t{1} << 30));
    ssize_t n = -1;
    if (rangeWorks) {
      // Null offsets make each call use and advance the descriptors' own positions, so every call
      // continues where the last one ended.
      n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      // A fallback happens only before any byte was copied, when these errors mean the method
      // cannot serve this pair of files. After that the same errors are returned as real failures
      // below.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) && done == 0) {
        rangeWorks = false;
        continue;
      }
    } else if (sendfileWorks) {
      n = ::sendfile(out, in, nullptr, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS) && done == 0) {
        sendfileWorks = false;
        continue;
      }
    } else {
      // As a last resort, up to 64 KiB is read and then written out fully, retrying interrupted
      // writes. A write of zero bytes becomes EIO.
      char buffer[64 * 1024];
      n = ::read(in, buffer, std::min(want, sizeof buffer));
      for (ssize_t written = 0; n > 0 && written < n;) {
        const ssize_t w = ::write(out, buffer + written, static_cast<std::size_t>(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w < 0 ? errno : EIO;
        written += w;
      }
    }
    // EINTR from any of the three methods repeats the step without counting any bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // the file got shorter while it was copied
    done += n;
  }
  return 0;
}

// Reads all of in, hashing it, and writes it to out; 0 or the errno of the
// failure.
int copyHashingOrThrow(int in, int out, FileSum& sum) {
  // The allocation may throw std::bad_alloc, which copyHashing turns into ENOMEM.
  std::vector<char> buffer(1 << 20);
  Sha1 sha1;
  // size counts the bytes actually read and hashed rather than st_size. sha1 is set only when the
  // whole copy succeeds.
  sum.size = 0;
  while (true) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    sha1.update(buffer.data(), static_cast<std::size_t>(n));
    sum.size += static_cast<std::uint64_t>(n);
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = ::write(out, buffer.data() + written, static_cast<std::size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      written += w;
    }
  }
  sum.sha1 = sha1.hexDigest();
  return 0;
}

int copyHashing(int in, int out, FileSum& sum) noexcept {
  try {
    return copyHashingOrThrow(in, out, sum);
  } catch (...) {  // no memory: the caller closes what it opened
    return ENOMEM;
  }
}

}  // namespace

// Only ETXTBSY counts as held, from either of the two categories accepted by isDiskFullError.
bool isFileHeldError(const std::error_code& error) {
  const bool errnoValue = error.category() == std::generic_category() || error.category() == std::system_category();
  return errnoValue && error.value() == ETXTBSY;  // a running program's own file
}

// Stages a fresh file beside the target through NewFile and copies into it, hashed when sum is
// given, then sets its mode. Without staged, commit renames it over the target; with staged,
// finish hands the names to the caller for moveStagedFile. why receives the error and whether the
// source was at fault.
FileResult copyFileReplacing(const fs::path& from, const fs::path& to, FileFailure* why, StagedFile* staged,
                             FileSum* sum) {
  // Records the errno as a generic error with its side, source or target, and maps it to DiskFull
  // or Failed.
  const auto failed = [why](int error, bool readingSource) {
    if (why) {
      why->error.assign(error, std::generic_category());
      why->readingSource = readingSource;
    }
    return failedWith(error);
  };
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed(errno, true);
  struct stat source {};
  if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
    // A folder source reports EISDIR; any other case reports errno, or EINVAL when errno is zero.
    const int error = S_ISDIR(source.st_mode) ? EISDIR : errno ? errno : EINVAL;
    ::close(in);
    return failed(error, true);
  }
  // The copy goes into a fresh file beside the target, which takes the
  // target's name only once it is whole: a setup ended at any moment (a
  // power cut, the task manager) leaves the target as it was, never cut
  // short. A target that is the source itself (an install into the package
  // folder) is left alone.
  NewFile fresh;
  if (!fresh.open(to)) {
    ::close(in);
    // fresh has already recorded the error and result; the source is not at fault.
    if (why) *why = {fresh.error, false};
    return fresh.result;
  }
  struct stat target {};
  // keepMode means an old regular file stands at the target. An equal device and inode means it is
  // the source itself, reached by another path or a link.
  if (fresh.keepMode && ::stat(fresh.target.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
      target.st_ino == source.st_ino) {
    ::close(in);
    return failed(EINVAL, false);  // one file: it holds its bytes already
  }
  // A new file gets the source's mode; an old one keeps its own, but a
  // read-only copy of ours (the source was read-only) the source's again.
  const mode_t mode = fresh.keepMode && (fresh.keptMode & S_IWUSR) ? fresh.keptMode : source.st_mode & 07777;
  const int out = static_cast<int>(fresh.handle);
  // The plain copy stops at st_size as it was before copying; the hashed copy reads to the end of
  // the file.
  int error = sum ? copyHashing(in, out, *sum) : copyDescriptor(in, out, source.st_size);
  ::close(in);
  // EPERM from fchmod does not fail the copy; the file keeps the mode it already has.
  if (error == 0 && ::fchmod(out, mode) != 0 && errno != EPERM) error = errno;
  if (error != 0) {
    fresh.discard();
    return failed(error, false);
  }
  if ((staged ? fresh.finish(*staged) : fresh.commit()) != FileResult::Done) {
    if (why) *why = {fresh.error, false};
    return fresh.result;
  }
  // copiedBytes is the size fstat reported before the copy.
  if (why) why->copiedBytes = static_cast<std::uint64_t>(source.st_size);
  return FileResult::Done;
}

// statvfs measures the volume of any path inside it, so the game folder serves directly and the
// first argument is not needed.
fs::path freeSpaceProbe(const fs::path&, const fs::path& gameDir) { return gameDir; }

std::string genericUtf8(const fs::path& path) { return path.native(); }

// rename replaces an existing target in one step within one filesystem. Across filesystems it
// fails with EXDEV, giving false.
bool replaceFile(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool moveStagedFile(const fs::path& from, const fs::path& to, std::error_code& error) {
  error.clear();
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error.assign(errno, std::generic_category());
  return false;
}

bool flushToDisk(const fs::path& folder, const std::vector<fs::path>&) {
  // One syncfs writes out every file of the volume: far quicker than one
  // fsync per file, which waits for the disk each time.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

// There is no check for another program holding a file here: the answer is always false, and the
// error is left untouched.
bool heldOpen(const fs::path&, std::error_code&) { return false; }

// SIGKILL ends the process at once, without handlers or atexit work. _Exit with 137, the status a
// shell reports after SIGKILL, runs only if the signal did not end it.
void endProcessAbruptly() {
  ::raise(SIGKILL);
  std::_Exit(137);
}

// renameat2 fails, giving false, when to exists, when the two paths are on different filesystems,
// or when the filesystem lacks RENAME_NOREPLACE.
bool moveFolder(const fs::path& from, const fs::path& to) {
  // Never over anything, not even an empty folder.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Lists every entry except "." and "..". The flags come from d_type, with lstat or stat called
// only where d_type cannot settle them.
bool listFolder(const fs::path& folder, std::vector<FolderEntry>& entries, std::error_code& error) {
  entries.clear();
  error.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    error.assign(errno, std::generic_category());
    return false;
  }
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{dir};
  // One string holds the folder plus '/', and each entry's name is placed after base. This avoids
  // building a new string for every entry.
  std::string full = folder.native();
  if (full.empty() || full.back() != '/') full += '/';
  const std::size_t base = full.size();
  while (true) {
    // readdir returns null both at the end and on an error, so errno is cleared first and only a
    // nonzero value marks an error.
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) {
      if (errno == 0) return true;
      error.assign(errno, std::generic_category());
      return false;
    }
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    FolderEntry e;
    e.name = name;
    e.utf8 = e.name;
    unsigned char type = d->d_type;
    struct stat st {};
    if (type == DT_UNKNOWN || type == DT_LNK) {
      full.resize(base);
      full += name;
      if (type == DT_UNKNOWN) {
        if (::lstat(full.c_str(), &st) != 0) continue;  // gone since it was listed
        // A socket, pipe or device stays DT_UNKNOWN, leaving all three flags false.
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_LNK) {
        e.isLink = true;
        // stat follows the link: a dangling link or a link to a folder gives isFile false, and
        // isFolder stays false for every link.
        e.isFile = ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }
    }
    e.isFolder = type == DT_DIR;
    if (type == DT_REG) e.isFile = true;
    entries.push_back(std::move(e));
  }
}

// The path is made absolute and normalized without resolving links, then walked upward while the
// parent has the same st_dev. Example: /mnt/data/games on a volume mounted at /mnt/data gives
// /mnt/data. A missing path gives an empty string.
std::string volumeName(const fs::path& existing) {
  std::error_code ec;
  fs::path at = fs::absolute(existing, ec).lexically_normal();
  struct stat here {};
  if (ec || ::stat(at.c_str(), &here) != 0) return {};
  // Up to the last folder on the same device: the mount point.
  while (at.has_relative_path()) {
    const fs::path up = at.parent_path();
    struct stat above {};
    if (up == at || ::stat(up.c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
    at = up;
  }
  // "/a/b/" has an empty filename, so its trailing slash is dropped, while "/" itself is kept.
  if (!at.has_filename() && at.has_relative_path()) at = at.parent_path();
  return at.native();
}

// Both paths must exist; if either stat fails the answer is false.
bool sameVolume(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool NewFile::open(const fs::path& wanted) {
  if (!settleTarget(wanted)) return false;
  struct stat old {};
  // keepMode is set only when a regular file already stands at the target; keptMode then holds its
  // permission bits.
  keepMode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  keptMode = keepMode ? static_cast<std::uint32_t>(old.st_mode & 07777) : 0;
  // A fresh name made exclusively: it can never be a file of the user's.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = target;
    temp += kNewFileMark + std::to_string(counter++);
    // O_EXCL never opens an existing file. 0666 is reduced by the umask, and an old target's own
    // mode is applied just below.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle = fd;
      if (keepMode) {
        (void)::fchmod(fd, keptMode);
        // Only root may give the file another owner, so the old owner and group carry over only
        // then. Both results are ignored.
        if (::geteuid() == 0) (void)::fchown(fd, old.st_uid, old.st_gid);
      }
      return true;
    }
    // Only EEXIST moves on to the next number; any other error ends the search with its errno.
    if (errno != EEXIST) {
      error.assign(errno, std::generic_category());
      result = failedWith(errno);
      break;
    }
  }
  // A result still Done here means all 100 names existed, and this becomes Failed with
  // file_exists. temp is cleared so discard removes nothing.
  if (result == FileResult::Done) {
    result = FileResult::Failed;
    error = std::make_error_code(std::errc::file_exists);
  }
  temp.clear();
  return false;
}

// Does nothing once the file is closed or a write has failed, so many pieces can be written and
// result checked once. Each piece loops until every byte is out.
void NewFile::write(const void* data, std::size_t size) {
  if (handle < 0 || result != FileResult::Done) return;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(handle), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      error.assign(code, std::generic_category());
      result = failedWith(code);
      return;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Closes the file. On success, temp and target go into staged for a later rename; on any failure
// the temp file is unlinked. A close error counts as a failure because a deferred write error can
// appear there.
FileResult NewFile::finish(StagedFile& staged) {
  if (handle < 0) {
    if (result == FileResult::Done) {
      result = FileResult::Failed;
      error = std::make_error_code(std::errc::bad_file_descriptor);
    }
    return result;
  }
  const int fd = static_cast<int>(handle);
  handle = -1;
  if (::close(fd) != 0 && result == FileResult::Done) {
    error.assign(errno, std::generic_category());
    result = failedWith(errno);
  }
  if (result != FileResult::Done) {
    ::unlink(temp.c_str());
  } else {
    staged = {temp, target};
  }
  temp.clear();
  return result;
}

// If the rename fails, the temp file is unlinked so nothing stays beside the target.
FileResult NewFile::commit() {
  StagedFile staged;
  if (finish(staged) != FileResult::Done) return result;
  if (::rename(staged.temp.c_str(), staged.target.c_str()) != 0) {
    error.assign(errno, std::generic_category());
    result = failedWith(errno);
    ::unlink(staged.temp.c_str());
  }
  return result;
}

// After finish or a failed open, temp is empty, so only a descriptor still open is closed.
void NewFile::discard() {
  if (handle >= 0) {
    ::close(static_cast<int>(handle));
    handle = -1;
  }
  if (!temp.empty()) ::unlink(temp.c_str());
  temp.clear();
}

// mkdir fails with EEXIST on an existing folder, so an old folder is never taken over. 0700 is
// further reduced by the umask.
bool makePrivateFolder(const fs::path& folder, std::error_code& error) {
  error.clear();
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  error.assign(errno, std::generic_category());
  return false;
}

// lstat does not follow links, so a link to a folder is refused. The folder must belong to the
// effective user.
bool isOwnFolder(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Returns false only when another process holds the lock. A folder that cannot be opened, or a
// flock error other than EWOULDBLOCK, returns true with no lock held.
bool InstallLock::acquire(const fs::path& prefixDir) {
  release();
  // The installation folder itself is locked: nothing is added to it, and
  // the kernel drops the lock with the last descriptor, however the
  // process ends.
  const int fd = ::open(prefixDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
  }
  // The descriptor stays open for as long as the lock is held.
  handle = fd;
  return true;
}

void InstallLock::release() {
  if (handle < 0) return;
  ::close(static_cast<int>(handle));  // closing the descriptor drops the lock
  handle = -1;
}

// No limit on install path length is set here.
std::optional<std::size_t> installPathLimit() { return std::nullopt; }

// With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the process.
void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }
