/*
 * Checks that splitIntoShares puts every file in exactly one share for both separators and several
 * counts. The listing includes a folder spelled in two letter cases and a zero-byte file. The
 * tests also bound each share's bytes, check how shareCount clamps to cores, to 8 and to
 * minShareBytes, and check which files the solid probe picks. sharesOf repeats innoextract's
 * matching so the patterns are judged as the program would judge them.
 */
#include "install/installer_shares.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using File = InstallerListing::File;

// Which share each file falls in, matched as innoextract matches a
// pattern: the path from the top, whole names, letter case aside.
std::vector<int> sharesOf(const std::vector<File>& files, const std::vector<std::vector<std::string>>& shares,
                          char separator) {
  // ASCII-only lowering, as the matching sets letter case aside.
  const auto lower = [](std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
  };
  std::vector<int> found;
  for (const File& f : files) {
    const std::string path = lower(std::string(1, separator) + f.path);
    int matches = 0, which = -1;
    for (std::size_t k = 0; k < shares.size(); ++k) {
      for (const std::string& p : shares[k]) {
        const std::string pattern = lower(p);
        // Matches the file itself or a folder above it; requiring the separator after the pattern
        // keeps "/app/data/d0" from matching "/app/data/d01".
        if (path == pattern || path.rfind(pattern + separator, 0) == 0) {
          ++matches;
          which = static_cast<int>(k);
        }
      }
    }
    // Zero matches give -1, two give -3: any negative value fails the check below.
    found.push_back(matches == 1 ? which : -1 - matches);
  }
  return found;
}

TEST(InstallerShares, EveryFileInExactlyOneShareOfAboutEqualBytes) {
  for (const char sep : {'/', '\\'}) {
    const std::string s(1, sep);
    std::vector<File> files;
    for (int d = 0; d < 4; ++d) {
      for (int f = 0; f < 100; ++f) files.push_back({"app" + s + "Data" + s + "d0" + std::to_string(d) + s + "f" + std::to_string(f), 1000});
    }
    // "data" against "Data" must land in the same folder node.
    files.push_back({"app" + s + "data" + s + "Other.rvk", 50000});  // another spelling of Data
    files.push_back({"tmp" + s + "x.dll", 10});
    files.push_back({"app" + s + "Tkr.ini", 0});
    for (const std::size_t count : {1u, 2u, 3u, 8u}) {
      const auto shares = splitIntoShares(files, count);
      SCOPED_TRACE(std::to_string(count) + " shares, separator " + s);
      // With 400 small files spread over four folders, every count tried fills exactly that many
      // shares.
      ASSERT_EQ(shares.size(), count);
      std::map<int, std::uint64_t> bytes;
      const std::vector<int> in = sharesOf(files, shares, sep);
      for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_GE(in[i], 0) << files[i].path;  // in no share (-1) or several (-2, ...)
        bytes[in[i]] += files[i].size;
      }
      // Total bytes are 400,000 + 50,000 + 10 = 450,010; the 50,000 slack allows for the one file
      // that cannot be split.
      for (const auto& [share, b] : bytes) EXPECT_LE(b, 450010 / count + 50000) << share;
      for (const auto& share : shares) {
        for (const std::string& p : share) EXPECT_EQ(p[0], sep) << p;  // anchored at the top
      }
    }
  }
}

TEST(InstallerShares, HowManyPay) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  EXPECT_EQ(shareCount(60 * kMiB, 2, 16 * kMiB), 2u);
  EXPECT_EQ(shareCount(20 * kMiB, 4, 16 * kMiB), 1u);
  EXPECT_EQ(shareCount(4000 * kMiB, 32, 16 * kMiB), 8u);
  EXPECT_EQ(shareCount(4000 * kMiB, 1, 16 * kMiB), 1u);
  // A zero minShareBytes leaves cores alone to decide.
  EXPECT_EQ(shareCount(10, 4, 0), 4u);
}

TEST(InstallerShares, TheProbeTakesFilesFarIntoTheListing) {
  std::vector<File> files;
  for (int i = 0; i < 8; ++i) files.push_back({"app/f" + std::to_string(i), i == 7 ? 0u : 100u});
  const SolidProbe probe = solidProbe(files);
  // f7 has no bytes, so 7 sized files remain and their positions 6, 5 and 3 are taken.
  EXPECT_EQ(probe.patterns, (std::vector<std::string>{"/app/f6", "/app/f5", "/app/f3"}));
  EXPECT_EQ(probe.bytes, 300u);
  // A single sized file is too few for a probe.
  EXPECT_TRUE(solidProbe({{"app/only", 5}}).patterns.empty());
}

}  // namespace
