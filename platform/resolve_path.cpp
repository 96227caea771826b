/*
 * Finds a file under base when the parts of the relative "/" path may differ from the names on
 * disk only in ASCII letter case. The path is first tried as written. Failing that, each part is
 * kept when it exists as written, or else matched against the folder's listing by its lowercase
 * form. An empty result means no match, or a name that could not be converted.
 */
#include "platform/resolve_path.h"

#include <string>
#include <system_error>

#include "platform/text_path.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

// A status error, or a not_found or none type, counts as absent; links are followed, so a dangling
// link is absent.
bool pathExists(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

bool isDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec) && !ec;
}

}  // namespace

fs::path resolvePathNoCase(const fs::path& base, std::string_view relative) {
  const std::optional<fs::path> rel = pathFromUtf8(relative);
  if (!rel) return {};
  const fs::path direct = base / *rel;
  if (pathExists(direct)) return direct;

  fs::path current = base;
  std::size_t start = 0;
  // Empty pieces from "//" or a leading or trailing "/" are skipped, so "a//b" resolves like
  // "a/b".
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view piece = relative.substr(start, end - start);
    start = end + 1;
    if (!piece.empty()) {
      const std::optional<fs::path> name = pathFromUtf8(piece);
      if (!name) return {};
      if (pathExists(current / *name)) {
        current /= *name;
      } else {
        if (!isDirectory(current)) return {};
        // Only A-Z fold, so "data/maps" can reach "Data/Maps" while "ä" never matches "Ä".
        const std::string wanted = toLowerAscii(std::string(piece));
        bool found = false;
        std::error_code ec;
        std::vector<FolderEntry> entries;
        listFolder(current, entries, ec);  // what it listed before an error still counts
        for (const FolderEntry& e : entries) {
          // The first listed entry that folds equal wins.
          if (toLowerAscii(e.utf8) == wanted) {
            current /= e.name;
            found = true;
            break;
          }
        }
        if (!found) return {};
      }
    }
    if (end == relative.size()) break;
  }
  return current;
}
