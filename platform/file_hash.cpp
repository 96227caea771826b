#include "platform/file_hash.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

std::optional<FileSum> sumFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One buffer a thread: most files are small, and a buffer made for each
  // was a megabyte cleared for every one of them.
  thread_local std::vector<char> buffer(1 << 20);
  Sha1 sha1;
  FileSum sum;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    sha1.update(buffer.data(), n);
    sum.size += n;
  }
  if (in.bad()) return std::nullopt;
  sum.sha1 = sha1.hexDigest();
  return sum;
}

void onFileReaders(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr thrown;
  std::atomic<bool> failed{false};
  const auto take = [&] {
    try {
      for (std::size_t i = next++; i < count && !failed.load(); i = next++) work(i);
    } catch (...) {
      if (!failed.exchange(true)) thrown = std::current_exception();
    }
  };
  // More readers than cores: a cold disk answers many small reads at once
  // in about the time of one (on the bench's disk, 16 readers read the
  // 3,400 files of an installation in 85 ms, two in 205 ms), and hashing
  // waits on the disk far more than on the processor.
  const std::size_t readers = std::min<std::size_t>(kFileReaders, count);
  std::vector<std::thread> threads;
  threads.reserve(readers);
  try {
    for (std::size_t i = 1; i < readers; ++i) threads.emplace_back(take);
  } catch (...) {  // a thread that cannot start: the ones started end first
    failed.store(true);
    for (std::thread& t : threads) t.join();
    throw;
  }
  take();
  for (std::thread& t : threads) t.join();
  if (thrown) std::rethrow_exception(thrown);
}

std::vector<std::optional<FileSum>> sumFiles(const std::vector<std::filesystem::path>& files,
                                             std::atomic<std::size_t>* done) {
  std::vector<std::optional<FileSum>> sums(files.size());
  onFileReaders(files.size(), [&](std::size_t i) {
    sums[i] = sumFile(files[i]);
    if (done) ++*done;
  });
  return sums;
}
