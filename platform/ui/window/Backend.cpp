// The backend choice, the headless backend, and rendering a window to PNG.

#include "platform/ui/Backend.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/ui/UiTrace.h"
#include "platform/ui/window/Render.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

constexpr const char* kSdlLibrary = "libm470_ui_sdl.so";
constexpr const char* kSdlEntry = "M470CreateDisplayBackend";

// Shows nothing; keeps the latest pixels of each window, for whoever asks.
class HeadlessBackend final : public DisplayBackend {
 public:
  const char* Name() const override { return "headless"; }
  void TopLevelCreated(HWND window, const RECT&, const std::string&) override {
    std::lock_guard g(m_Lock);
    m_Views[window] = PixelView{};
  }
  void TopLevelChanged(HWND, const RECT&, bool, const std::string&) override {}
  void TopLevelDestroyed(HWND window) override {
    std::lock_guard g(m_Lock);
    m_Views.erase(window);
  }
  void Present(HWND window, const PixelView& pixels, const RECT&) override {
    std::lock_guard g(m_Lock);
    m_Views[window] = pixels;
  }

 private:
  std::mutex m_Lock;
  std::map<HWND, PixelView> m_Views;
};

std::mutex g_choiceLock;
DisplayBackend* g_backend = nullptr;
bool g_headlessAsked = false;

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The real-window library lies beside this library.
std::filesystem::path SdlLibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Backend), &info) || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path() / kSdlLibrary;
}

DisplayBackend* OpenSdl(std::string* why) {
  const std::filesystem::path path = SdlLibraryPath();
  if (path.empty()) {
    *why = "cannot locate the platform library";
    return nullptr;
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    *why = std::string("cannot load ") + path.string() + ": " + (error ? error : "unknown error");
    return nullptr;
  }
  auto create = reinterpret_cast<CreateDisplayBackendFn>(dlsym(library, kSdlEntry));
  if (!create) {
    *why = std::string(path.string()) + " has no " + kSdlEntry;
    dlclose(library);
    return nullptr;
  }
  // The library stays loaded for the process's life: its backend is never destroyed.
  DisplayBackend* backend = create(why);
  if (!backend && why->empty()) *why = "no display";
  return backend;
}

DisplayBackend* Choose() {
  const char* env = std::getenv("M470_UI");
  const std::string asked = env ? env : "";
  bool wantSdl;
  if (asked == "headless") {
    wantSdl = false;
  } else if (asked == "sdl") {
    wantSdl = true;
  } else {
    wantSdl = !g_headlessAsked && (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"));
  }
  if (wantSdl) {
    std::string why;
    if (DisplayBackend* sdl = OpenSdl(&why)) return sdl;
    Trace("UI: real windows unavailable (" + why + "); running headless");
  }
  return new HeadlessBackend;
}

}  // namespace

DisplayBackend& Backend() {
  std::lock_guard g(g_choiceLock);
  if (!g_backend) g_backend = Choose();
  return *g_backend;
}

void SetHeadless() {
  std::lock_guard g(g_choiceLock);
  g_headlessAsked = true;
}

bool IsHeadless() { return std::strcmp(Backend().Name(), "headless") == 0; }

bool RenderWindowPng(HWND topLevel, const char* path) {
  {
    window::State& s = window::GetState();
    std::lock_guard g(s.lock);
    const window::Window* w = window::FindOrFailLocked(s, topLevel);
    if (!w || w->parent || w->pixels.empty() || w->threadId != GetCurrentThreadId()) {
      errno = EINVAL;
      return false;
    }
  }
  UpdateWindow(topLevel);
  PixelView view;
  {
    window::State& s = window::GetState();
    std::lock_guard g(s.lock);
    const window::Window* w = window::FindLocked(s, topLevel);
    if (!w) {
      errno = EINVAL;
      return false;
    }
    view = PixelView{const_cast<uint32_t*>(w->pixels.data()), w->pixelWidth, w->pixelHeight, w->pixelWidth * 4};
  }
  return WritePixelsPng(view, path);
}

}  // namespace platform::ui
