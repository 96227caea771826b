// SDL2 is loaded when the program first calls it, not when it starts.
// The system's SDL2 brings some fifty libraries with it (X11, Wayland,
// sound, input); from a cold disk loading them takes longer than a whole
// --verify of a small installation, and a run from the command line
// (--install, --verify, --repair, --uninstall /S) opens no window at all.
// Each SDL function the program calls is defined here and forwards to the
// library's own, looked up once on its first call.

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Names the library or function that could not be found, with dlerror's text when there is any,
// and ends the process with code 1. std::_Exit runs no atexit handlers and no destructors of
// statics, so nothing else of the program executes after this point.
[[noreturn]] void cannotLoad(const char* what) {
  // dlerror reports the most recent dl error, or null when none occurred since its last call,
  // hence the "not found" fallback.
  const char* why = dlerror();
  std::fprintf(stderr,
               "ERROR: Setup could not load %s (%s). Install SDL2 (the libsdl2-2.0-0 package), then run Setup "
               "again.\n",
               what, why ? why : "not found");
  // Flushed by hand because std::_Exit need not flush open streams.
  std::fflush(stderr);
  std::_Exit(1);
}

// The handle is opened on the first SDL call from any forwarder; the function-local static makes
// that happen once even with several threads. It is never closed, so every looked-up pointer stays
// valid until the process ends.
void* sdlLibrary() {
  static void* const library = [] {
    // The versioned soname is the file the runtime package installs, not the development link.
    // RTLD_NOW resolves SDL's own dependencies at once, so a broken install fails here instead of
    // during a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) cannotLoad("the SDL2 library");
    return handle;
  }();
  return library;
}

// Looks one name up in the SDL handle. dlsym on a handle searches that library and its
// dependencies, so it returns SDL's function rather than the forwarder of the same name in this
// program. A missing name ends the process, so the result is never null.
template <typename Function>
Function* sdlFunction(const char* name) {
  void* symbol = dlsym(sdlLibrary(), name);
  if (!symbol) cannotLoad(name);
  return reinterpret_cast<Function*>(symbol);
}

// Gives the return type of a function type. The primary template is left undefined, so a
// non-function type fails to compile.
template <typename Function>
struct ResultOf;
// For example, ResultOf<int(Uint32)>::type is int, the return type of SDL_Init.
template <typename Result, typename... Arguments>
struct ResultOf<Result(Arguments...)> {
  using type = Result;
};

}  // namespace

// The function's own declaration (from SDL.h) gives its type.
#define TKR_SDL_FORWARD(name, parameters, arguments)                        \
  extern "C" ResultOf<decltype(name)>::type SDLCALL name parameters {      \
    static auto* const real = sdlFunction<decltype(name)>(#name);           \
    return real arguments;                                                  \
  }

// Each line defines an extern "C" function with SDL's exact name; its static pointer is looked up
// on that function's first call only, and the first forwarder called loads the library. Parameter
// and argument lists are written by hand, but the definition must agree with SDL.h's declaration,
// so a wrong parameter list fails to compile. "return real arguments;" also serves void functions
// such as SDL_SetMainReady, since returning a void expression is allowed.
TKR_SDL_FORWARD(SDL_SetMainReady, (void), ())
TKR_SDL_FORWARD(SDL_Init, (Uint32 flags), (flags))
TKR_SDL_FORWARD(SDL_InitSubSystem, (Uint32 flags), (flags))
TKR_SDL_FORWARD(SDL_QuitSubSystem, (Uint32 flags), (flags))
TKR_SDL_FORWARD(SDL_Quit, (void), ())
TKR_SDL_FORWARD(SDL_GetError, (void), ())
TKR_SDL_FORWARD(SDL_Delay, (Uint32 ms), (ms))
TKR_SDL_FORWARD(SDL_free, (void* mem), (mem))
TKR_SDL_FORWARD(SDL_strlcpy, (char* dst, const char* src, size_t maxlen), (dst, src, maxlen))
TKR_SDL_FORWARD(SDL_PollEvent, (SDL_Event * event), (event))
TKR_SDL_FORWARD(SDL_PushEvent, (SDL_Event * event), (event))
TKR_SDL_FORWARD(SDL_HasClipboardText, (void), ())
TKR_SDL_FORWARD(SDL_GetClipboardText, (void), ())
TKR_SDL_FORWARD(SDL_SetClipboardText, (const char* text), (text))

TKR_SDL_FORWARD(SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
                (title, x, y, w, h, flags))
TKR_SDL_FORWARD(SDL_DestroyWindow, (SDL_Window * window), (window))
TKR_SDL_FORWARD(SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
TKR_SDL_FORWARD(SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
TKR_SDL_FORWARD(SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y))
TKR_SDL_FORWARD(SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
TKR_SDL_FORWARD(SDL_GetWindowBordersSize, (SDL_Window * window, int* top, int* left, int* bottom, int* right),
                (window, top, left, bottom, right))
TKR_SDL_FORWARD(SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))
TKR_SDL_FORWARD(SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
TKR_SDL_FORWARD(SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))

TKR_SDL_FORWARD(SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags), (window, index, flags))
TKR_SDL_FORWARD(SDL_CreateSoftwareRenderer, (SDL_Surface * surface), (surface))
TKR_SDL_FORWARD(SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
TKR_SDL_FORWARD(SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h))
TKR_SDL_FORWARD(SDL_RenderTargetSupported, (SDL_Renderer * renderer), (renderer))
TKR_SDL_FORWARD(SDL_SetRenderTarget, (SDL_Renderer * renderer, SDL_Texture* texture), (renderer, texture))
TKR_SDL_FORWARD(SDL_RenderSetScale, (SDL_Renderer * renderer, float scaleX, float scaleY),
                (renderer, scaleX, scaleY))
TKR_SDL_FORWARD(SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
                (renderer, r, g, b, a))
TKR_SDL_FORWARD(SDL_RenderClear, (SDL_Renderer * renderer), (renderer))
TKR_SDL_FORWARD(SDL_RenderFillRect, (SDL_Renderer * renderer, const SDL_Rect* rect), (renderer, rect))
TKR_SDL_FORWARD(SDL_RenderDrawRect, (SDL_Renderer * renderer, const SDL_Rect* rect), (renderer, rect))
TKR_SDL_FORWARD(SDL_RenderCopy,
                (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect),
                (renderer, texture, srcrect, dstrect))
TKR_SDL_FORWARD(SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
TKR_SDL_FORWARD(SDL_RenderReadPixels,
                (SDL_Renderer * renderer, const SDL_Rect* rect, Uint32 format, void* pixels, int pitch),
                (renderer, rect, format, pixels, pitch))

TKR_SDL_FORWARD(SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
                (renderer, format, access, w, h))
TKR_SDL_FORWARD(SDL_CreateTextureFromSurface, (SDL_Renderer * renderer, SDL_Surface* surface), (renderer, surface))
TKR_SDL_FORWARD(SDL_DestroyTexture, (SDL_Texture * texture), (texture))
TKR_SDL_FORWARD(SDL_SetTextureBlendMode, (SDL_Texture * texture, SDL_BlendMode blendMode), (texture, blendMode))
TKR_SDL_FORWARD(SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode), (texture, scaleMode))

TKR_SDL_FORWARD(SDL_CreateRGBSurfaceWithFormat, (Uint32 flags, int width, int height, int depth, Uint32 format),
                (flags, width, height, depth, format))
TKR_SDL_FORWARD(SDL_FreeSurface, (SDL_Surface * surface), (surface))
TKR_SDL_FORWARD(SDL_RWFromFile, (const char* file, const char* mode), (file, mode))
TKR_SDL_FORWARD(SDL_SaveBMP_RW, (SDL_Surface * surface, SDL_RWops* dst, int freedst), (surface, dst, freedst))
