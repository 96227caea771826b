#pragma once
// The log file of one install run: every line with the seconds since the
// run began, written through as it comes, so that a run that crashes or is
// killed leaves everything up to that moment.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/log_file.h"

struct JobLog {
  AppendFile file;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  // Makes the log at path, anew; false with error set when it cannot be made.
  bool create(const std::filesystem::path& path, std::error_code& error);
  // Makes a new log in folder under the name for now, with "-2", "-3", ...
  // when a log of that name is there; the path made, or empty (error set).
  std::filesystem::path createIn(const std::filesystem::path& folder, const LocalTime& now, std::error_code& error);
  bool isOpen() const { return file.isOpen(); }
  // Writes text, each of its lines as "[  12.345] <line>"; nothing when
  // no log is open.
  void write(std::string_view text);
  void close() { file.close(); }
  double seconds() const;
};

// "TKR-Setup-2026-12-13-101711.log"; attempt 2 and on add "-2", ...
std::string logFileName(const LocalTime& now, int attempt = 1);
// "2026-12-13 10:17:11"
std::string dateTimeText(const LocalTime& now);
