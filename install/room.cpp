/*
 * Works out whether an installation folder can be used and how many bytes its drive needs.
 * settleRoomRequest reads the environment into a RoomRequest, and measureRoom refuses at the first
 * unusable step, then adds the base game, mod, portraits and engine to a WritePlan and sums it.
 * RoomCheck runs measureRoom on one worker thread, started at the first ask. ask replaces the
 * wanted request and raises generation, and the worker measures a copy without the lock. It keeps
 * the result only while generation is unchanged, and keepGoing stops a listing whose request is
 * stale.
 */
#include "install/room.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "discovery/seven_zip.h"
#include "platform/text_path.h"
#include "install/base_game.h"
#include "install/installer_look_ahead.h"
#include "install/engine.h"
#include "install/gog_download.h"
#include "install/locations.h"
#include "install/mod_archive.h"
#include "install/mod_layers.h"
#include "install/portraits.h"
#include "install/space_plan.h"
#include "platform/child_process.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

bool somethingAt(const fs::path& p) {
  std::error_code ec;
  // symlink_status makes a link whose target is gone still count as something there; an error
  // counts as nothing.
  return fs::exists(fs::symlink_status(p, ec));
}

bool isFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Whether the existing folder at or above location is folder (both exist).
bool insideFolder(const fs::path& existing, const std::string& folderUtf8) {
  const std::optional<fs::path> folder = pathFromUtf8(folderUtf8);
  if (folderUtf8.empty() || !folder || !isFolder(*folder)) return false;
  // Climbs from existing through its parents with fs::equivalent, so two spellings of one folder
  // match; e.g. "C:/Games/X/sub" is inside "C:/Games/X" at the second step.
  for (fs::path p = existing; !p.empty();) {
    std::error_code ec;
    if (fs::equivalent(p, *folder, ec)) return true;
    const fs::path up = p.parent_path();
    if (up == p) break;
    p = up;
  }
  return false;
}

// Whether a folder can be made inside the existing folder at: made and
// removed again.
bool canWriteIn(const fs::path& at) {
  // The process id keeps two Setups running at once from making the same probe.
  const fs::path probe = at / ("tkr-setup-write-test-" + std::to_string(currentProcessId()));
  std::error_code ec;
  // create_directory gives false when the probe was already there, which counts as not writable.
  if (!fs::create_directory(probe, ec) || ec) return false;
  // Only the making counts; a failed removal does not change the answer.
  fs::remove(probe, ec);
  return true;
}

// The Data folder inside an innoextract listing, found as the job finds it
// in the unpacked files: "Thrask Kovarra Classic/Data" or "Data", at the
// top and then under "app"; lowered, with its "/".
std::string listedDataFolder(const InstallerListing& listing) {
  // Candidates are tried in this order, and the first that prefixes any file wins, so the
  // top-level folders come before those under "app".
  for (const char* candidate :
       {"thrask kovarra classic/data/", "data/", "app/thrask kovarra classic/data/", "app/data/"}) {
    for (const InstallerListing::File& f : listing.files) {
      if (toLowerAscii(f.path.substr(0, std::string_view(candidate).size())) == candidate) return candidate;
    }
  }
  return {};
}

// The base game's part of the plan; scratchOnVolume: it is unpacked next to
// the installation first.
void describeBase(const RoomRequest& r, bool scratchOnVolume, WritePlan& plan,
                  const std::function<bool()>& keepGoing) {
  const std::optional<fs::path> source = pathFromUtf8(r.gamePath);
  if (r.gamePath.empty() || !source) return;
  // A path ending in ".exe" is taken as an installer even when the flag says otherwise.
  const bool installer = r.gamePathIsInstaller || endsWithNoCase(r.gamePath, ".exe");
  if (!installer) {
    fs::path folder = *source;
    // A game folder adds its Data folder's files; when none is found, it adds nothing.
    const fs::path data = findGameData(folder, false);
    TreeSummary summary;
    if (!data.empty()) describeBaseFolder(data, false, plan, summary);
    return;
  }
  // Without the tool or a real file, the empty listing has listed false and the download's size is
  // used.
  const InstallerListing listing = !r.innoextract.empty() && pathIsFile(r.gamePath)
                                       ? listInstaller(r.innoextract, r.gamePath, keepGoing, /*keepFiles=*/true)
                                       : InstallerListing{};
  if (!listing.listed) {
    // No listing: the download's own size (the .exe and its .bin parts)
    // stands for the game.
    std::error_code ec;
    // E.g. a 1 GiB .exe with two 4 GiB parts adds 9 GiB; a size that cannot be read adds 0.
    std::uint64_t bytes = fs::file_size(*source, ec);
    if (ec) bytes = 0;
    for (const fs::path& part : downloadParts(*source)) {
      const std::uintmax_t size = fs::file_size(part, ec);
      if (!ec) bytes += size;
    }
    plan.add("game/Data", bytes);
    return;
  }
  // The whole unpacked listing lies on the installation's volume before anything moves in.
  if (scratchOnVolume) plan.unpackedOnVolume += listing.bytes;
  const std::string data = listedDataFolder(listing);
  if (data.empty()) return;
  for (const InstallerListing::File& f : listing.files) {
    if (toLowerAscii(f.path.substr(0, data.size())) != data) continue;
    // E.g. "app/Data/Foo.dat" under "app/data/" becomes "game/Data/Foo.dat"; the folder's own
    // entry is skipped.
    const std::string relative = f.path.substr(data.size());
    if (relative.empty() || excludedFromBaseCopy(toLowerAscii(relative))) continue;
    plan.add("game/Data/" + relative, f.size, scratchOnVolume);
  }
}

void describeMod(const RoomRequest& r, bool scratchOnVolume, WritePlan& plan,
                 const std::function<bool()>& keepGoing) {
  if (r.modArchivePath.empty()) return;
  if (pathIsDir(r.modArchivePath)) {
    if (const fs::path root = modFolderRoot(r.modArchivePath); !root.empty()) describeModFolder(root, false, plan);
    return;
  }
  // An archive needs the archive tool's path, and a listing without sizes adds nothing.
  if (!pathIsFile(r.modArchivePath) || r.sevenZip.empty()) return;
  const ModArchiveListing listing = listModArchive(r.sevenZip, r.modArchivePath, keepGoing);
  if (listing.sized) describeModListing(listing, scratchOnVolume, plan);
}

}  // namespace

fs::path nearestExisting(fs::path p) {
  // An empty path comes back empty; when the top is reached and nothing exists, the answer is
  // empty too.
  while (!p.empty() && !somethingAt(p)) {
    const fs::path up = p.parent_path();
    if (up == p) return {};
    p = up;
  }
  return p;
}

std::string megabytesText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // Rounded up: 1 byte gives "1". A comma goes before every third digit from the right: "1234567"
  // gives "1,234,567".
  std::string digits = std::to_string((bytes + kMiB - 1) / kMiB);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

RoomRequest settleRoomRequest(const std::string& gamePath, bool gamePathIsInstaller,
                              const std::string& modArchivePath, const std::string& chosenLocation) {
  RoomRequest r;
  r.gamePath = gamePath;
  r.gamePathIsInstaller = gamePathIsInstaller;
  r.modArchivePath = modArchivePath;
  r.chosen = chosenLocation;
  // chosen is kept as typed, since asked compares against it, and location is what gets measured.
  r.location = installLocationOf(chosenLocation);
  const fs::path exeDir = pathFromUtf8(executableDir()).value_or(fs::path());
  r.packageDir = pathToUtf8(packageDirFor(exeDir));
  r.tempDir = tempDirectory();
  // The tools are looked up only when they will be used; an empty path makes the listings skip.
  if (gamePathIsInstaller || endsWithNoCase(gamePath, ".exe")) r.innoextract = findInnoextract(exeDir);
  if (!modArchivePath.empty()) r.sevenZip = findSevenZip();
  return r;
}

RoomAnswer measureRoom(const RoomRequest& r, const std::function<bool()>& keepGoing) {
  RoomAnswer answer;
  // A refusal still reports at least the fixed minimum.
  answer.needed = kRequiredFreeBytes;
  const std::optional<fs::path> asked = pathFromUtf8(r.location);
  if (r.location.empty() || !asked) {
    answer.refusal = "Choose a folder for the game with Change...";
    return answer;
  }
  const fs::path location = absolutePrefix(*asked);
  // E.g. "D:" with "/" gives "D:/"; a drive that is not there is refused before anything else is
  // read.
  const fs::path root = location.root_name() / location.root_directory();
  if (!isFolder(root)) {
    answer.refusal = "The drive " + pathToUtf8(location.root_name()) + " is not there. Choose another drive.";
    return answer;
  }
  const fs::path existing = nearestExisting(location);
  if (existing.empty()) {
    answer.refusal = "This folder cannot be reached. Choose another one.";
    return answer;
  }
  // The drive and free space are set before the file refusals, so those answers carry them too.
  answer.drive = volumeName(existing);
  answer.free = freeDiskBytes(pathToUtf8(existing));
  if (!isFolder(existing)) {
    answer.refusal = existing == location ? "This is a file, not a folder. Choose a folder."
                                          : "A part of this path is a file, not a folder. Choose another.";
    return answer;
  }
  // Only a game source that is a folder can contain the installation.
  if (!pathIsDir(r.gamePath) ? false : insideFolder(existing, r.gamePath)) {
    answer.refusal = "This folder is inside the game folder you chose. Choose another.";
    return answer;
  }
  // The package folder as the job settles it (only one that holds the
  // package's "installer" folder is one).
  if (pathIsDir(joinPath(r.packageDir, "installer")) && insideFolder(existing, r.packageDir)) {
    answer.refusal = "This folder is inside Setup's package folder. Choose another.";
    return answer;
  }
  if (!canWriteIn(existing)) {
    answer.refusal = "Setup cannot write here. Choose a folder in your user folder.";
    return answer;
  }

  // The scratch folder's files move into the installation when both lie on
  // one volume; that volume then holds them all first.
  const std::optional<fs::path> temp = pathFromUtf8(r.tempDir);
  // The temporary folder may not exist yet, so its nearest existing parent decides the volume.
  const bool scratchOnVolume = temp && !r.tempDir.empty() && sameVolume(nearestExisting(*temp), existing);
  WritePlan plan;
  describeBase(r, scratchOnVolume, plan, keepGoing);
  describeMod(r, scratchOnVolume, plan, keepGoing);
  const std::optional<fs::path> package = pathFromUtf8(r.packageDir);
  if (package) {
    describePortraitPack(*package, location / "game", plan);
    describeEngine(*package, plan);
  }
  const SpaceNeed need = sumWrites(plan, location);
  answer.needed = std::max(need.bytes, kRequiredFreeBytes);
  // The path length is checked before the space, only where installPathLimit gives a limit; e.g.
  // 270 characters against 260 gives "10 characters too long".
  if (const std::optional<std::size_t> limit = installPathLimit(); limit && need.longestPath > *limit) {
    answer.refusal =
        "This path is " + std::to_string(need.longestPath - *limit) + " characters too long. Choose a shorter one.";
  } else if (answer.tooLittle()) {
    answer.refusal = "Not enough free space on " + (answer.drive.empty() ? std::string("that drive") : answer.drive) +
                     ". Free some, or choose another drive.";
  }
  return answer;
}

// quitting wakes both the worker and any waitForAnswer, then the worker is joined.
RoomCheck::~RoomCheck() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quitting = true;
  }
  changed.notify_all();
  if (thread.joinable()) thread.join();
}

void RoomCheck::ask(const RoomRequest& request) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The same request keeps its generation and any answer it already has.
    if (wanted && *wanted == request) return;
    wanted = request;
    ++generation;
    // Cleared so that answer never returns the result of an older request.
    latest.reset();
    if (!thread.joinable()) thread = std::thread([this] { work(); });
  }
  changed.notify_all();
}

bool RoomCheck::asked(const std::string& gamePath, bool gamePathIsInstaller, const std::string& modArchivePath,
                      const std::string& chosenLocation) const {
  std::lock_guard<std::mutex> lock(mutex);
  return wanted && wanted->gamePath == gamePath && wanted->gamePathIsInstaller == gamePathIsInstaller &&
         wanted->modArchivePath == modArchivePath && wanted->chosen == chosenLocation;
}

std::optional<RoomAnswer> RoomCheck::answer() const {
  std::lock_guard<std::mutex> lock(mutex);
  return latest;
}

bool RoomCheck::blocksInstall() const {
  std::lock_guard<std::mutex> lock(mutex);
  return latest && latest->blocksInstall();
}

bool RoomCheck::waitForAnswer() const {
  std::unique_lock<std::mutex> lock(mutex);
  if (!wanted) return false;
  // Returns false when the check is ending before the answer is ready.
  changed.wait(lock, [this] { return latest.has_value() || quitting; });
  return latest.has_value();
}

void RoomCheck::work() {
  std::unique_lock<std::mutex> lock(mutex);
  while (true) {
    // generation starts at 0 like answeredGeneration, so the worker sleeps until the first ask
    // raises it.
    changed.wait(lock, [this] { return quitting || answeredGeneration != generation; });
    if (quitting) return;
    const std::uint64_t mine = generation;
    // Copied under the lock and measured without it, so ask never waits on a listing.
    const RoomRequest request = *wanted;
    lock.unlock();
    // A newer request, or the end, stops a listing that still runs.
    const auto keepGoing = [this, mine] {
      std::lock_guard<std::mutex> inner(mutex);
      return !quitting && generation == mine;
    };
    RoomAnswer measured = measureRoom(request, keepGoing);
    lock.lock();
    // A request that came meanwhile leaves answeredGeneration behind, so the loop measures the
    // newer one next.
    if (generation == mine) {
      latest = std::move(measured);
      answeredGeneration = mine;
      changed.notify_all();
    }
  }
}
