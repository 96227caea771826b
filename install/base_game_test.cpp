/*
 * Tests the base-game step: the exact command lines for innoextract and the silent installer, the
 * names the base copy leaves out, and whole installs through the InstallSandbox fixture, from a
 * game folder or from a GOG installer. Each fixture test sets choices.gamePath and environment
 * variables read by the child programs that installStandIn places, calls install(), then checks
 * the log, the files under gameDir(), the recorded tool runs and the report. Installer sources try
 * innoextract first and the silent installer only when innoextract fails. Later tests check the
 * stall limit and the progress bar during an extraction.
 */
#include "install/base_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "platform/text_path.h"
#include "platform/child_process.h"
#include "tests/install_fixture.h"

namespace {

TEST(BaseGameCommands, ExactCommandLines) {
  // Every path is quoted, even one without spaces, so the tool path, the output folder and an
  // installer name with a space each stay one argument.
  EXPECT_EQ(innoextractCommand("C:\\t\\innoextract.exe", "C:\\w\\gog-ext", "D:\\setup x.exe"),
            "\"C:\\t\\innoextract.exe\" --gog --silent --output-dir \"C:\\w\\gog-ext\" \"D:\\setup x.exe\"");
  // The target folder goes inside the /DIR= switch as one quoted token.
  EXPECT_EQ(silentInstallerCommand("D:\\setup x.exe", "C:\\w\\gog-ext"),
            "\"D:\\setup x.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"C:\\w\\gog-ext\"");
}

// Leaving a name out depends on where it sits. thumbs.db, desktop.ini and goggame files are
// dropped only at the top of Data, while .exe and .ico files are dropped in subfolders too. A bare
// "exe" or "readme.exe.txt" stays because only a real suffix counts. Every name given here is
// already lower case.
TEST(BaseGameCopy, ExclusionRules) {
  for (const char* out : {"thumbs.db", "desktop.ini", "goggame-1.ico", "goggame.hashdb", "foo.dll",
                          "maps/run.exe", "sub/icon.ico"}) {
    EXPECT_TRUE(excludedFromBaseCopy(out)) << out;
  }
  for (const char* in : {"maps/thumbs.db", "sub/desktop.ini", "sub/goggame.dat", "a.rvk", "exe",
                         "readme.exe.txt"}) {
    EXPECT_FALSE(excludedFromBaseCopy(in)) << in;
  }
}

// Adds nothing to InstallSandbox; it only gives these tests their own fixture name.
struct BaseGame : InstallSandbox {};

TEST_F(BaseGame, FolderSourceCopiesTheDataTreeWithItsExclusions) {
  // Of the nine files under Data, three are copied: a.rvk, Maps/m.rvm and Maps/Thumbs.db. The rest
  // match the exclusions, and Foo.DLL is caught despite its case. Tkr.exe lies outside Data and is
  // never copied, which gives the logged count of 3.
  for (const char* f : {"Data/a.rvk", "Data/Maps/m.rvm", "Data/Thumbs.db", "Data/desktop.ini",
                        "Data/goggame-1.ico", "Data/goggame.hashdb", "Data/Foo.DLL", "Data/Maps/run.exe",
                        "Data/Maps/Thumbs.db", "Tkr.exe"}) {
    root.write(std::string("game src/") + f, f);
  }
  choices.gamePath = root.subStr("game src");
  install();
  EXPECT_TRUE(logged("Copied 3 base file(s) from GOG copy."));
  EXPECT_EQ(readFileBytes(gameDir() / "Data/Maps/m.rvm"), "Data/Maps/m.rvm");
  // Thumbs.db survives inside Maps because that exclusion applies only at the top of Data.
  EXPECT_TRUE(std::filesystem::exists(gameDir() / "Data/Maps/Thumbs.db"));
  EXPECT_FALSE(std::filesystem::exists(gameDir() / "Data/Thumbs.db"));
  EXPECT_FALSE(std::filesystem::exists(gameDir() / "Data/Maps/run.exe"));
  // A folder source runs no extraction tool.
  EXPECT_TRUE(toolRuns().empty());
  EXPECT_TRUE(report.succeeded.load());
}

// "data" in lower case under the Classic subfolder is found, and it takes precedence over the
// top-level Data, so own.rvk is never copied.
TEST_F(BaseGame, DataFolderInAnyCaseAndTheClassicSubfolder) {
  root.write("src/THRASK KOVARRA CLASSIC/data/x.rvk");
  root.write("src/Data/own.rvk");
  choices.gamePath = root.subStr("src");
  install();
  EXPECT_TRUE(logged("Copied 1 base file(s) from GOG copy."));
  EXPECT_TRUE(std::filesystem::exists(gameDir() / "Data/x.rvk"));
  EXPECT_FALSE(std::filesystem::exists(gameDir() / "Data/own.rvk"));
}

// A Classic subfolder with no Data inside is skipped, and the top-level Data is used instead.
TEST_F(BaseGame, ClassicSubfolderWithoutDataIsPassedOver) {
  root.mkdir("src/Thrask Kovarra Classic/Other");
  root.write("src/Data/own.rvk");
  choices.gamePath = root.subStr("src");
  install();
  EXPECT_TRUE(std::filesystem::exists(gameDir() / "Data/own.rvk"));
}

// An existing but empty Data is not an error. The copy logs a count of zero and the install still
// succeeds.
TEST_F(BaseGame, EmptyDataFolderCountsZeroAndGoesOn) {
  root.mkdir("src/Data");
  choices.gamePath = root.subStr("src");
  install();
  EXPECT_TRUE(logged("Copied 0 base file(s) from GOG copy."));
  EXPECT_TRUE(report.succeeded.load());
}

TEST_F(BaseGame, FolderWithoutDataFails) {
  root.mkdir("src/Other");
  choices.gamePath = root.subStr("src");
  install();
  expectFailedWith("ERROR: Could not find Data/ folder inside GOG source.");
  // The failure happens at progress 20, the value the bar holds when the base step starts.
  EXPECT_EQ(report.progress.load(), 20);
}

TEST_F(BaseGame, InnoextractGetsTheExactArguments) {
  installStandIn(root.sub("tools"), "innoextract.exe");
  const auto installer = root.write("dl/setup_tk.EXE");
  env.set("TKR_CHILD_DATA", "Data/base.rvk");
  // The upper-case ".EXE" suffix is enough for the path to be treated as an installer without
  // gamePathIsInstaller.
  choices.gamePath = pathToUtf8(installer);  // the flag stays false: the suffix decides
  install();
  const auto runs = toolRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "innoextract");
  // The command line's quotes are gone here because each run is compared as separate arguments.
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--gog", "--silent", "--output-dir",
                                                     pathToUtf8(workDir() / "gog-ext"),
                                                     pathToUtf8(installer)}));
  // Before it, its version for the log and a look at what the installer
  // holds, which say nothing.
  const auto listings = listingRuns();
  // A --version run and a listing run both happen before the extraction, and neither is counted
  // among toolRuns.
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].args, (std::vector<std::string>{"--version"}));
  EXPECT_EQ(listings[1].args,
            (std::vector<std::string>{"--list", "--list-sizes", "--list-checksums", "--gog", "--silent", pathToUtf8(installer)}));
  EXPECT_TRUE(logged("Extracting GOG installer via innoextract..."));
  EXPECT_FALSE(logged("Running GOG installer silently (please wait)..."));
  EXPECT_TRUE(logged("Copied 1 base file(s) from GOG copy."));
  EXPECT_TRUE(report.succeeded.load());
  // The scratch work folder is removed once the run ends.
  EXPECT_FALSE(std::filesystem::exists(workDir()));
}

TEST_F(BaseGame, FailingInnoextractFallsBackToTheSilentInstaller) {
  installStandIn(root.sub("tools"), "innoextract.exe");
  const auto installer = installStandIn(root.sub("dl"), "setup_tk.exe");
  env.set("TKR_CHILD_EXIT_innoextract", "1");
  env.set("TKR_CHILD_DATA_setup_tk", "Thrask Kovarra Classic/Data/x.rvk");
  choices.gamePath = pathToUtf8(installer);
  choices.gamePathIsInstaller = true;
  install();
  const auto runs = toolRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].program, "innoextract");
  EXPECT_EQ(runs[1].program, "setup_tk");
  EXPECT_EQ(runs[1].args,
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                      "/DIR=" + pathToUtf8(workDir() / "gog-ext")}));
  // Comparing log positions shows that the innoextract attempt comes before the silent-installer
  // fallback.
  const std::size_t inno = output.find("Extracting GOG installer via innoextract...");
  const std::size_t silent = output.find("Running GOG installer silently (please wait)...");
  ASSERT_NE(inno, std::string::npos);
  ASSERT_NE(silent, std::string::npos);
  EXPECT_LT(inno, silent);
  EXPECT_TRUE(std::filesystem::exists(gameDir() / "Data/x.rvk"));
  EXPECT_TRUE(report.succeeded.load());
}

// No innoextract is installed under tools, so its line never appears. The installer exits with 2,
// so neither tool succeeds. The game folder made earlier is still there after the failure.
TEST_F(BaseGame, NoToolSucceedsFailsWithTheExtractLine) {
  const auto installer = installStandIn(root.sub("dl"), "setup_tk.exe");
  env.set("TKR_CHILD_EXIT", "2");
  choices.gamePath = pathToUtf8(installer);
  choices.gamePathIsInstaller = true;
  install();
  EXPECT_FALSE(logged("Extracting GOG installer via innoextract..."));
  expectFailedWith("ERROR: Failed to extract GOG .exe. Try pointing to an installed GOG folder.");
  EXPECT_TRUE(std::filesystem::is_directory(gameDir()));
}

// innoextract exits normally but writes no Data. That counts as a finished extraction, so the
// silent installer is not tried and only one tool run is recorded.
TEST_F(BaseGame, ExtractionWithoutDataFailsWithoutTryingTheOtherTool) {
  installStandIn(root.sub("tools"), "innoextract.exe");
  const auto installer = installStandIn(root.sub("dl"), "setup_tk.exe");
  choices.gamePath = pathToUtf8(installer);
  install();
  EXPECT_EQ(toolRuns().size(), 1u);
  expectFailedWith("ERROR: Could not find Data/ folder inside GOG source.");
}

// What the real innoextract makes of a GOG installer: the application
// folder under "app", the installer's other targets beside it. Each row is
// the tree a stand-in extraction writes, the files expected in game/Data,
// and the files that must stay out.
TEST_F(BaseGame, TheGameIsFoundWhereTheExtractionPutIt) {
  // In each row, payload is the tree the extraction writes, installed and left are paths under
  // game/Data, and silent makes innoextract exit with 1 so that the installer unpacks instead.
  struct Row {
    const char* name;
    std::vector<const char*> payload;
    std::vector<const char*> installed;  // under game/Data
    std::vector<const char*> left;       // not under game/Data
    bool silent = false;                 // innoextract fails; the installer itself unpacks
  };
  const Row rows[] = {
      {"app layout",
       {"app/Data/Maps/m.rvm", "app/Thrask.exe", "app/goggame-1.hashdb", "tmp/support.dll",
        "commonappdata/GOG.com/Thrask Kovarra/gog-settings.cfg", "__support/app/x.rvk", "__redist/r.rvk"},
       {"Maps/m.rvm"},
       {"x.rvk", "r.rvk", "gog-settings.cfg"}},
      {"app in capitals, Classic inside it",
       {"APP/THRASK KOVARRA CLASSIC/data/c.rvk", "APP/Thrask.exe"}, {"c.rvk"}, {}},
      {"Data at the top wins over app",
       {"Data/top.rvk", "app/Data/app.rvk"}, {"top.rvk"}, {"app.rvk"}},
      {"the silent installer's folder is the application folder",
       {"app/Data/app.rvk"}, {}, {"app.rvk"}, true},
  };
  // The row counter gives each row its own prefix folder: prefix-1, prefix-2, and so on.
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A prefix of its own per row: under Wine a finished engine self-test
    // may hold its working folder for a moment.
    const std::filesystem::path game = root.sub("prefix-" + std::to_string(++n)) / "game";
    env.set("TKR_SETUP_PREFIX", pathToUtf8(game.parent_path()));
    TempDir payload;
    for (const char* f : row.payload) payload.write(f, f);
    installStandIn(root.sub("tools"), "innoextract.exe");
    const auto installer = installStandIn(root.sub("dl"), "setup_tk.exe");
    // TKR_CHILD_EXIT_innoextract is set in every row, so a silent row's "1" does not carry over
    // into the rows after it.
    env.set("TKR_CHILD_PAYLOAD", payload.str()).set("TKR_CHILD_EXIT_innoextract", row.silent ? "1" : "0");
    // Clearing the output keeps logged() from matching a line left by an earlier row.
    output.clear();
    choices.gamePath = pathToUtf8(installer);
    install();
    // A row with nothing to install is one whose Data is not searched for, as in the silent row
    // where app/Data is not looked into. It must end in the missing-Data error.
    if (row.installed.empty()) {
      expectFailedWith("ERROR: Could not find Data/ folder inside GOG source.");
    } else {
      EXPECT_TRUE(report.succeeded.load());
      EXPECT_TRUE(logged("Copied " + std::to_string(row.installed.size()) + " base file(s) from GOG copy."));
    }
    for (const char* f : row.installed) EXPECT_TRUE(std::filesystem::is_regular_file(game / "Data" / f)) << f;
    for (const char* f : row.left) EXPECT_FALSE(std::filesystem::exists(game / "Data" / f)) << f;
    // The game executable, GOG's settings file and the hashdb never reach the game folder in any
    // row, whether at its top or under Data.
    for (const char* f : {"Thrask.exe", "Data/Thrask.exe", "gog-settings.cfg", "Data/goggame-1.hashdb"}) {
      EXPECT_FALSE(std::filesystem::exists(game / f)) << f;
    }
    // The work folder is removed even when the row fails.
    EXPECT_FALSE(std::filesystem::exists(workDir()));
  }
}

// The installer run silently is watched through its folder: one that stops
// writing (waiting for a part of the download, or in a window nobody sees)
// is ended once the stall limit passes; one that keeps writing, however
// slowly, runs to its end.
TEST_F(BaseGame, SilentInstallerThatStopsWritingIsEndedOneThatWritesIsNot) {
  struct Row {
    const char* name;
    const char* trickle;  // files written after the game's, and how often
    bool ended;
  };
  const Row rows[] = {
      {"writes the game, then waits for ever", nullptr, true},
      {"writes a file every 100 ms for two seconds", "20:100", false},
  };
  // The destructor restores the global limit even when an ASSERT ends the test early, so later
  // tests keep the usual limit.
  struct LimitGuard {
    std::chrono::milliseconds saved = installerStallLimit;
    ~LimitGuard() { installerStallLimit = saved; }
  } guard;
  // Three seconds keeps the test short and matches the "3 seconds" in the expected error line.
  installerStallLimit = std::chrono::seconds(3);
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    env.set("TKR_SETUP_PREFIX", root.subStr("prefix-stall-" + std::to_string(++n)));
    const auto installer = installStandIn(root.sub("dl"), "setup_tk.exe");
    env.set("TKR_CHILD_DATA", "Data/x.rvk")
        .set("TKR_CHILD_PID", root.subStr("installer.pid"))
        .set("TKR_CHILD_SLEEP_MS", row.ended ? "120000" : "0");
    if (row.trickle) {
      env.set("TKR_CHILD_TRICKLE", row.trickle);
    } else {
      // Each row sets or clears the trickle, so a row never inherits the other row's value.
      env.unset("TKR_CHILD_TRICKLE");
    }
    output.clear();
    choices.gamePath = pathToUtf8(installer);
    choices.gamePathIsInstaller = true;
    install();
    std::uint32_t pid = 0;
    // The child writes its pid here. A pid still at zero means the file was never written.
    std::ifstream(root.sub("installer.pid")) >> pid;
    ASSERT_NE(pid, 0u);
    // In both rows the installer is no longer running when install() returns.
    EXPECT_FALSE(processRunning(pid));
    if (row.ended) {
      expectFailedWith("ERROR: The GOG installer \"" + choices.gamePath +
                       "\" stopped responding: it wrote nothing for 3 seconds. Check that all of the game's setup "
                       "files from GOG are complete and in one folder, then run Setup again.");
    } else {
      // "20:100" means 20 writes 100 ms apart, about 2 s in all. Each gap of 100 ms stays well
      // under the 3 s limit, so the run is never ended.
      EXPECT_TRUE(report.succeeded.load());
      EXPECT_TRUE(logged("Copied 1 base file(s) from GOG copy."));
    }
  }
}

// The bar follows an extraction: with the installer's listing of 150 KiB,
// a stand-in that writes 150 files of 1 KiB over three seconds moves it
// between 20 and 40 (read through the state, as the page reads it), in
// order, and the run ends at 100.
TEST_F(BaseGame, TheBarMovesWithTheExtraction) {
  installStandIn(root.sub("tools"), "innoextract.exe");
  const auto installer = root.write("dl/setup_tk.exe");
  // The listing reports 153600 bytes, which is 150 × 1024. The trickle "150:20" writes 150 files
  // 20 ms apart, about 3 s, so the bar has a known total to move against.
  env.set("TKR_CHILD_STDOUT_innoextract", "153600 app/Data/x.rvk\n")
      .set("TKR_CHILD_DATA", "app/Data/base.rvk")
      .set("TKR_CHILD_TRICKLE", "150:20");
  choices.gamePath = pathToUtf8(installer);
  std::vector<int> seen;
  std::atomic<bool> done{false};
  // Every 5 ms the sampler records the progress value, but only when it differs from the last
  // value seen, so seen holds the sequence of distinct values.
  std::thread sampler([&] {
    while (!done.load()) {
      const int value = report.progress.load();
      if (seen.empty() || seen.back() != value) seen.push_back(value);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  install();
  // The sampler stops only after install() returns, so seen covers the whole run.
  done.store(true);
  sampler.join();
  EXPECT_TRUE(report.succeeded.load()) << output;
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // At least two distinct values strictly between 20 and 40 show that the bar moved during the
  // extraction, not just jumped past it.
  const auto between = std::count_if(seen.begin(), seen.end(), [](int v) { return v > 20 && v < 40; });
  std::string values;
  for (int v : seen) values += " " + std::to_string(v);
  EXPECT_GE(between, 2) << values;
  EXPECT_EQ(report.progress.load(), 100);
}

}  // namespace
