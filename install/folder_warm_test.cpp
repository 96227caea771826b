// The read-ahead of a run's source folders ends whatever the tree holds (a
// link that leads back up, a file or nothing where a folder was named), at
// end() and at the player's stop.

#include <gtest/gtest.h>

#include <chrono>

#include "install/folder_warm.h"
#include "platform/stop.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderWarmUp, EndsWhateverTheTreeHolds) {
  TempDir t;
  for (int i = 0; i < 60; ++i) t.write("mod/" + std::to_string(i % 7) + "/" + std::to_string(i) + "/f.rvm");
#ifndef _WIN32
  fs::create_directory_symlink("../..", t.sub("mod/0/loop"));  // a walk that followed it would never end
#endif
  const fs::path file = t.write("file.rvk");
  FolderWarmUp warm;
  warm.start({t.sub("mod"), file, fs::path(), t.sub("missing")});
  warm.end();
  ASSERT_TRUE(warm.done.valid());
  EXPECT_EQ(warm.done.wait_for(std::chrono::seconds(0)), std::future_status::ready);

  // Nothing to read: nothing started.
  FolderWarmUp none;
  none.start({file, t.sub("missing")});
  EXPECT_FALSE(none.done.valid());

  // The player's stop ends it; it starts again afterwards.
  requestStop();
  warm.start({t.sub("mod")});
  warm.end();
  clearStopRequest();
  warm.start({t.sub("mod")});
}  // the destructor ends it

}  // namespace
