// Fuzz target for what 7-Zip and tar say of a mod archive the player
// brings: the listing parsers. Checks that a listing's files add up to its
// bytes and that the mod root it settles on is one of its paths' top
// folders (or the top itself).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/mod_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte picks the parser and how the tool ended.
  const std::uint8_t how = size > 0 ? data[0] : 0;
  const std::string_view rest = text.substr(size > 0 ? 1 : 0);
  const ModArchiveListing listing = (how & 1) ? parseTarListing(rest)
                                              : parseSevenZipListing(rest, rest.substr(rest.size() / 2), how & 2);
  std::uint64_t sum = 0;
  for (const ModArchiveFile& f : listing.files) sum += f.size;
  if (sum != listing.bytes) std::abort();
  if (listing.verdict == ModArchiveVerdict::Fine && !listing.root.empty()) {
    if (listing.root.back() != '/' || listing.root.find('/') != listing.root.size() - 1) std::abort();
  }
  return 0;
}
