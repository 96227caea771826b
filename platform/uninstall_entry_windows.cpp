/*
 * Windows side of the uninstall entry: writes, reads and deletes the per-user Uninstall registry
 * key under HKEY_CURRENT_USER, and removes installed files and the running uninstaller's own
 * files. UTF-8 strings become wide strings through pathFromUtf8 before they reach the registry,
 * and values read back go through pathToUtf8. A file that cannot be deleted now is either moved
 * into a folder set aside or left to a cmd.exe command that the RunOnce key runs at the next
 * log-on. uninstallHasWindow always answers true here.
 */
#include "platform/uninstall_entry.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

// Writing, reading and removing the entry all use this one key path.
constexpr const wchar_t* kEntryKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TKR-Native-Port";
// The system runs each value under RunOnce once at the next log-on and then deletes it.
constexpr const wchar_t* kRunOnceKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// A string that pathFromUtf8 cannot convert becomes the empty wide string, so the value is still
// written, only empty.
std::wstring wide(const std::string& utf8) {
  const std::optional<fs::path> path = pathFromUtf8(utf8);
  return path ? path->native() : std::wstring();
}

bool setText(HKEY key, const wchar_t* name, const std::wstring& value) {
  // REG_SZ takes its size in bytes, including the terminating NUL. A 5-character value gives (5 +
  // 1) * 2 = 12 bytes.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool setNumber(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

}  // namespace

bool writeUninstallEntry(const UninstallEntry& entry) {
  HKEY key = nullptr;
  // RegCreateKeyExW also opens a key that exists already, so a rewrite overwrites each value in
  // place.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kEntryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Every value is tried even after one fails: in "setText(...) && ok" the call comes first, and
  // ok only records whether all of them succeeded.
  bool ok = setText(key, L"DisplayName", L"Thrask Kovarra Native Port");
  ok = setText(key, L"DisplayVersion", L"1.0.4") && ok;
  ok = setText(key, L"Publisher", L"Braskwell") && ok;
  ok = setText(key, L"InstallLocation", wide(entry.installLocation)) && ok;
  ok = setText(key, L"DisplayIcon", wide(entry.displayIcon)) && ok;
  ok = setText(key, L"UninstallString", wide(entry.uninstallString)) && ok;
  ok = setText(key, L"QuietUninstallString", wide(entry.quietUninstallString)) && ok;
  ok = setNumber(key, L"EstimatedSize", entry.estimatedSizeKiB) && ok;
  ok = setText(key, L"ModifyPath", wide(entry.modifyPath)) && ok;
  // NoModify 0 keeps the Modify action that runs ModifyPath, while NoRepair 1 hides a separate
  // Repair action.
  ok = setNumber(key, L"NoModify", 0) && ok;
  ok = setNumber(key, L"NoRepair", 1) && ok;
  RegCloseKey(key);
  return ok;
}

std::optional<std::string> uninstallEntryLocation() {
  HKEY key = nullptr;
  // No key means no entry, so nullopt.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kEntryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, bytes = 0;
  std::wstring text;
  // The first query passes no buffer; it only asks for the value's type and its size in bytes.
  if (RegQueryValueExW(key, L"InstallLocation", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // One wchar_t more than the reported size leaves room for a NUL when the stored value lacks
    // one; an odd byte count rounds down.
    text.resize(bytes / sizeof(wchar_t) + 1);
    if (RegQueryValueExW(key, L"InstallLocation", nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()),
                         &bytes) != ERROR_SUCCESS) {
      text.clear();
    }
    // Cuts at the first NUL, dropping the spare slot and any terminator the value carried.
    text.resize(wcsnlen(text.c_str(), text.size()));
  }
  RegCloseKey(key);
  // When the key exists but holds no REG_SZ InstallLocation, text stays empty and an empty string
  // is returned, not nullopt.
  return pathToUtf8(fs::path(text));
}

bool removeUninstallEntry() {
  const LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, kEntryKey);
  // A key that is not there counts as removed.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool uninstallHasWindow() { return true; }

bool removeInstalledFile(const fs::path& file) {
  if (DeleteFileW(file.c_str())) return true;
  const DWORD error = GetLastError();
  // A file or folder that is already missing counts as removed.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;  // gone already
  const DWORD attributes = GetFileAttributesW(file.c_str());
  // Only the read-only mark is dealt with; any other reason the delete failed keeps the file.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  // Clears just that bit and keeps the file's other attributes.
  if (!SetFileAttributesW(file.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
  if (DeleteFileW(file.c_str())) return true;
  // Puts the read-only mark back when the second delete fails as well.
  SetFileAttributesW(file.c_str(), attributes);  // it stays, as it was
  return false;
}

namespace {

// Has the system's own cmd.exe run commands at the user's next log-on.
bool atNextLogOn(const std::wstring& name, const std::wstring& commands) {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  // Zero means the call failed; a length of MAX_PATH or more means the buffer was too small.
  if (length == 0 || length >= MAX_PATH) return false;
  const std::wstring command = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c " + commands;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The value name identifies the command under RunOnce: writing the same name again replaces the
  // earlier command.
  const bool ok = setText(key, name.c_str(), command);
  RegCloseKey(key);
  return ok;
}

}  // namespace

bool removeOwnFile(const fs::path& file, const fs::path& aside) {
  // A file not in use is simply deleted.
  if (DeleteFileW(file.c_str())) return true;
  // A running program's file may still be moved on its volume: out of the
  // installation into aside, which goes at the next log-on.
  std::error_code ec;
  fs::create_directories(aside, ec);
  // The file keeps its own name inside aside; MOVEFILE_REPLACE_EXISTING lets it replace a file of
  // that name already there.
  const fs::path moved = aside / file.filename();
  if (MoveFileExW(file.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // At the next log-on, rd /s /q removes the whole aside folder with everything moved into it.
    atNextLogOn(L"TKR-Native-Port uninstaller", L"rd /s /q \"" + aside.native() + L"\"");
    return true;
  }
  // MoveFileExW without MOVEFILE_COPY_ALLOWED does not cross volumes; the aside folder, now
  // unused, is removed if it is empty.
  fs::remove(aside, ec);
  // Another volume: the file itself goes at the next log-on, and with it
  // its folder and the installation's when they are empty then.
  const fs::path folder = file.parent_path();
  // The file name in the value name gives each own file a RunOnce command of its own. The commands
  // joined by & run one after another, and rd without /s removes only folders that are empty by
  // then.
  return atNextLogOn(L"TKR-Native-Port uninstaller " + file.filename().native(),
                     L"del /f /q \"" + file.native() + L"\" & rd \"" + folder.native() + L"\" & rd \"" +
                         folder.parent_path().native() + L"\"");
}
