// The backend choice, the headless backend, and rendering a window to PNG.

#include "platform/ui/Backend.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/ui/UiTrace.h"
#include "platform/ui/window/BackendChoice.h"
#include "platform/ui/window/Render.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

constexpr const char* kSdlLibrary = "libm470_ui_sdl.so";
constexpr const char* kSdlEntry = "M470CreateDisplayBackend";
// The library SDL2 is loaded from, and the Debian package that brings it.
constexpr const char* kSdlSoname = "libSDL2-2.0.so";
constexpr const char* kSdlPackage = "libsdl2-2.0-0";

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
HeadlessReason g_why;
bool g_headlessAsked = false;

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The real-window library lies beside this library, as the program found it (its folder named
// from the program's own real folder, as "bin/../lib": the name a person looks for says "lib").
std::filesystem::path SdlLibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Backend), &info) || !info.dli_fname) return {};
  return (std::filesystem::path(info.dli_fname).parent_path() / kSdlLibrary).lexically_normal();
}

HeadlessReason Reason(HeadlessCause cause, std::string text) { return HeadlessReason{cause, std::move(text)}; }

// What a person does about a library the window library needs that the machine lacks.
std::string MissingDependencyHint(const std::string& loaderError) {
  if (loaderError.find(kSdlSoname) == std::string::npos) return {};
  return std::string("; install Debian's package ") + kSdlPackage;
}

}  // namespace

namespace window {

HeadlessReason RealWindowsRefusal(const char* m470Ui, bool headlessAsked, bool display) {
  const std::string asked = m470Ui ? m470Ui : "";
  if (asked == "headless") return Reason(HeadlessCause::TurnedOff, "windows are turned off (M470_UI=headless)");
  if (asked == "sdl") return {};
  if (headlessAsked) return Reason(HeadlessCause::TurnedOff, "windows are turned off by the program");
  if (!display) {
    return Reason(HeadlessCause::NoDisplay, "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
  return {};
}

DisplayBackend* OpenRealWindows(const std::filesystem::path& library, HeadlessReason* why) {
  if (library.empty()) {
    *why = Reason(HeadlessCause::NoLibrary,
                  "the window library cannot be found: the platform library's own path is unknown");
    return nullptr;
  }
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    const std::string loader = text ? text : "unknown error";
    std::error_code error;
    if (library.has_parent_path() && !std::filesystem::exists(library, error)) {
      *why = Reason(HeadlessCause::NoLibrary,
                    "the window library " + library.string() + " is missing: this build lacks the real-window backend");
    } else {
      *why = Reason(HeadlessCause::NoLibrary, "the window library " + library.string() + " cannot be loaded (" +
                                                  loader + ")" + MissingDependencyHint(loader));
    }
    return nullptr;
  }
  auto create = reinterpret_cast<CreateDisplayBackendFn>(dlsym(handle, kSdlEntry));
  if (!create) {
    *why = Reason(HeadlessCause::NoLibrary, "the window library " + library.string() + " has no " + kSdlEntry);
    dlclose(handle);
    return nullptr;
  }
  // The library stays loaded for the process's life: its backend is never destroyed.
  std::string failure;
  DisplayBackend* backend = create(&failure);
  if (!backend) *why = Reason(HeadlessCause::DisplayFailed, failure.empty() ? "the display cannot be opened" : failure);
  return backend;
}

Choice ChooseBackend(const HeadlessReason& refusal, const std::filesystem::path& library) {
  if (refusal.cause == HeadlessCause::None) {
    HeadlessReason why;
    if (DisplayBackend* real = OpenRealWindows(library, &why)) return Choice{real, {}};
    // A path or a display's name from outside may hold anything: the sentence stays one line.
    why.text = OneLine(why.text);
    Trace("UI: real windows unavailable (" + why.text + "); running headless");
    return Choice{new HeadlessBackend, why};
  }
  return Choice{new HeadlessBackend, refusal};
}

Choice ChooseFromEnvironment(bool headlessAsked, const std::filesystem::path& library) {
  return ChooseBackend(
      RealWindowsRefusal(std::getenv("M470_UI"), headlessAsked, EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")),
      library);
}

}  // namespace window

namespace {

// Called with the choice's lock held.
void ChooseOnce() {
  if (g_backend) return;
  const window::Choice chosen = window::ChooseFromEnvironment(g_headlessAsked, SdlLibraryPath());
  g_backend = chosen.backend;
  g_why = chosen.why;
}

}  // namespace

DisplayBackend& Backend() {
  std::lock_guard g(g_choiceLock);
  ChooseOnce();
  return *g_backend;
}

HeadlessReason WhyHeadless() {
  std::lock_guard g(g_choiceLock);
  ChooseOnce();
  return g_why;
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
    if (!w || w->parent || (w->pixels.empty() && !w->pixelsDue) || w->threadId != GetCurrentThreadId()) {
      errno = EINVAL;
      return false;
    }
  }
  window::PaintHeldBeforeLooking(topLevel);
  UpdateWindow(topLevel);
  PixelView view;
  {
    window::State& s = window::GetState();
    std::lock_guard g(s.lock);
    window::Window* w = window::FindLocked(s, topLevel);
    if (!w) {
      errno = EINVAL;
      return false;
    }
    view = PixelView{window::PixelsLocked(*w), w->pixelWidth, w->pixelHeight, w->pixelWidth * 4};
  }
  return WritePixelsPng(view, path);
}

}  // namespace platform::ui
