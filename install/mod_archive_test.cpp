#include "install/mod_archive.h"

#include <gtest/gtest.h>

#include "tests/install_fixture.h"

namespace {

// What the real archives of tests/mod_archive_test.sh do not show: a
// 7-Zip that does not know a switch is no damaged download, and tar's names.
TEST(SevenZipListing, AnAnswerNotReadIsNoVerdict) {
  EXPECT_EQ(parseSevenZipListing("", "Command Line Error:\nUnsupported switch: -scc\n", false).verdict,
            ModArchiveVerdict::Unknown);
  EXPECT_EQ(parseTarListing("./Mod/\n./Mod/Data-VA/\n./Mod/Data-VA/x\n").root, "Mod/");
  EXPECT_EQ(parseTarListing("Other/x\n").verdict, ModArchiveVerdict::NotTheMod);
}

struct ModArchive : InstallSandbox {};

TEST_F(ModArchive, AnArchiveThatIsGoneEndsTheJobBeforeTheBaseGame) {
  root.write("src/Data/a.rvk");
  choices.gamePath = root.subStr("src");
  choices.modArchivePath = root.subStr("dl/SCI-7609-VA.7z");
  installStandIn(root.sub("tools"), "7z.exe");
  install();
  expectFailedWith(modMissingLine(choices.modArchivePath));
  EXPECT_TRUE(toolRuns().empty());
  EXPECT_FALSE(std::filesystem::exists(gameDir() / "Data"));
}

}  // namespace
