#pragma once
// SHA-1, the checksum GOG's installers keep for each file, from the
// system's own library: OpenSSL's libcrypto on Linux, CNG (BCrypt) on
// Windows.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Sha1 {
  void* state = nullptr;  // the library's own

  Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;
  ~Sha1();

  void update(const void* data, std::size_t size);
  // The digest as 40 lower-case hex digits; the state is spent.
  std::string hexDigest();
};

// A file's size and SHA-1, read through once; nothing when it cannot be
// read whole.
struct FileSum {
  std::uint64_t size = 0;
  std::string sha1;
};
std::optional<FileSum> sumFile(const std::filesystem::path& file);

// What a check finds at a path in one look, a link not followed: nothing
// (or nothing it may look at), a link, a regular file with its size, or
// something else (a folder).
struct FileLook {
  enum class Kind { Missing, Link, File, Other };
  Kind kind = Kind::Missing;
  std::uint64_t size = 0;  // of a regular file
};
FileLook lookAtFile(const std::filesystem::path& path);

// The sums of many files, read by kFileReaders threads at once (every core,
// and the disk kept busy), in the order given; done, when given, counts the
// files read.
inline constexpr std::size_t kFileReaders = 16;
// Runs work(i) for each i below count on kFileReaders threads at once (the
// first thing one throws ends the others' taking and is thrown here).
void onFileReaders(std::size_t count, const std::function<void(std::size_t)>& work);
std::vector<std::optional<FileSum>> sumFiles(const std::vector<std::filesystem::path>& files,
                                             std::atomic<std::size_t>* done = nullptr);
