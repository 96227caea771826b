/*
 * Implements the text and path helpers on top of std::filesystem and the os.h queries. Text
 * helpers fold only ASCII case. Path queries turn conversion or status errors into none, "." or an
 * empty string instead of throwing. Folder lookups prefer the folder inside the home directory,
 * then what the system reports. relativeUtf8 cuts the string directly when path plainly lies under
 * root, and otherwise uses lexically_relative.
 */
#include "platform/text_path.h"

#include <filesystem>
#include <system_error>

#include "platform/os.h"

namespace fs = std::filesystem;

std::string toLowerAscii(std::string text) {
  for (char& c : text) {
    // Bytes of UTF-8 sequences are 0x80 or above and never fall in A-Z, so they pass through
    // unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  // An empty suffix matches any text.
  if (text.size() < suffix.size()) return false;
  return toLowerAscii(std::string(text.substr(text.size() - suffix.size()))) ==
         toLowerAscii(std::string(suffix));
}

std::string trimWhitespace(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  // Empty or all-blank input gives an empty string.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::string joinPath(std::string_view base, std::string_view name) {
  std::string out(base);
  // An empty base gives name alone, with no leading separator. A base already ending in either
  // slash gets none added: "C:\\x\\" with "a" gives "C:\\x\\a".
  if (base.empty()) return std::string(name);
  if (base.back() != '/' && base.back() != '\\') out += pathSeparator();
  out += name;
  return out;
}

std::string homeDir() {
  // USERPROFILE is checked on every platform; an empty value counts as unset.
  std::optional<std::string> profile = envValue("USERPROFILE");
  if (profile && !profile->empty()) return *profile;
  return homeFallback();
}

namespace {

fs::file_type typeOf(const std::string& path) {
  // Empty, unconvertible and unreadable paths all map to none, so pathIsFile and pathIsDir are
  // both false for them. fs::status follows links.
  if (path.empty()) return fs::file_type::none;
  std::optional<fs::path> p = pathFromUtf8(path);
  if (!p) return fs::file_type::none;
  std::error_code ec;
  const fs::file_status st = fs::status(*p, ec);
  if (ec) return fs::file_type::none;
  return st.type();
}

}  // namespace

bool pathIsFile(const std::string& path) { return typeOf(path) == fs::file_type::regular; }

bool pathIsDir(const std::string& path) { return typeOf(path) == fs::file_type::directory; }

std::string executableDir() {
  const std::string file = executableFileName();
  if (file.empty()) return ".";
  std::optional<fs::path> p = pathFromUtf8(file);
  if (!p) return ".";
  return pathToUtf8(p->parent_path());
}

bool nameStaysInside(std::string_view name) {
  // Any ':' is rejected, which covers drive forms such as "C:x".
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    // Both separators split parts, so "a\\..\\b" fails like "a/../b"; a trailing separator leaves
    // an empty last part, so "a/" fails.
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

namespace {

// The folder of that name in the home folder when it exists, else the
// known folder when that exists, else (ownWhenNeither) the first or nothing.
std::string ownOrMoved(const char* name, KnownFolder which, bool ownWhenNeither) {
  std::string own = joinPath(homeDir(), name);
  if (pathIsDir(own)) return own;
  // The system's folder is asked for only when the home copy is missing.
  std::string moved = knownFolder(which);
  if (!moved.empty() && pathIsDir(moved)) return moved;
  return ownWhenNeither ? own : std::string();
}

}  // namespace

std::string downloadsDir() { return ownOrMoved("Downloads", KnownFolder::Downloads, true); }

std::string desktopDir() { return ownOrMoved("Desktop", KnownFolder::Desktop, false); }

std::string relativeUtf8(const fs::path& path, const fs::path& root) {
  const auto separator = [](auto c) { return c == '/' || c == fs::path::preferred_separator; };
  const auto& whole = path.native();
  const auto& base = root.native();
  // The fast path needs a root without a trailing separator, the same leading text, and a
  // separator right after it. Root "/g" with "/g/Data/x.rvk" gives rest "Data/x.rvk", while
  // "/gx/a" fails because 'x' follows the root.
  if (!base.empty() && !separator(base.back()) && whole.size() > base.size() + 1 &&
      whole.compare(0, base.size(), base) == 0 && separator(whole[base.size()])) {
    const auto rest = whole.substr(base.size() + 1);
    // Because rest never ends in a separator, rest[i + 1] exists whenever rest[i] is one. The
    // leading '.' test catches "./x" and "..".
    bool plain = !separator(rest.front()) && !separator(rest.back()) && rest.front() != '.';
    for (std::size_t i = 0; plain && i < rest.size(); ++i) {
      // "//", "." and ".." elements: the long way, which knows them
      if (separator(rest[i]) && (separator(rest[i + 1]) || rest[i + 1] == '.')) plain = false;
    }
    if (plain) return genericUtf8(fs::path(rest));
  }
  // Everything else, such as a root ending in a separator or a path outside root, goes through
  // lexically_relative, which can give ".." parts or an empty result.
  return genericUtf8(path.lexically_relative(root));
}
