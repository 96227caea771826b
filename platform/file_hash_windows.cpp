#include <windows.h>
#include <bcrypt.h>

#include <new>

#include "platform/file_hash.h"

namespace {

struct Hashing {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

// One provider for the process: opening it is the costly part.
BCRYPT_ALG_HANDLE sha1Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    return BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA1_ALGORITHM, nullptr, 0) == 0 ? h : nullptr;
  }();
  return provider;
}

}  // namespace

Sha1::Sha1() {
  auto* hashing = new Hashing;
  hashing->algorithm = sha1Provider();
  if (!hashing->algorithm || BCryptCreateHash(hashing->algorithm, &hashing->hash, nullptr, 0, nullptr, 0, 0) != 0) {
    delete hashing;
    throw std::bad_alloc();
  }
  state = hashing;
}

Sha1::~Sha1() {
  auto* hashing = static_cast<Hashing*>(state);
  if (hashing->hash) BCryptDestroyHash(hashing->hash);
  delete hashing;
}

void Sha1::update(const void* data, std::size_t size) {
  auto* hashing = static_cast<Hashing*>(state);
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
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
