#include "platform/file_hash.h"

#include <fstream>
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
