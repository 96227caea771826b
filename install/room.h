#pragma once
// The room an installation needs where the player wants it, and whether
// that place can be used at all, worked out before Install from the
// sources as chosen: the installer's listing, the game folder's size, the
// mod archive's listing. It runs on a thread of its own, so that no frame
// waits for a listing.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct RoomRequest {
  std::string gamePath;
  bool gamePathIsInstaller = false;
  std::string modArchivePath;
  std::string chosen;    // the folder the player chose; empty: the usual one
  std::string location;  // the installation folder
  // Settled where the environment is read (the UI thread), so that the
  // measuring thread reads none of it.
  std::string packageDir, tempDir, innoextract, sevenZip;

  bool operator==(const RoomRequest&) const = default;
};

struct RoomAnswer {
  std::uint64_t needed = 0;            // bytes the installation's drive must have free
  std::optional<std::uint64_t> free;   // bytes free there, when known
  std::string drive;                   // how the player knows that drive ("D:")
  std::string refusal;                 // why the place cannot be used; empty when it can

  bool tooLittle() const { return free && *free < needed; }
  bool blocksInstall() const { return !refusal.empty() || tooLittle(); }
};

// The sources' part of a request, read from the environment as the job
// reads it: the package folder, the temporary folder, the tools.
RoomRequest settleRoomRequest(const std::string& gamePath, bool gamePathIsInstaller,
                              const std::string& modArchivePath, const std::string& chosenLocation);

// Works the answer out; keepGoing is asked while a listing runs, and
// false ends it (the answer is then of no use).
RoomAnswer measureRoom(const RoomRequest& request, const std::function<bool()>& keepGoing);

// The path itself or the nearest of its parents where something exists;
// empty when nothing does.
std::filesystem::path nearestExisting(std::filesystem::path path);

// "1,850": bytes as whole MB (MiB, rounded up), with thousands marks.
std::string megabytesText(std::uint64_t bytes);

// The measuring thread: the newest request wins, a request whose answer is
// not ready yet is dropped when another comes.
struct RoomCheck {
  RoomCheck() = default;
  RoomCheck(const RoomCheck&) = delete;
  RoomCheck& operator=(const RoomCheck&) = delete;
  ~RoomCheck();

  // Asks for request's answer, unless it is the one asked last.
  void ask(const RoomRequest& request);
  // Whether these choices are the ones asked last (what is settled from
  // them aside): a frame then settles nothing.
  bool asked(const std::string& gamePath, bool gamePathIsInstaller, const std::string& modArchivePath,
             const std::string& chosenLocation) const;
  // The answer to the request asked last, once it is ready.
  std::optional<RoomAnswer> answer() const;
  // Whether that answer keeps Install disabled.
  bool blocksInstall() const;
  // Waits until the answer to the request asked last is ready (screenshots,
  // tests); false when none was asked.
  bool waitForAnswer() const;

 private:
  void work();

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::thread thread;
  std::optional<RoomRequest> wanted;  // the newest request
  std::uint64_t generation = 0;       // counts the requests
  std::uint64_t answeredGeneration = 0;
  std::optional<RoomAnswer> latest;
  bool quitting = false;
};
