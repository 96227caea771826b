// The install log's needs on Windows.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include "platform/log_file.h"
#include "platform/os.h"

namespace fs = std::filesystem;

// SYSTEMTIME fields are already calendar values (month 1 to 12), so they are copied unchanged.
LocalTime localTimeNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

bool AppendFile::createNew(const fs::path& file, std::error_code& error) {
  close();
  // CREATE_NEW never opens what is there; the player's editor may read
  // (and Explorer may move or delete) the log while it is written.
  const HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Both "exists" codes become std::errc::file_exists. It compares equal to the EEXIST that the
  // Linux version reports, so callers test one condition on both systems.
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                ? std::make_error_code(std::errc::file_exists)
                : std::error_code(static_cast<int>(code), std::system_category());
    return false;
  }
  handle = reinterpret_cast<std::intptr_t>(h);
  return true;
}

bool AppendFile::append(std::string_view bytes) {
  if (handle == -1) return false;
  while (!bytes.empty()) {
    DWORD wrote = 0;
    // WriteFile takes a DWORD length, so the bytes go in pieces of at most 1u << 20. A 3 MiB text
    // takes three calls. A call that writes nothing ends the loop with false rather than spinning.
    const DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), bytes.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

void AppendFile::close() {
  if (handle == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  handle = -1;
}

std::string systemDescription() {
  // The version the system really is (GetVersionEx answers what the
  // manifest declares), and Wine's own version under Wine.
  std::string text = "Windows";
  // RtlGetVersion is looked up by name at run time. When it is absent or does not return 0, the
  // text stays plain "Windows" with no version.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  if (const auto rtlGetVersion =
          ntdll ? reinterpret_cast<GetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                : nullptr) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtlGetVersion(&info) == 0) {
      text += " " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + " (build " +
              std::to_string(info.dwBuildNumber) + ")";
    }
  }
  using WineVersionFn = const char*(CDECL*)();
  // wine_get_version is looked up in the same ntdll, and Wine's part is added only when it is
  // found there. When it is absent, nothing is added.
  if (const auto wineVersion =
          ntdll ? reinterpret_cast<WineVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
                : nullptr) {
    text += ", Wine " + std::string(wineVersion());
  }
  return text;
}

bool systemCanOpenFiles() { return true; }

bool openWithSystem(const std::string& file) {
  // Text that is not a valid path fails here, before the shell is asked.
  const std::optional<fs::path> path = pathFromUtf8(file);
  if (!path) return false;
  const HINSTANCE done = ShellExecuteW(nullptr, L"open", path->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success with a value above 32; smaller values are error codes.
  return reinterpret_cast<INT_PTR>(done) > 32;
}
