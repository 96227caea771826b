/*
 * SHA-1 through OpenSSL's EVP interface: the constructor makes and initialises a digest context
 * kept in state, update feeds it, hexDigest finishes it and the destructor frees it. lookAtFile
 * uses lstat, so a symbolic link is reported as a link, never as what it points to.
 */
#include <openssl/evp.h>
#include <sys/stat.h>

#include <new>

#include "platform/file_hash.h"

Sha1::Sha1() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    throw std::bad_alloc();
  }
  state = ctx;
}

Sha1::~Sha1() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state)); }

void Sha1::update(const void* data, std::size_t size) { EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state), data, size); }

std::string Sha1::hexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte gives two digits, high half first: 0x3a becomes "3a".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

FileLook lookAtFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) return {FileLook::Kind::Link, 0};
  if (!S_ISREG(st.st_mode)) return {FileLook::Kind::Other, 0};
  return {FileLook::Kind::File, static_cast<std::uint64_t>(st.st_size)};
}
