/*
 * Creates a run's log file and stamps each line written to it with the seconds since creation, as
 * read from the steady clock. createIn picks a free name for the moment given; logFileName and
 * dateTimeText format the local time for the name and for the log's text.
 */
#include "install/job_log.h"

#include <cstdio>

namespace fs = std::filesystem;

bool JobLog::create(const fs::path& path, std::error_code& error) {
  // The clock restarts at creation, so stamps count from the file's making.
  start = std::chrono::steady_clock::now();
  return file.createNew(path, error);
}

fs::path JobLog::createIn(const fs::path& folder, const LocalTime& now, std::error_code& error) {
  // Two runs in one second (or a log the player kept) never share a file.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const fs::path path = folder / logFileName(now, attempt);
    if (create(path, error)) return path;
    // Any error but an existing file stops at once; after 100 taken names the path is empty with
    // the last error kept.
    if (error != std::errc::file_exists) return {};
  }
  return {};
}

double JobLog::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void JobLog::write(std::string_view text) {
  if (!isOpen()) return;
  char stamp[32];
  // One stamp for every line of this call; %8.3f pads to eight characters.
  std::snprintf(stamp, sizeof stamp, "[%8.3f] ", seconds());
  std::string out;
  std::size_t at = 0;
  // do-while writes a stamped empty line even for empty text; "a\nb\n" gives two lines, as the
  // loop ends when at reaches the size.
  do {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(stamp).append(line).append("\n");
    at = end + 1;
  } while (at < text.size());
  // One append for the whole text.
  file.append(out);
}

std::string logFileName(const LocalTime& now, int attempt) {
  char name[64];
  std::snprintf(name, sizeof name, "TKR-Setup-%04d-%02d-%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  std::string text = name;
  if (attempt > 1) text += "-" + std::to_string(attempt);
  return text + ".log";
}

std::string dateTimeText(const LocalTime& now) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  return text;
}
