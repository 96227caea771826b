// The install log's needs on Linux.

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/log_file.h"
#include "platform/os.h"

namespace fs = std::filesystem;

// localtime_r counts the year from 1900 and the month from 0, so both are shifted to calendar
// values: tm_mon 0 becomes month 1.
LocalTime localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

bool AppendFile::createNew(const fs::path& file, std::error_code& error) {
  close();
  // O_EXCL with O_CREAT fails when anything is at the name, and O_NOFOLLOW refuses a final link.
  // O_APPEND puts each write at the end. O_CLOEXEC keeps the descriptor out of processes started
  // later.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return false;
  }
  handle = fd;
  return true;
}

bool AppendFile::append(std::string_view bytes) {
  if (handle == -1) return false;
  while (!bytes.empty()) {
    // write may take only part of the bytes, so the written prefix is dropped and the rest is
    // tried again. An interrupted call is retried. Zero or an error gives false, with the earlier
    // part already in the file.
    const ssize_t n = ::write(static_cast<int>(handle), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void AppendFile::close() {
  if (handle == -1) return;
  ::close(static_cast<int>(handle));
  handle = -1;
}

std::string systemDescription() {
  struct utsname name{};
  // When uname fails, the bare name stands in for the kernel details.
  if (::uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

bool systemCanOpenFiles() { return !searchProgram("xdg-open").empty(); }

bool openWithSystem(const std::string& file) {
  const std::string opener = searchProgram("xdg-open");
  if (opener.empty()) return false;
  startProcessDetached("\"" + opener + "\" \"" + file + "\"", "");
  return true;
}
