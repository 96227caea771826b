#include "platform/file_hash.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <thread>
#include <vector>

std::optional<FileSum> sumFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> buffer(1 << 20);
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

std::vector<std::optional<FileSum>> sumFiles(const std::vector<std::filesystem::path>& files,
                                             std::atomic<std::size_t>* done) {
  std::vector<std::optional<FileSum>> sums(files.size());
  std::atomic<std::size_t> next{0};
  std::exception_ptr thrown;
  std::atomic<bool> failed{false};
  const auto work = [&] {
    try {
      for (std::size_t i = next++; i < files.size() && !failed.load(); i = next++) {
        sums[i] = sumFile(files[i]);
        if (done) ++*done;
      }
    } catch (...) {
      if (!failed.exchange(true)) thrown = std::current_exception();
    }
  };
  const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  threads.reserve(cores);
  try {
    for (unsigned i = 1; i < cores && i < files.size(); ++i) threads.emplace_back(work);
  } catch (...) {  // a thread that cannot start: the ones started end first
    failed.store(true);
    for (std::thread& t : threads) t.join();
    throw;
  }
  work();
  for (std::thread& t : threads) t.join();
  if (thrown) std::rethrow_exception(thrown);
  return sums;
}
