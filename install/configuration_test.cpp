/*
 * Tests the configuration step: how preset patch lines are parsed and filtered, how a language
 * index or the game's language archives settle the language code, and, through whole installs,
 * what ends up in Tkr.ini and other INI files. The fixture gives every install a folder source
 * with one Data file, and patch() writes the package's default.ini-patch before install() runs.
 */
#include "install/configuration.h"

#include <gtest/gtest.h>

#include "platform/text_path.h"
#include "platform/ini_file.h"
#include "platform/resolve_path.h"
#include "tests/install_fixture.h"

namespace {

TEST(PresetLine, Parsing) {
  PresetLine p;
  // The key ends at the first "=" after "]", so the value keeps its own "=", and each part is
  // trimmed.
  ASSERT_TRUE(parsePresetLine("tkr.ini [ S ] K = a=b", p));
  EXPECT_EQ(p.file, "tkr.ini");
  EXPECT_EQ(p.section, "S");
  EXPECT_EQ(p.key, "K");
  EXPECT_EQ(p.value, "a=b");
  EXPECT_FALSE(parsePresetLine("# tkr.ini[S]K=1", p));
  EXPECT_FALSE(parsePresetLine(" \t\r", p));
  EXPECT_FALSE(parsePresetLine("tkr.ini S]K=1", p));   // no "["
  EXPECT_FALSE(parsePresetLine("tkr.ini[S K=1", p));   // no "]"
  EXPECT_FALSE(parsePresetLine("tkr.ini=[S]K", p));    // no "=" after the "]"
  // A "]" that comes before the "[" is rejected.
  EXPECT_FALSE(parsePresetLine("x]y[z=1", p));
  // Only "#" starts a comment. The trailing "\r" is trimmed away.
  ASSERT_TRUE(parsePresetLine(";tkr.ini[S]K=1\r", p));  // ";" is no comment here
  EXPECT_EQ(p.file, ";tkr.ini");
}

// Without the mod, only lines for tkr.ini in any case apply, and vfs_config_ini is still excluded.
// With the mod, every parsed line applies.
TEST(PresetLine, WhichLinesApplyWithoutTheMod) {
  auto applies = [](const char* line, bool mod) {
    PresetLine p;
    return parsePresetLine(line, p) && presetLineApplies(p, mod);
  };
  EXPECT_FALSE(applies("tkr.ini[S]vfs_config_ini=x", false));
  EXPECT_TRUE(applies("TKR.INI[S]K=1", false));
  EXPECT_FALSE(applies("Data-VA/other.ini[S]K=1", false));
  EXPECT_TRUE(applies("tkr.ini[S]VFS_CONFIG_INI=x", true));
  EXPECT_TRUE(applies("Data-VA/other.ini[S]K=1", true));
}

// The indexes 1 to 5 map to en, de, fr, pl and ru. For index 0, Auto, the archives are checked in
// the order German, Polish, Russian, with any letter case accepted, and en is the result when none
// is found. Once german.RVK exists, Auto gives de even though Polish.rvk came first.
TEST(LanguageCode, ExplicitChoicesAndAuto) {
  TempDir t;
  EXPECT_EQ(settleLanguageCode(0, t.path), "en");
  EXPECT_EQ(settleLanguageCode(3, t.path), "fr");
  EXPECT_EQ(settleLanguageCode(1, t.path), "en");
  EXPECT_EQ(settleLanguageCode(5, t.path), "ru");
  t.write("Data/Polish.rvk");
  EXPECT_EQ(settleLanguageCode(0, t.path), "pl");
  t.write("Data/german.RVK");
  EXPECT_EQ(settleLanguageCode(0, t.path), "de");
  EXPECT_EQ(settleLanguageCode(2, t.path), "de");
  EXPECT_EQ(settleLanguageCode(4, t.path), "pl");
  // An index outside the table counts as Auto.
  EXPECT_EQ(settleLanguageCode(6, t.path), "de");
  EXPECT_EQ(settleLanguageCode(-1, t.path), "de");
}

// The single Data file lets each install get past the base copy.
struct Configuration : InstallSandbox {
  void SetUp() override {
    InstallSandbox::SetUp();
    root.write("src/Data/a.rvk");
    choices.gamePath = root.subStr("src");
  }
  void patch(const std::string& text) { root.write("package/installer/preset/default.ini-patch", text); }
};

// With the default choices the keys appear in a fixed order, with adult_content 0 and coop 1, and
// every line ends in CRLF.
TEST_F(Configuration, FreshTkrIniHoldsTheNativeKeysInOrder) {
  install();
  EXPECT_TRUE(logged("Applying Classic-First preset & Native SDL2 configuration..."));
  EXPECT_EQ(readFileBytes(gameDir() / "Tkr.ini"),
            "[Native]\r\ninput = pad,touch,mouse,keyboard\r\nadult_content = 0\r\ncoop = 1\r\n"
            "scale = fit\r\nfilter = linear\r\n");
  EXPECT_EQ(report.progress.load(), 100);
}

// Patch lines are applied before the Native keys, so [Game] comes first. The comment line,
// vfs_config_ini and other.ini are skipped without the mod, and "TKR.INI" lands in the same file
// as "Tkr.ini".
TEST_F(Configuration, OptionsAndPatchWithoutTheMod) {
  choices.enableCoop = false;
  choices.enableAdultContent = true;
  patch("# preset\ntkr.ini[S]vfs_config_ini=x\r\nTKR.INI[Game]K=1\nData-VA/other.ini[S]K=1\n\n");
  install();
  // One main INI file whatever the case its lines name.
  std::size_t count = 0;
  for (const auto& e : std::filesystem::directory_iterator(gameDir())) {
    count += toLowerAscii(pathToUtf8(e.path().filename())) == "tkr.ini";
  }
  EXPECT_EQ(count, 1u);
  const std::string text = readTextFile(resolvePathNoCase(gameDir(), "tkr.ini"));
  EXPECT_EQ(text,
            "[Game]\r\nK = 1\r\n\r\n[Native]\r\ninput = pad,touch,mouse,keyboard\r\nadult_content = 1\r\n"
            "coop = 0\r\nscale = fit\r\nfilter = linear\r\n");
  EXPECT_FALSE(std::filesystem::exists(gameDir() / "Data-VA/other.ini"));
}

TEST_F(Configuration, WithTheModEveryLineApplies) {
  root.write("mod/Data-VA/x.rvk");
  choices.modArchivePath = root.subStr("mod");
  patch("tkr.ini[S]vfs_config_ini=x\nData-VA/other.ini[S]K=1\n");
  install();
  EXPECT_EQ(readFileBytes(gameDir() / "Data-VA/other.ini"), "[S]\r\nK = 1\r\n");
  EXPECT_NE(readTextFile(resolvePathNoCase(gameDir(), "tkr.ini")).find("vfs_config_ini = x"),
            std::string::npos);
}

// The existing file keeps its own name. The Native section is appended after a blank line.
TEST_F(Configuration, ExistingMainIniInAnotherCaseIsTheOneWritten) {
  root.write("prefix/game/TKR.ini", "[Display]\r\nwidth = 800\r\n");
  install();
  EXPECT_EQ(readFileBytes(gameDir() / "TKR.ini").substr(0, 36), "[Display]\r\nwidth = 800\r\n\r\n[Native]\r\n");
}

TEST_F(Configuration, LanguageCodeReachesTheCompletionLine) {
  root.write("src/Data/Russian.rvk");
  addEngine("ru");
  install();
  EXPECT_TRUE(logged("Installation completed successfully (ru)!"));
}

}  // namespace
