#include "install/mod_archive.h"

#include <gtest/gtest.h>

#include "tests/install_fixture.h"

namespace {

// 7zr.exe on Windows: CRLF line ends, "\" between the parts of a path, and
// the layer folder inside one top folder.
TEST(SevenZipListing, WindowsListingWithATopFolder) {
  const std::string out =
      "\r\n7-Zip (r) 26.02\r\n\r\nListing archive: D:\\dl\\SCI-7609-VA.7z\r\n\r\n--\r\nPath = D:\\dl\\SCI-7609-VA.7z\r\n"
      "Type = 7z\r\nPhysical Size = 900\r\n\r\n----------\r\nPath = Vestrova\r\nSize = 0\r\nAttributes = D....\r\n"
      "Encrypted = -\r\n\r\nPath = Vestrova\\Data-VA\\Maps\\va.rvm\r\nSize = 300000\r\nAttributes = A....\r\n"
      "Encrypted = -\r\n\r\nPath = Vestrova\\Data-VA\\a.txt\r\nSize = 12\r\nAttributes = A....\r\nEncrypted = -\r\n\r\n";
  const ModArchiveListing listing = parseSevenZipListing(out, "", true);
  EXPECT_EQ(listing.verdict, ModArchiveVerdict::Fine);
  EXPECT_EQ(listing.root, "Vestrova/");
  EXPECT_EQ(listing.bytes, 300012u);
  ASSERT_EQ(listing.files.size(), 2u);
  EXPECT_EQ(listing.files[0].path, "Vestrova/Data-VA/Maps/va.rvm");
}

TEST(SevenZipListing, Verdicts) {
  const std::string head = "--\nPath = a.7z\nType = 7z\n\n----------\n";
  struct Case {
    const char* what;
    std::string output, errors;
    bool succeeded;
    ModArchiveVerdict verdict;
  } cases[] = {
      {"the layer at the top", head + "Path = data-va/x\nSize = 1\n\n", "", true, ModArchiveVerdict::Fine},
      {"two levels down", head + "Path = a/b/Data-VA/x\nSize = 1\n\n", "", true, ModArchiveVerdict::NotTheMod},
      {"no entries", head, "", true, ModArchiveVerdict::NotTheMod},
      {"a file encrypted", head + "Path = Data-VA/x\nSize = 1\nEncrypted = +\n\n", "", true,
       ModArchiveVerdict::Encrypted},
      {"names encrypted", "", "ERROR: a.7z : Cannot open encrypted archive. Wrong password?\n", false,
       ModArchiveVerdict::Encrypted},
      {"cut short", "", "Open ERROR: Cannot open the file as [7z] archive\nERRORS:\nUnexpected end of archive\n",
       false, ModArchiveVerdict::Damaged},
      {"an older 7-Zip's words", "", "Can not open the file as archive\n", false, ModArchiveVerdict::Damaged},
      {"a switch this 7-Zip does not know", "", "Command Line Error:\nUnsupported switch: -scc\n", false,
       ModArchiveVerdict::Unknown},
      {"no listing at all", "7-Zip 9.20\n", "", true, ModArchiveVerdict::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseSevenZipListing(c.output, c.errors, c.succeeded).verdict, c.verdict) << c.what;
  }
  EXPECT_EQ(parseTarListing("./Mod/\n./Mod/Data-VA/\n./Mod/Data-VA/x\n").root, "Mod/");
  EXPECT_EQ(parseTarListing("Other/x\n").verdict, ModArchiveVerdict::NotTheMod);
}

TEST(SevenZipUnpack, WhatAFailureSaid) {
  EXPECT_TRUE(unpackSaysDamaged("ERROR: CRC Failed : Vestrova/Data-VA/Maps/va.rvm\n"));
  EXPECT_TRUE(unpackSaysDamaged("ERROR: Data Error : x\n"));
  EXPECT_TRUE(unpackSaysDiskFull("ERROR: x : No space left on device\n"));
  EXPECT_TRUE(unpackSaysDiskFull("ERROR: There is not enough space on the disk.\r\n"));
  EXPECT_FALSE(unpackSaysDamaged("ERROR: Dangerous link path was ignored : a : ../b\n"));
  EXPECT_EQ(lastErrorLine("\nERROR: first\n\nERROR: Dangerous link path was ignored : a : ../b\r\n\n"),
            "Dangerous link path was ignored : a : ../b");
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
