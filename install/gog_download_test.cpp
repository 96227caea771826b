/*
 * Checks the listing parser and digest on sample innoextract lines, and checks downloadParts on a
 * temporary folder. The first test covers CRLF and LF endings, a file without a checksum, a
 * warning line, a SHA-256 line, and how the digest depends on kind and path. The second covers
 * case, another download's part, a partial name, a folder and a missing folder.
 */
#include "install/gog_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/temp_dir.h"

namespace {

// The checksum each listed line keeps, and what the listing's digest makes
// of the kinds: SHA-1 is the record's; any kind names the installer.
TEST(InstallerListing, EachLineKeepsItsChecksumAndTheDigestNamesTheFiles) {
  const std::string sha1 = "90112 SHA-1 B78D6810A12391AB194BE8E909DAF74CFC3235D1 app/Data/Ambient.rvk\r\n";
  const std::string sha256 =
      "90112 SHA-256 98da62a21a63c5f318d2b95c7877e0ccc3c4b981ecfafa2650387072e55237d8 app/Data/Ambient.rvk\n";
  // The warning line is not a file, so bytes is 90112 + 12.
  const InstallerListing one = parseInstallerListing(sha1 + "12 app/Tkr.ini\nWarning: x\n", true);
  ASSERT_EQ(one.files.size(), 2u);
  EXPECT_EQ(one.files[0].path, "app/Data/Ambient.rvk");
  EXPECT_EQ(one.files[0].sha1, "b78d6810a12391ab194be8e909daf74cfc3235d1");
  EXPECT_EQ(one.files[0].checksum, "SHA-1 b78d6810a12391ab194be8e909daf74cfc3235d1");
  EXPECT_EQ(one.bytes, 90124u);
  EXPECT_EQ(listingDigest(one), "");  // a file without a checksum: no digest

  const InstallerListing newer = parseInstallerListing(sha256, true);
  ASSERT_EQ(newer.files.size(), 1u);
  EXPECT_EQ(newer.files[0].path, "app/Data/Ambient.rvk");
  EXPECT_EQ(newer.files[0].sha1, "");  // not a SHA-1: the record's sum is taken from the file
  const InstallerListing first = parseInstallerListing(sha1, true);
  // A SHA-1 hex digest is 40 characters, and the same text parsed twice digests the same.
  EXPECT_EQ(listingDigest(first).size(), 40u);
  EXPECT_EQ(listingDigest(first), listingDigest(parseInstallerListing(sha1, true)));
  EXPECT_NE(listingDigest(newer), "");
  // The same size and path under another checksum kind changes the digest, and so does another
  // path below.
  EXPECT_NE(listingDigest(newer), listingDigest(first));
  const InstallerListing renamed = parseInstallerListing("90112 SHA-1 b78d6810a12391ab194be8e909daf74cfc3235d1 app/Data/B.rvk\n", true);
  EXPECT_NE(listingDigest(renamed), listingDigest(first));
}

// Only the two .bin parts of setup_x_(1) count, with the uppercase one first. The .bin.part file,
// the folder and setup_other's part are left out.
TEST(DownloadParts, TheBinFilesOfThisDownloadBesideIt) {
  TempDir t;
  t.write("dl/setup_x_(1).exe");
  t.write("dl/setup_x_(1)-2.bin");
  t.write("dl/SETUP_X_(1)-1.BIN");
  t.write("dl/setup_other-1.bin");
  t.write("dl/setup_x_(1)-3.bin.part");
  t.mkdir("dl/setup_x_(1)-4.bin");
  const std::vector<std::filesystem::path> parts = downloadParts(t.sub("dl/setup_x_(1).exe"));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(pathToUtf8(parts[0].filename()), "SETUP_X_(1)-1.BIN");
  EXPECT_EQ(pathToUtf8(parts[1].filename()), "setup_x_(1)-2.bin");
  // The installer itself need not exist: its part is found by name alone, and a missing folder
  // gives none.
  EXPECT_TRUE(downloadParts(t.sub("dl/setup_other.exe")).size() == 1);
  EXPECT_TRUE(downloadParts(t.sub("nowhere/setup_x_(1).exe")).empty());
}

}  // namespace
