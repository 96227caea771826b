#pragma once
// The files of one run, staged: each new file lies whole beside its target
// under a fresh name (one unpacked on the installation's volume is moved
// there, not copied) until the run's end. Then
// they are flushed to the disk in one batch and renamed over their targets
// together, with a journal in the installation that lists the renames, so
// that a run ended at any moment leaves every file with its old bytes or
// its new ones, and the next start of Setup finishes what a run ended
// during the renames began.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_hash.h"
#include "platform/os.h"

// The journal's name inside the installation folder.
inline constexpr const char* kJournalName = "setup-renames.txt";

struct StagedFiles {
  struct Entry {
    std::filesystem::path from;  // the new content, whole, under a fresh name; empty: to is removed
    std::filesystem::path to;    // the file it becomes (a link's final target)
    std::filesystem::path named; // the path the run named it by
    bool unchanged = false;      // to already holds it: nothing to rename
    std::optional<FileSum> sum;  // its size and SHA-1, where known on the way
  };

  // The sums an earlier installation recorded, by name relative to prefix:
  // a copy whose source and target both still have the recorded sum is not
  // made (a reinstall writes only what differs).
  std::filesystem::path prefix;
  std::unordered_map<std::string, FileSum> recorded;
  // Those of them that held their recorded sums when the run began, read
  // once by checkRecorded (as --verify reads them, many at once) or taken
  // from a check the caller has just made: a target's bytes are not read
  // again on the way.
  std::unordered_set<std::string> wholeAtStart;
  void checkRecorded();
  // A repair's: a file whole at the start is kept as it is, whatever its
  // source holds now (only what is missing or changed is written).
  bool keepWholeAsTheyAre = false;

  // What the sources copied from outside the scratch folder held (their
  // SHA-1) with their size and modification time then, by path: an earlier
  // run's (read from the installation's source-sums file), and this run's.
  // A source whose size and time are still those is taken to hold the same
  // bytes and is not read again; the installation's own files always are.
  struct SourceStamp {
    std::uint64_t size = 0;
    long long time = 0;
    std::string sha1;
  };
  std::unordered_map<std::string, SourceStamp> earlierSources;
  std::filesystem::path scratch;  // the run's scratch folder: its files are no sources to remember
  // The sums an unpacking tool checked its files against (the installer's
  // listing), by name relative to prefix: a file moved in takes its sum.
  std::unordered_map<std::string, FileSum> unpackedSums;

  // Moves an unpacked file beside to under a fresh name (unless to holds
  // its bytes whole already, by the record); false when it cannot be moved
  // there (another volume): it is then copied.
  bool adopt(const std::filesystem::path& from, const std::filesystem::path& to);
  // Copies from into a fresh file beside to (as copyFileReplacing does),
  // staged for to; nothing is copied where to already holds from's bytes
  // by the recorded sum (both read to know).
  FileResult copy(const std::filesystem::path& from, const std::filesystem::path& to, FileFailure* why = nullptr);
  // The whole of bytes as to's new content, staged.
  FileResult write(const std::filesystem::path& to, std::string_view bytes, FileFailure* why = nullptr);
  // Which of names (relative to prefix) held their recorded sums when the
  // run began (a name without one does not).
  std::vector<bool> holdRecorded(const std::vector<std::string>& names) const;
  // Whether to held what the record says when the run began (wholeAtStart)
  // and from holds it too (by its stamp, else read), or, in a repair,
  // whether to was whole alone: then to is kept as it is, and nothing is
  // written.
  bool heldWhole(const std::filesystem::path& from, const std::filesystem::path& to);
  // In a repair, whether to was whole at the start: then it is kept as it
  // is, its source not looked at.
  bool keptAsItIs(const std::filesystem::path& to);
  // Leaves target as it is: it already holds what the run would put there
  // (its sum: the one given, else the recorded one).
  void keep(const std::filesystem::path& target, std::optional<FileSum> sum = std::nullopt);
  // Whether target is left as it is (and not staged anew since).
  bool isKept(const std::filesystem::path& target) const;
  // Removes target in the commit (a file the installation no longer has).
  void remove(const std::filesystem::path& target);
  // Takes a NewFile's finished file for its target.
  void take(const StagedFile& file, const std::filesystem::path& wanted);

  // The file staged for folder/relative (its name matched without regard
  // to letter case), or nothing.
  std::optional<Entry> stagedFor(const std::filesystem::path& folder, std::string_view relative) const;
  // What holds the content of folder/relative for this run: the file staged
  // for it, else the one there (letter case as resolvePathNoCase); empty
  // when neither is.
  std::filesystem::path current(const std::filesystem::path& folder, std::string_view relative) const;

  // How many bytes the run puts at target: the file staged for it (its
  // sum's size where known), else the file there now (a kept one too);
  // nothing for a file the run removes or that is not there.
  std::optional<std::uint64_t> bytesFor(const std::filesystem::path& target) const;
  // The same for a name relative to prefix (a kept one by its sum).
  std::optional<std::uint64_t> bytesForName(const std::string& name) const;

  // Removes every file staged and forgets them all.
  void discard();
  // The sums known without reading the files again (copies hashed on their
  // way, files left as they were, unpacked files a listing vouches for), by
  // name relative to prefix.
  // Added to sums where it has none for the name yet.
  void addKnownSums(std::unordered_map<std::string, FileSum>& sums) const;

  // The source stamps of this run, as the source-sums file's text: one
  // "<size> <time> <sha1> <path>" line each, sorted by path.
  std::string sourceSumsText() const;

  // What renames are left, in order (the same target keeps its latest).
  std::vector<Entry> entries;

 private:
  void add(Entry entry);
  // keep(), with target's name relative to prefix (empty: outside it).
  void keepNamed(const std::filesystem::path& target, std::string name, std::optional<FileSum> sum);
  // The stamp of source now (size and time; nothing for a file not there);
  // and the note that it held sha1 then.
  std::optional<SourceStamp> stampOf(const std::filesystem::path& source) const;
  void noteSource(const std::filesystem::path& source, SourceStamp stamp, const std::string& sha1);
  bool bothHold(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& name,
                const FileSum& sum);
  std::unordered_map<std::string, SourceStamp> sourcesSeen;
  mutable std::mutex mutex;
  std::unordered_map<std::string, std::size_t> byName;     // the target as named
  std::unordered_map<std::string, std::size_t> byLowered;  // the same, lower-cased
  // The files kept that were never staged, by name relative to prefix,
  // with their sums where given: entries and the lookups above know
  // nothing of them (what holds their content is the file itself).
  std::unordered_map<std::string, std::optional<FileSum>> kept;
};

// The source stamps a source-sums file holds (lines that cannot be read
// are passed over: it is only a cache).
std::unordered_map<std::string, StagedFiles::SourceStamp> parseSourceSums(std::string_view text);

// What ended a commit: the first file that could not be replaced (held
// open, refused) and why; the others were renamed all the same.
struct CommitResult {
  std::optional<std::filesystem::path> failedTarget;
  std::error_code error;
  std::size_t renamed = 0;
};

// Renames the staged files over their targets in the installation at
// prefix: a target another program holds open is named before anything is
// renamed (nothing then is), the files are flushed, the journal written,
// every rename made, the journal removed. afterRename, when set, is told
// the count after each rename (a test's hook).
CommitResult commitStagedFiles(StagedFiles& staged, const std::filesystem::path& prefix,
                               const std::function<void(std::size_t)>& afterRename = {});

// Finishes the renames a run that ended during them left in the journal of
// the installation at prefix (those whose file is still there), and
// removes the journal; the lines that say so for the log, none when there
// was no journal.
std::vector<std::string> finishUnfinishedRenames(const std::filesystem::path& prefix);
