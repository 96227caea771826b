#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/os.h"

// Removes a folder tree where it can, and says what stopped it. What a
// test made read-only (or unreadable) is given back to its owner first.
// Where the library cannot reach into a tree whose paths pass the system's
// limit of 260 characters (Windows without long paths, the C library under
// Wine), the tree is taken apart by moving its deep folders up beside the
// top, where their paths are short, until nothing is left.
inline std::error_code removeTree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int round = 0; round < 32; ++round) {
    fs::remove_all(root, ec);
    if (!ec || !fs::exists(root)) return {};
    std::error_code walk;
    int moved = 0;
    const std::size_t top = root.native().size();
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator it(root, walk), end; !walk && it != end; it.increment(walk)) {
      if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      if (it->path().native().size() - top < 100 || !it->is_directory(walk)) continue;
      it.disable_recursion_pending();
      std::error_code renamed;
      fs::rename(it->path(), root / ("~" + std::to_string(round) + "-" + std::to_string(moved)), renamed);
      if (!renamed) ++moved;
    }
    if (moved == 0 && round > 0) break;  // the first round gave the owner back its rights: once more
  }
  return ec;
}

struct TempDir {
  std::filesystem::path path;

  // A name no run before has used: the process id (which Wine hands out
  // again from a small pool), a token of this run and a count; a name that
  // is taken all the same is passed over. The first folder of a run also
  // removes what runs an hour or more ago left behind.
  TempDir() {
    namespace fs = std::filesystem;
    static std::atomic<int> counter{0};
    const fs::path base = fs::temp_directory_path();
    do {
      path = base / (runPrefix() + std::to_string(counter++));
    } while (!fs::create_directory(path));
  }
  // "tkr-test-<process id>-<token>-": what every folder of this run is named after.
  static const std::string& runPrefix() {
    static const std::string run = [] {
      char token[24];
      std::snprintf(token, sizeof token, "%llx",
                    static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count()));
      sweepOldFolders();
      return "tkr-test-" + std::to_string(currentProcessId()) + "-" + token + "-";
    }();
    return run;
  }
  ~TempDir() { removeTree(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, or a path under it, as UTF-8 text.
  std::string str() const { return pathToUtf8(path); }
  std::filesystem::path sub(const std::string& utf8Relative) const {
    return path / *pathFromUtf8(utf8Relative);
  }
  std::string subStr(const std::string& utf8Relative) const { return pathToUtf8(sub(utf8Relative)); }

  // Writes a file (parents made) and returns its path.
  std::filesystem::path write(const std::string& utf8Relative, const std::string& bytes = "x") const {
    const std::filesystem::path p = sub(utf8Relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::filesystem::path mkdir(const std::string& utf8Relative) const {
    const std::filesystem::path p = sub(utf8Relative);
    std::filesystem::create_directories(p);
    return p;
  }

  static void sweepOldFolders() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (fs::directory_iterator it(fs::temp_directory_path(ec), ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code old;
      const auto name = it->path().filename().native();
      if (name.rfind(fs::path("tkr-test-").native(), 0) == 0 && it->last_write_time(old) < hourAgo && !old) {
        removeTree(it->path());
      }
    }
  }
};

// Removes a folder tree, trying again for up to ten seconds: under Wine a
// child that has ended may hold its working folder a moment longer. The
// error that remains, if any.
inline std::error_code removeAllRetrying(const std::filesystem::path& p) {
  std::error_code ec;
  for (int attempt = 0; attempt < 200; ++attempt) {
    ec = removeTree(p);
    if (!ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ec;
}

inline std::string readFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
