/*
 * Unit tests for the text and path helpers: ASCII case folding, suffix matching, whitespace
 * trimming, path joining, relative paths, home and executable folders, file and folder checks,
 * environment reads, and the check that a name stays inside its folder. Some tests set environment
 * variables through EnvGuard or make files under a TempDir. Others check that pathFromUtf8 and
 * pathToUtf8 give back the same UTF-8 bytes when used with the file system.
 */
#include "platform/text_path.h"

#include <gtest/gtest.h>

#include "platform/os.h"
#include "tests/env_guard.h"
#include "tests/temp_dir.h"

namespace {

TEST(ToLowerAscii, FoldsOnlyAsciiCapitals) {
  EXPECT_EQ(toLowerAscii("Setup_Thrask_Kovarra.EXE"), "setup_thrask_kovarra.exe");
  // The two non-ASCII bytes stay as they are, and so do the ASCII characters just outside the
  // capitals (@ before A, [ after Z) and those around the lower case (` and {). Only Z folds.
  EXPECT_EQ(toLowerAscii("\xC3\x84@[`{Z"), "\xC3\x84@[`{z");
  // An embedded NUL does not end the string: the length of 3 is kept, so the helper works on the
  // whole std::string, not on a C string.
  EXPECT_EQ(toLowerAscii(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(EndsWithNoCase, SuffixRules) {
  EXPECT_TRUE(endsWithNoCase("Archive.7Z", ".7z"));
  // A text shorter than the suffix never matches, even when it is the suffix without its dot.
  EXPECT_FALSE(endsWithNoCase("exe", ".exe"));
  // The empty suffix matches every text.
  EXPECT_TRUE(endsWithNoCase("anything", ""));
  EXPECT_TRUE(endsWithNoCase(".EXE", ".exe"));
  // Only the very end counts, so a further extension after .exe makes it fail.
  EXPECT_FALSE(endsWithNoCase("setup.exe.part", ".exe"));
}

TEST(TrimWhitespace, OnlySpaceTabCrLf) {
  EXPECT_EQ(trimWhitespace("\t key \r\n"), "key");
  EXPECT_EQ(trimWhitespace(" \t\r\n "), "");
  EXPECT_EQ(trimWhitespace(""), "");
  // Vertical tab and form feed are not trimmed; only space, tab, CR and LF are.
  EXPECT_EQ(trimWhitespace("\vkey\f"), "\vkey\f");
  EXPECT_EQ(trimWhitespace("  a b  "), "a b");
}

TEST(JoinPath, SeparatorRules) {
  const std::string sep(1, pathSeparator());
  // An empty base gives the name alone, with no leading separator.
  EXPECT_EQ(joinPath("", "Downloads"), "Downloads");
  // A base that ends in either separator (backslash here, slash on the next line) gets no second
  // one.
  EXPECT_EQ(joinPath("C:\\Users\\ann\\", "Desktop"), "C:\\Users\\ann\\Desktop");
  EXPECT_EQ(joinPath("C:/games/", "x"), "C:/games/x");
  // With no trailing separator, pathSeparator() goes in between, and the slashes inside the name
  // are left as written.
  EXPECT_EQ(joinPath("C:\\Users\\ann", "GOG Games/Thrask Kovarra"),
            "C:\\Users\\ann" + sep + "GOG Games/Thrask Kovarra");
  // An empty name still adds a separator, so the result ends with one.
  EXPECT_EQ(joinPath("/home/ann", ""), "/home/ann" + sep);
}

// The quick cut gives what the long way gives, "." and ".." elements,
// doubled separators and paths outside the root included.
TEST(RelativeUtf8, AsLexicallyRelative) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path("base") / "inst";
  for (const char* tail : {"game/Data/x.rvk", "a", "game//x", "game/./x", "./x", "../x", "game/../x", ".hidden/x",
                           "game/x/", "game/.x", "caf\xc3\xa9/\xc3\xa9t\xc3\xa9.rvk"}) {
    // Each tail is joined to root's UTF-8 form with a slash and turned back into a path; a failed
    // conversion gives an empty path, which is still compared.
    const fs::path path = pathFromUtf8(pathToUtf8(root) + "/" + tail).value_or(fs::path());
    // genericUtf8 of lexically_relative is the reference; the tail is printed when they differ.
    EXPECT_EQ(relativeUtf8(path, root), genericUtf8(path.lexically_relative(root))) << tail;
  }
  // Cases: a sibling that shares only leading characters with root ("install" against "inst"),
  // root's parent, an unrelated path, root itself and root with a trailing separator.
  for (const fs::path& other : {fs::path("base") / "install" / "x", fs::path("base"), fs::path("elsewhere/x"),
                                root, fs::path("base/inst/")}) {
    EXPECT_EQ(relativeUtf8(other, root), genericUtf8(other.lexically_relative(root))) << other;
  }
}

// USERPROFILE wins only when set and non-empty; empty and unset both fall back to homeFallback(),
// which must itself give a non-empty path.
TEST(HomeDir, ProfileThenThePlatformFallback) {
  EnvGuard env;
  env.set("USERPROFILE", "/profile/ann");
  EXPECT_EQ(homeDir(), "/profile/ann");
  env.set("USERPROFILE", "");
  EXPECT_EQ(homeDir(), homeFallback());
  env.unset("USERPROFILE");
  EXPECT_EQ(homeDir(), homeFallback());
  EXPECT_FALSE(homeFallback().empty());
}

TEST(PathTests, FilesFoldersAndNothing) {
  TempDir t;
  t.write("file.txt");
  t.mkdir("folder");
  // The empty path is neither a file nor a folder.
  EXPECT_FALSE(pathIsFile(""));
  EXPECT_FALSE(pathIsDir(""));
  EXPECT_TRUE(pathIsFile(t.subStr("file.txt")));
  EXPECT_FALSE(pathIsDir(t.subStr("file.txt")));
  EXPECT_TRUE(pathIsDir(t.subStr("folder")));
  EXPECT_FALSE(pathIsFile(t.subStr("folder")));
  EXPECT_FALSE(pathIsFile(t.subStr("missing")));
  // A path on a drive letter the test expects not to exist reports no folder rather than failing.
  EXPECT_FALSE(pathIsDir("Q:\\no\\such\\drive"));
}

TEST(PathTests, NonAsciiNamesRoundTrip) {
  TempDir t;
  // A folder whose name has non-ASCII bytes is created through pathFromUtf8, then checked again by
  // its UTF-8 string.
  const std::string name = "Spiele \xC3\x84";
  const std::string folder = joinPath(t.str(), name);
  ASSERT_TRUE(std::filesystem::create_directory(*pathFromUtf8(folder)));
  EXPECT_TRUE(pathIsDir(folder));
  const std::string file = joinPath(folder, "S\xC3\xA4ve.txt");
  std::ofstream(*pathFromUtf8(file)) << "x";
  EXPECT_TRUE(pathIsFile(file));
  // UTF-8 to path and back gives the very same bytes.
  EXPECT_EQ(pathToUtf8(*pathFromUtf8(file)), file);
  // The listing gives back the same UTF-8 bytes.
  bool seen = false;
  for (const auto& e : std::filesystem::directory_iterator(t.path)) {
    // The name read back from the directory listing must equal the UTF-8 that made it.
    seen = seen || pathToUtf8(e.path().filename()) == name;
  }
  EXPECT_TRUE(seen);
}

// Byte sequences that are not valid UTF-8 just give false from both checks.
TEST(PathTests, InvalidUtf8NeverEndsTheProcess) {
  EXPECT_FALSE(pathIsDir("\xFF\xFE bad"));
  EXPECT_FALSE(pathIsFile("bad \xC3"));
}

TEST(ExecutableDir, IsTheFolderOfTheRunningProgram) {
  const std::string dir = executableDir();
  // The test stops at once if the folder comes back as "."; otherwise it must exist and carry no
  // trailing separator.
  ASSERT_NE(dir, ".");
  EXPECT_TRUE(pathIsDir(dir));
  EXPECT_NE(dir.back(), pathSeparator());
  EXPECT_FALSE(executableFileName().empty());
  EXPECT_TRUE(pathIsFile(executableFileName()));
}

TEST(Environment, ValuesRoundTripAsUtf8) {
  EnvGuard env;
  env.set("TKR_TEST_UTF8", "Spiele \xC3\x84");
  // A set value comes back byte for byte, an empty one as an empty string and an unset one as
  // nullopt, so callers can tell empty from unset.
  EXPECT_EQ(envValue("TKR_TEST_UTF8"), "Spiele \xC3\x84");
  env.set("TKR_TEST_UTF8", "");
  EXPECT_EQ(envValue("TKR_TEST_UTF8"), "");
  env.unset("TKR_TEST_UTF8");
  EXPECT_EQ(envValue("TKR_TEST_UTF8"), std::nullopt);
}

TEST(NameStaysInside, RelativeNamesOnly) {
  // Accepted: bare and nested relative names with either separator, dots inside a name, and a
  // leading dot.
  for (const char* ok : {"a", "Data/x.ini", "Data\\x.ini", "a..b/c", ".hidden"}) EXPECT_TRUE(nameStaysInside(ok)) << ok;
  // Rejected: empty, rooted by either separator, a drive letter even without a separator, any ".."
  // element, a doubled separator, and a "." element at either end.
  for (const char* bad : {"", "/etc/x", "\\x", "C:x", "C:\\x", "../x", "a/../../x", "a\\..\\x", "a//b", "./a", "a/."}) {
    EXPECT_FALSE(nameStaysInside(bad)) << bad;
  }
}

}  // namespace
