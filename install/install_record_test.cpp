// A name the record lists is a file inside the installation, or nothing.

#include <gtest/gtest.h>

#include "install/install_record.h"

namespace {

namespace fs = std::filesystem;

TEST(InsidePath, OnlyNamesInsideTheInstallation) {
  const fs::path prefix = fs::path("base") / "inst";
  struct Case {
    const char* name;
    bool inside;
  };
  const Case cases[] = {
      {"game/Data/x.rvk", true}, {"Play.bat", true},     {"a b/c d.txt", true},  {"..x/y..", true},
      {"", false},               {"../x", false},        {"a/../../x", false},   {"a/..", false},
      {"./x", false},            {"a/./x", false},       {"a//x", true},        {"a/", false},
      {"/abs/x", false},         {"..", false},          {".", false},
  };
  for (const Case& c : cases) {
    const std::optional<fs::path> path = insidePath(prefix, c.name);
    EXPECT_EQ(path.has_value(), c.inside) << c.name;
    if (path && c.inside) EXPECT_EQ(*path, (prefix / c.name).make_preferred()) << c.name;
  }
  // A prefix that ends in a separator, or none at all.
  for (const fs::path& other : {fs::path("base") / "", fs::path()}) {
    EXPECT_EQ(*insidePath(other, "a/b"), (other / "a/b").make_preferred()) << other;
  }
#ifdef _WIN32
  for (const char* name : {"C:/x", "C:x", "a\\..\\..\\x", "\\x"}) EXPECT_FALSE(insidePath(prefix, name)) << name;
#else
  // A backslash or a colon is part of a name here.
  EXPECT_EQ(*insidePath(prefix, "a\\b:c"), prefix / "a\\b:c");
  EXPECT_FALSE(insidePath(prefix, "a\\b/../../c"));
#endif
}

}  // namespace
