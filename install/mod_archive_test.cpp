#include "install/mod_archive.h"

#include <gtest/gtest.h>

#include "tests/install_fixture.h"

namespace {

// What the real archives of tests/mod_archive_test.sh do not show: other
// 7-Zip versions' answers, tar's names, an archive that is gone.
TEST(SevenZipListing, AnswersOfOtherVersionsAndOfTar) {
  const std::string head = "--\nPath = a.7z\nType = 7z\n\n----------\n";
  struct Case {
    std::string output, errors;
    bool succeeded;
    ModArchiveVerdict verdict;
  } cases[] = {
      {head + "Path = Mod\\Data-VA\\x\r\nSize = 7\r\n\r\n", "", true, ModArchiveVerdict::Fine},  // Windows' own
      {head, "", true, ModArchiveVerdict::NotTheMod},                                                // no entries
      {"", "Can not open the file as archive\n", false, ModArchiveVerdict::Damaged},                 // 9.20's words
      {"", "Command Line Error:\nUnsupported switch: -scc\n", false, ModArchiveVerdict::Unknown},
      {"7-Zip 9.20\n", "", true, ModArchiveVerdict::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseSevenZipListing(c.output, c.errors, c.succeeded).verdict, c.verdict) << c.output << c.errors;
  }
  EXPECT_EQ(parseSevenZipListing(cases[0].output, "", true).root, "Mod/");
  EXPECT_EQ(parseTarListing("./Mod/\n./Mod/Data-VA/\n./Mod/Data-VA/x\n").root, "Mod/");
  EXPECT_EQ(parseTarListing("Other/x\n").verdict, ModArchiveVerdict::NotTheMod);
  EXPECT_TRUE(unpackSaysDiskFull("ERROR: There is not enough space on the disk.\r\n"));  // Windows' text
  EXPECT_FALSE(unpackSaysDamaged("ERROR: Dangerous link path was ignored : a : ../b\n"));
}

struct ModArchive : InstallSandbox {};

TEST_F(ModArchive, AnArchiveThatIsGoneEndsTheJobBeforeTheBaseGame) {
  root.write("src/Data/a.rvk");
  state.gamePath = root.subStr("src");
  state.modArchivePath = root.subStr("dl/SCI-7609-VA.7z");
  installStandIn(root.sub("tools"), "7z.exe");
  install();
  expectFailedWith(modMissingLine(state.modArchivePath));
  EXPECT_TRUE(toolRuns().empty());
  EXPECT_FALSE(std::filesystem::exists(gameDir() / "Data"));
}

}  // namespace
