// The tests' own folders: a name an earlier run left is passed over, and a
// tree deeper than the system's path limit is removed all the same.

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

TEST(TempDir, PassesOverANameThatIsTakenAndRemovesWhatIsDeep) {
  TempDir first;
  const std::string name = pathToUtf8(first.path.filename());
  const auto nth = [&](int n) { return first.path.parent_path() / (TempDir::runPrefix() + std::to_string(n)); };
  const int next = std::stoi(name.substr(TempDir::runPrefix().size())) + 1;
  std::filesystem::create_directory(nth(next));  // as an earlier run of the same id and token left it
  std::filesystem::path deep;
  {
    TempDir second;
    EXPECT_EQ(second.path, nth(next + 1));
    deep = second.path;
    for (int i = 0; i < 60; ++i) deep /= "deeper-" + std::to_string(i % 10);  // 480 characters
    ASSERT_TRUE(std::filesystem::create_directories(deep));
  }
  EXPECT_FALSE(std::filesystem::exists(nth(next + 1)));
  EXPECT_TRUE(std::filesystem::exists(nth(next)) && !removeTree(nth(next)));
}
