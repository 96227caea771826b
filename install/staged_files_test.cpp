// Staged files take their targets' names together at the end, and a
// commit that ended midway is finished from its journal.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "install/staged_files.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(StagedFiles, RenamedTogetherAtTheEndAndFinishedFromTheJournal) {
  TempDir t;
  const fs::path prefix = t.path;
  t.write("game/old.rvk", "old");
  t.write("src/new.rvk", "new");
  // Names a journal line must carry whole (Windows allows neither "\n" nor "\r").
#ifdef _WIN32
  const std::string odd = "50% off #1.rvk";
#else
  const std::string odd = "50% off\n#1\r.rvk";
#endif
  const auto stage = [&](StagedFiles& staged, const std::string& text) {
    ASSERT_EQ(staged.copy(t.sub("src/new.rvk"), t.sub("game/old.rvk")), FileResult::Done);
    ASSERT_EQ(staged.write(t.sub("game/Tkr.ini"), "first"), FileResult::Done);
    ASSERT_EQ(staged.write(t.sub("game/Tkr.ini"), text), FileResult::Done);  // the latest is kept
    ASSERT_EQ(staged.write(t.sub("game") / *pathFromUtf8(odd), text), FileResult::Done);
  };
  StagedFiles staged;
  stage(staged, "ini 1");
  // Nothing is in place before the commit; a lookup sees what is staged.
  EXPECT_EQ(readFileBytes(t.sub("game/old.rvk")), "old");
  EXPECT_FALSE(fs::exists(t.sub("game/Tkr.ini")));
  EXPECT_EQ(staged.entries.size(), 3u);
  EXPECT_EQ(readFileBytes(staged.current(t.sub("game"), "TKR.INI")), "ini 1");
  EXPECT_EQ(staged.current(t.sub("game"), "old.RVK"), staged.stagedFor(t.sub("game"), "old.rvk")->from);
  // A name with "." or ".." in it, or a doubled separator, is the same file.
  for (const char* named : {"./Tkr.ini", "x/../Tkr.ini", "x//../Tkr.ini", ".\\Tkr.ini"}) {
    const std::optional<StagedFiles::Entry> entry = staged.stagedFor(t.sub("game"), named);
#ifndef _WIN32
    if (std::string_view(named).find('\\') != std::string_view::npos) {
      EXPECT_FALSE(entry) << named;  // a backslash is part of a name here
      continue;
    }
#endif
    ASSERT_TRUE(entry) << named;
    EXPECT_EQ(readFileBytes(entry->from), "ini 1") << named;
    EXPECT_EQ(*staged.bytesFor(t.sub("game") / *pathFromUtf8(named)), 5u) << named;
  }

  CommitResult done = commitStagedFiles(staged, prefix);
  EXPECT_FALSE(done.failedTarget);
  EXPECT_EQ(done.renamed, 3u);
  EXPECT_EQ(readFileBytes(t.sub("game/old.rvk")), "new");
  EXPECT_EQ(readFileBytes(t.sub("game/Tkr.ini")), "ini 1");
  EXPECT_EQ(readFileBytes(t.sub("game") / *pathFromUtf8(odd)), "ini 1");
  EXPECT_FALSE(fs::exists(prefix / kJournalName));
  EXPECT_TRUE(finishUnfinishedRenames(prefix).empty());  // no journal: nothing said

  // A file staged, then found to hold its bytes already, is left as it
  // is; one kept, then staged anew, is replaced.
  StagedFiles twice;
  twice.prefix = prefix;
  ASSERT_EQ(twice.write(t.sub("game/Tkr.ini"), "other"), FileResult::Done);
  ASSERT_EQ(twice.write(t.sub("game/Tkr.ini"), "ini 1"), FileResult::Done);
  twice.keep(t.sub("game/old.rvk"));
  ASSERT_EQ(twice.write(t.sub("game/old.rvk"), "newest"), FileResult::Done);
  EXPECT_TRUE(twice.isKept(t.sub("game/Tkr.ini")));
  EXPECT_FALSE(twice.isKept(t.sub("game/old.rvk")));
  EXPECT_EQ(commitStagedFiles(twice, prefix).renamed, 1u);
  EXPECT_EQ(readFileBytes(t.sub("game/Tkr.ini")), "ini 1");
  EXPECT_EQ(readFileBytes(t.sub("game/old.rvk")), "newest");
  t.write("game/old.rvk", "new");

  // Ended after the first rename (as by a power cut): the journal finishes
  // the rest, in any later start, once.
  StagedFiles again;
  stage(again, "ini 2");
  t.write("src/new.rvk", "newer");
  ASSERT_EQ(again.copy(t.sub("src/new.rvk"), t.sub("game/old.rvk")), FileResult::Done);
  t.write("game/dropped.rvk", "no longer part of it");
  again.remove(t.sub("game/dropped.rvk"));
  EXPECT_TRUE(again.current(t.sub("game"), "dropped.rvk").empty());  // gone, as far as the run sees
  EXPECT_THROW(commitStagedFiles(again, prefix, [](std::size_t n) {
                 if (n == 1) throw std::runtime_error("ended");
               }),
               std::runtime_error);
  ASSERT_TRUE(fs::exists(prefix / kJournalName));
  EXPECT_EQ(readFileBytes(t.sub("game/old.rvk")), "newer");
  EXPECT_EQ(readFileBytes(t.sub("game/Tkr.ini")), "ini 1");
  const std::vector<std::string> lines = finishUnfinishedRenames(prefix);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Finished the installation that a Setup ended midway left in \"" + pathToUtf8(prefix) +
                          "\": 3 file(s) renamed into place.");
  EXPECT_EQ(readFileBytes(t.sub("game/Tkr.ini")), "ini 2");
  EXPECT_EQ(readFileBytes(t.sub("game") / *pathFromUtf8(odd)), "ini 2");
  EXPECT_FALSE(fs::exists(t.sub("game/dropped.rvk")));
  EXPECT_FALSE(fs::exists(prefix / kJournalName));
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(t.sub("game"))) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);  // nothing staged is left

  // A run that fails before its commit leaves nothing of what it staged.
  StagedFiles dropped;
  stage(dropped, "ini 3");
  dropped.discard();
  EXPECT_EQ(readFileBytes(t.sub("game/Tkr.ini")), "ini 2");
  files = 0;
  for (const auto& e : fs::recursive_directory_iterator(t.sub("game"))) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);
}

// A source copied before is known by its size and date: not read again
// while both are the same (even were its bytes changed behind the date's
// back), read again once either changed. The stamps written read back.
TEST(StagedFiles, ASourceKnownByItsStampIsNotReadAgain) {
  TempDir t;
  t.write("src/a.rvk", "aaaa");
  t.write("game/a.rvk", "aaaa");
  const std::optional<FileSum> sum = sumFile(t.sub("game/a.rvk"));
  ASSERT_TRUE(sum);
  StagedFiles first;
  first.prefix = t.path;
  first.recorded["game/a.rvk"] = *sum;
  first.checkRecorded();
  ASSERT_EQ(first.copy(t.sub("src/a.rvk"), t.sub("game/a.rvk")), FileResult::Done);
  const std::string text = first.sourceSumsText();
  ASSERT_NE(text.find(" " + sum->sha1 + " " + t.subStr("src/a.rvk") + "\n"), std::string::npos) << text;

  // The same size and date over other bytes: taken on its stamp.
  const fs::file_time_type date = fs::last_write_time(t.sub("src/a.rvk"));
  t.write("src/a.rvk", "bbbb");
  fs::last_write_time(t.sub("src/a.rvk"), date);
  const auto again = [&](StagedFiles& staged) {
    staged.prefix = t.path;
    staged.recorded["game/a.rvk"] = *sum;
    staged.earlierSources = parseSourceSums("garbage\n1 2 short x\n" + text);
    staged.checkRecorded();
    return staged.copy(t.sub("src/a.rvk"), t.sub("game/a.rvk"));
  };
  StagedFiles trusted;
  ASSERT_EQ(again(trusted), FileResult::Done);
  std::unordered_map<std::string, FileSum> known;
  trusted.addKnownSums(known);
  EXPECT_EQ(known.at("game/a.rvk").sha1, sum->sha1);
  EXPECT_TRUE(trusted.entries.empty());
  EXPECT_TRUE(trusted.isKept(t.sub("game/a.rvk")));
  EXPECT_EQ(trusted.bytesFor(t.sub("game/a.rvk")), 4u);

  // Another date: read, found other, copied.
  fs::last_write_time(t.sub("src/a.rvk"), date + std::chrono::seconds(5));
  StagedFiles read;
  ASSERT_EQ(again(read), FileResult::Done);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_FALSE(read.entries[0].unchanged);
  EXPECT_FALSE(read.isKept(t.sub("game/a.rvk")));
  EXPECT_EQ(readFileBytes(read.entries[0].from), "bbbb");
  read.discard();
}

}  // namespace
