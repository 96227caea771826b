#pragma once
// What the install log needs of the system: a file made anew and written
// through line by line, the local time, a description of the system it
// runs on, and the system's own way to open a file for the player.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime localTimeNow();

// A file that only this process writes, from its start: it is made anew
// (never another file that exists at that name, nor through a link), and
// every append reaches the system before it returns, so a crash keeps
// what was written. Others may read it meanwhile.
struct AppendFile {
  std::intptr_t handle = -1;

  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { close(); }

  // False, with error set, when the file cannot be made (also when
  // anything is at that name already).
  bool createNew(const std::filesystem::path& file, std::error_code& error);
  bool append(std::string_view bytes);
  bool isOpen() const { return handle != -1; }
  void close();
};

// The system, for a log: "Windows 10.0 (build 19045)", with ", Wine 8.0"
// when it runs under Wine; on Linux the kernel ("Linux 6.1.0-18-amd64
// x86_64").
std::string systemDescription();

// Whether the system has a way to open a file with the player's program
// for it (Windows: always; Linux: when xdg-open is there).
bool systemCanOpenFiles();
// Opens file that way, without waiting; false when it could not be started.
bool openWithSystem(const std::string& file);
