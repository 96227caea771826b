#include "platform/display_scale.h"

#include <SDL.h>
#include <windows.h>

#include <atomic>

namespace {

// The calls of newer Windows, looked up so the program still starts on
// systems without them.
template <typename Fn>
Fn lookUp(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (!module) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

void becomeDpiAware() {
  // The manifest says so already; this covers a loader that did not read
  // it. Refused harmlessly when the awareness is set.
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  if (auto setContext = lookUp<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) return;
    if (GetLastError() == ERROR_ACCESS_DENIED) return;
  }
  using SetAwareFn = BOOL(WINAPI*)();
  if (auto setAware = lookUp<SetAwareFn>(L"user32.dll", "SetProcessDPIAware")) setAware();
}

double systemScaleAt(int x, int y) {
  UINT dpi = 0;
  // Windows 8.1 and later: the monitor's own DPI.
  using MonitorDpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  if (auto monitorDpi = lookUp<MonitorDpiFn>(L"shcore.dll", "GetDpiForMonitor")) {
    UINT dpiX = 0, dpiY = 0;
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    if (monitor && monitorDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dpiX, &dpiY) == S_OK) dpi = dpiX;
  }
  using SystemDpiFn = UINT(WINAPI*)();
  if (dpi == 0) {
    if (auto systemDpi = lookUp<SystemDpiFn>(L"user32.dll", "GetDpiForSystem")) dpi = systemDpi();
  }
  if (dpi == 0) {
    if (HDC screen = GetDC(nullptr)) {
      dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
      ReleaseDC(nullptr, screen);
    }
  }
  return dpi >= 96 ? dpi / 96.0 : 1.0;
}

namespace {

std::atomic<unsigned> changedDpi{0};

// Sees every message of the window before SDL does.
void SDLCALL watchMessage(void*, void*, unsigned int message, Uint64 wParam, Sint64) {
  if (message == WM_DPICHANGED) changedDpi.store(HIWORD(wParam));
}

}  // namespace

void watchScaleChanges() { SDL_SetWindowsMessageHook(watchMessage, nullptr); }

double takeScaleChange() {
  const unsigned dpi = changedDpi.exchange(0);
  return dpi == 0 ? 0.0 : dpi >= 96 ? dpi / 96.0 : 1.0;
}
