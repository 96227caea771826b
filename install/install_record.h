#pragma once
// The record of an installation, Uninstall/installed-files.txt: every file
// Setup placed with its size and SHA-1, the files the player or the game
// changes on purpose, and the shortcuts. A record from an earlier version
// (names only) is read too.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_hash.h"

// The folder inside the installation with the uninstaller and the record.
inline constexpr const char* kUninstallFolder = "Uninstall";
inline constexpr const char* kRecordName = "installed-files.txt";
// Beside it: what the sources copied from folders held, by their size and
// time (a cache that spares a reinstall reading them again).
inline constexpr const char* kSourceSumsName = "source-sums.txt";

struct InstallRecord {
  std::vector<std::string> files;                  // relative to the installation, "/" between names
  std::vector<std::string> shortcuts;              // full paths
  std::unordered_map<std::string, FileSum> sums;   // by file, where known
  std::set<std::string> changing;                  // files changed on purpose (the configuration)
  // What made the installation: "game", "mod" (and "package") with the
  // size and time of a file ("-" for a folder), each part of a GOG download
  // ("game-part-1", ...), for an installer whose listing has checksums
  // "game-listing" (the count of files listed in place of a size and the
  // listing's digest in place of a time: two installers with the same one
  // write the same files), and the choices ("language", "coop", "adult",
  // "shortcuts"), so that a repair can do it again.
  struct Source {
    std::string size, time, path;
  };
  std::map<std::string, Source> sources;
  std::map<std::string, std::string> options;
  bool summed = false;                             // written by a Setup that records sums
  std::optional<std::string> damage;               // why it cannot be trusted: cut short, garbled
};

// The record's text, and the record read back from it.
// A file's sum is looked up in sums, then in moreSums.
std::string recordText(const std::vector<std::string_view>& files, const std::vector<std::string_view>& shortcuts,
                       const std::unordered_map<std::string, FileSum>* sums = nullptr,
                       const std::set<std::string>* changing = nullptr, const InstallRecord* about = nullptr,
                       const std::unordered_map<std::string, FileSum>* moreSums = nullptr);
// A source as the record names it: a file's size and time, "-" for a folder.
InstallRecord::Source sourceOf(const std::string& path);
InstallRecord parseRecord(const std::string& text);

std::filesystem::path recordPath(const std::filesystem::path& prefix);

// A listed name inside the installation: relative, no "..", no root;
// nothing for any other.
std::optional<std::filesystem::path> insidePath(const std::filesystem::path& prefix, const std::string& relative);

// The record of the installation in prefix as it is now: nothing (no
// files, not summed) where there is none.
InstallRecord readRecord(const std::filesystem::path& prefix);
