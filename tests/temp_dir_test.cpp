// The tests' own folders: a name that is taken is passed over, and a tree
// deeper than the system's path limit is removed all the same.

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(TempDir, PassesOverANameThatIsTakenAndRemovesWhatIsDeep) {
  TempDir first;
  const std::string name = pathToUtf8(first.path.filename());
  ASSERT_EQ(name.rfind(TempDir::runPrefix(), 0), 0u) << name;
  const int next = std::stoi(name.substr(TempDir::runPrefix().size())) + 1;
  // An earlier run of the same process id and token left the next names.
  for (int taken : {next, next + 1}) {
    const fs::path left = first.path.parent_path() / (TempDir::runPrefix() + std::to_string(taken));
    fs::create_directory(left);
    std::ofstream(left / "kept.txt") << "an earlier run's";
  }
  fs::path deep;
  {
    TempDir second;
    EXPECT_EQ(second.path.filename(), fs::path(TempDir::runPrefix() + std::to_string(next + 2)));
    // 60 folders of 8 characters: past 260 characters in all.
    deep = second.path;
    for (int i = 0; i < 60; ++i) deep /= "deeper-" + std::to_string(i % 10);
    std::error_code ec;
    fs::create_directories(deep, ec);
    ASSERT_FALSE(ec) << ec.message();
    std::ofstream(deep / "bottom.txt") << "x";
    ASSERT_TRUE(fs::exists(deep / "bottom.txt"));
  }
  EXPECT_FALSE(fs::exists(first.path.parent_path() / (TempDir::runPrefix() + std::to_string(next + 2))));
  for (int taken : {next, next + 1}) {
    const fs::path left = first.path.parent_path() / (TempDir::runPrefix() + std::to_string(taken));
    EXPECT_EQ(readFileBytes(left / "kept.txt"), "an earlier run's");
    EXPECT_FALSE(removeTree(left));
    EXPECT_FALSE(fs::exists(left));
  }
}

}  // namespace
