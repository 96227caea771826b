/*
 * SHA-1 through Windows CNG: each Sha1 owns a Hashing record, held in state, with a provider and
 * hash handle of its own. The constructor opens both or throws std::runtime_error carrying the
 * status; update feeds the hash, hexDigest finishes it into 20 bytes, and the destructor releases
 * both. lookAtFile reads attributes without opening the file.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>

#include "platform/file_hash.h"

namespace {

struct Hashing {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

}  // namespace

Sha1::Sha1() {
  // A provider of its own for each hash: nothing is shared between the
  // threads that hash at once.
  auto* hashing = new Hashing;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&hashing->algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0);
  if (status == 0) status = BCryptCreateHash(hashing->algorithm, &hashing->hash, nullptr, 0, nullptr, 0, 0);
  // A constructor that throws never reaches the destructor, so the provider and the record are
  // released here.
  if (status != 0) {
    if (hashing->algorithm) BCryptCloseAlgorithmProvider(hashing->algorithm, 0);
    delete hashing;
    char text[96];
    std::snprintf(text, sizeof text, "the system's SHA-1 (BCrypt) could not be started (status 0x%08lx)",
                  static_cast<unsigned long>(status));
    throw std::runtime_error(text);
  }
  state = hashing;
}

Sha1::~Sha1() {
  auto* hashing = static_cast<Hashing*>(state);
  if (hashing->hash) BCryptDestroyHash(hashing->hash);
  if (hashing->algorithm) BCryptCloseAlgorithmProvider(hashing->algorithm, 0);
  delete hashing;
}

void Sha1::update(const void* data, std::size_t size) {
  auto* hashing = static_cast<Hashing*>(state);
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // BCryptHashData takes a ULONG length, so input goes in pieces of at most 1 GiB: 3 GiB makes
    // three calls.
    const ULONG chunk = static_cast<ULONG>(size > (1u << 30) ? (1u << 30) : size);
    BCryptHashData(hashing->hash, const_cast<PUCHAR>(bytes), chunk, 0);
    bytes += chunk;
    size -= chunk;
  }
}

std::string Sha1::hexDigest() {
  unsigned char digest[20] = {};
  BCryptFinishHash(static_cast<Hashing*>(state)->hash, digest, sizeof digest, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

FileLook lookAtFile(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  // Reparse points are tested before directories, so a junction to a folder counts as a link.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return {FileLook::Kind::Link, 0};
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {FileLook::Kind::Other, 0};
  // The size joins two 32-bit halves: high 1 and low 0 give 4,294,967,296.
  return {FileLook::Kind::File, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
}
