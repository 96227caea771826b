#include "install/folder_warm.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/os.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kReaders = 4;

void warmTrees(std::vector<fs::path> roots, const std::atomic<bool>* ended) {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<fs::path> folders(roots.begin(), roots.end());
  unsigned busy = 0;
  const auto read = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    std::vector<FolderEntry> entries;
    while (true) {
      changed.wait(lock, [&] { return !folders.empty() || busy == 0; });
      if (folders.empty() || ended->load() || stopRequested()) return;
      const fs::path folder = std::move(folders.front());
      folders.pop_front();
      ++busy;
      lock.unlock();
      std::vector<fs::path> inner;
      try {
        std::error_code ec;
        if (listFolder(folder, entries, ec)) {
          for (const FolderEntry& e : entries) {
            if (e.isFolder) {
              inner.push_back(folder / e.name);
            } else {
              (void)fs::symlink_status(folder / e.name, ec);  // the file's own entry, as a copy's stamp asks it
            }
          }
        }
      } catch (...) {  // out of memory: this folder is left to the walk
      }
      lock.lock();
      for (fs::path& f : inner) folders.push_back(std::move(f));
      --busy;
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 1; i < kReaders; ++i) threads.emplace_back(read);
  } catch (...) {  // fewer readers: the ones there do the work
  }
  read();
  {
    // A reader that saw the stop leaves the others waiting: they are woken.
    std::lock_guard<std::mutex> lock(mutex);
    folders.clear();
    changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace

void FolderWarmUp::start(std::vector<fs::path> roots) {
  end();
  ended.store(false);
  std::vector<fs::path> folders;
  for (fs::path& root : roots) {
    std::error_code ec;
    if (!root.empty() && fs::is_directory(root, ec)) folders.push_back(std::move(root));
  }
  if (folders.empty()) return;
  try {
    done = std::async(std::launch::async, warmTrees, std::move(folders), &ended);
  } catch (...) {  // no thread: the walks read the folders themselves
  }
}

void FolderWarmUp::end() {
  ended.store(true);
  if (done.valid()) done.wait();
}
