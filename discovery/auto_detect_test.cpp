/*
 * Checks detectSources against files and folders laid out under the fixture's home. The tests
 * cover the order in which folders are scanned, the name rules for installers and the mod archive,
 * and the fallback to usual game folders. They also cover the environment override of the game
 * path.
 */
#include <gtest/gtest.h>

#include "discovery/auto_detect.h"
#include "platform/text_path.h"
#include "tests/home_sandbox.h"

namespace {

struct AutoDetect : HomeSandbox {
  DetectedSources s;
};

TEST_F(AutoDetect, NothingAnywhereLeavesTheFieldsEmpty) {
  s = detectSources();
  EXPECT_TRUE(s.gamePath.empty());
  EXPECT_TRUE(s.modArchivePath.empty());
  EXPECT_FALSE(s.gamePathIsInstaller);
}

// The Cindral installer is excluded by name, so the classic one in Downloads wins. The Desktop
// installer is never reached, because Downloads is listed first. With an installer found, the GOG
// Games folder candidate is not tried.
TEST_F(AutoDetect, ClassicInstallerAndModInDownloads) {
  home.write("Downloads/setup_thrask_kovarra_cindral_2.exe");
  home.write("Downloads/setup_thrask_kovarra_classic_6.08dlc_(67213).exe");
  home.write("Downloads/SCI-7609-VA.7Z");
  home.write("Desktop/setup_thrask_kovarra_other.exe");
  home.mkdir("GOG Games/Thrask Kovarra");
  s = detectSources();
  EXPECT_EQ(s.gamePath, in("Downloads", "setup_thrask_kovarra_classic_6.08dlc_(67213).exe"));
  EXPECT_TRUE(s.gamePathIsInstaller);
  EXPECT_EQ(s.modArchivePath, in("Downloads", "SCI-7609-VA.7Z"));
}

// The installer test runs on the lowered name, so upper case still matches. The mod name must
// equal sci-7609-va.7z exactly, so a ".part" file fails, and a folder with that name is skipped
// because only regular files count.
TEST_F(AutoDetect, NameTestsOnTheLoweredName) {
  home.write("Downloads/SETUP_Thrask_Kovarra_Classic.EXE");
  home.write("Downloads/sci-7609-va.7z.part");
  home.mkdir("Downloads/sci-7609-va.7z");
  s = detectSources();
  EXPECT_EQ(s.gamePath, in("Downloads", "SETUP_Thrask_Kovarra_Classic.EXE"));
  EXPECT_TRUE(s.modArchivePath.empty());
}

// A folder named like an installer is not a regular file, so the scan goes on to the Desktop.
TEST_F(AutoDetect, FolderNamedLikeAnInstallerIsNotTaken) {
  home.mkdir("Downloads/setup_thrask_kovarra_x.exe");
  home.write("Desktop/setup_thrask_kovarra_y.exe");
  s = detectSources();
  EXPECT_EQ(s.gamePath, in("Desktop", "setup_thrask_kovarra_y.exe"));
}

TEST_F(AutoDetect, CurrentFolderGivesARelativePath) {
  home.write("cwd/setup_thrask_kovarra_z.exe");
  s = detectSources();
  EXPECT_EQ(s.gamePath, joinPath(".", "setup_thrask_kovarra_z.exe"));
  EXPECT_EQ(s.gamePath.substr(0, 2), std::string(".") + pathSeparator());
}

// With no installer anywhere, kHomeCandidates order decides: "GOG Games" comes before "Games", so
// it wins although both exist.
TEST_F(AutoDetect, FolderCandidatesInOrderWhenNoInstaller) {
  home.mkdir("Games/Thrask Kovarra");
  home.mkdir("GOG Games/Thrask Kovarra");
  s = detectSources();
  EXPECT_EQ(s.gamePath, joinPath(home.str(), "GOG Games/Thrask Kovarra"));
  EXPECT_FALSE(s.gamePathIsInstaller);
}

// An existing file given in TKR_SETUP_GOG_PATH is taken as an installer whatever its name.
TEST_F(AutoDetect, InstallerFileFromTheEnvironment) {
  home.write("x/my.exe");
  env.set("TKR_SETUP_GOG_PATH", home.subStr("x/my.exe"));
  s = detectSources();
  EXPECT_EQ(s.gamePath, home.subStr("x/my.exe"));
  EXPECT_TRUE(s.gamePathIsInstaller);
  EXPECT_TRUE(s.gameFromEnvironment);
  EXPECT_FALSE(s.modFromEnvironment);
}

}  // namespace
