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
#include "platform/ui/window/BackendChoice.h"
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

}  // namespace

namespace window {

bool WantsRealWindows(const char* m470Ui, bool headlessAsked, bool display) {
  const std::string asked = m470Ui ? m470Ui : "";
  if (asked == "headless") return false;
  if (asked == "sdl") return true;
  return !headlessAsked && display;
}

DisplayBackend* OpenRealWindows(const std::filesystem::path& library, std::string* why) {
  if (library.empty()) {
    *why = "cannot locate the platform library";
    return nullptr;
  }
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    *why = std::string("cannot load ") + library.string() + ": " + (error ? error : "unknown error");
    return nullptr;
  }
  auto create = reinterpret_cast<CreateDisplayBackendFn>(dlsym(handle, kSdlEntry));
  if (!create) {
    *why = library.string() + " has no " + kSdlEntry;
    dlclose(handle);
    return nullptr;
  }
  // The library stays loaded for the process's life: its backend is never destroyed.
  DisplayBackend* backend = create(why);
  if (!backend && why->empty()) *why = "no display";
  return backend;
}

DisplayBackend* ChooseBackend(bool realWindows, const std::filesystem::path& library) {
  if (realWindows) {
    std::string why;
    if (DisplayBackend* real = OpenRealWindows(library, &why)) return real;
    Trace("UI: real windows unavailable (" + why + "); running headless");
  }
  return new HeadlessBackend;
}

}  // namespace window

DisplayBackend& Backend() {
  std::lock_guard g(g_choiceLock);
  if (!g_backend) {
    const bool real = window::WantsRealWindows(std::getenv("M470_UI"), g_headlessAsked,
                                               EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"));
    g_backend = window::ChooseBackend(real, real ? SdlLibraryPath() : std::filesystem::path());
  }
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
