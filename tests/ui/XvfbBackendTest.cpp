// The real-window backend on its own, driven as the window system drives it: windows appear, are
// painted in parts, move, change size and hide; the screen shows exactly the pixels presented.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImage.h"
#include "tests/support/Xvfb.h"

namespace platform::ui {
namespace {

// Window pixels as the window system keeps them, with a pattern that tells every pixel apart.
struct Pixels {
  Pixels(int width, int height, uint32_t seed) : width(width), height(height), data(size_t(width) * height) {
    Paint(RECT{0, 0, width, height}, seed);
  }

  void Paint(const RECT& part, uint32_t seed) {
    for (LONG y = part.top; y < part.bottom; ++y) {
      for (LONG x = part.left; x < part.right; ++x) {
        data[size_t(y) * width + x] =
            0xFF000000u | (((uint32_t(x) * 7 + seed * 50) & 0xFF) << 16) | (((uint32_t(y) * 5 + seed) & 0xFF) << 8) |
            ((uint32_t(x ^ y) + seed * 90) & 0xFF);
      }
    }
  }

  PixelView View() { return PixelView{.pixels = data.data(), .width = width, .height = height, .stride = width * 4}; }
  m470test::RgbImage Image() const { return m470test::ImageOfPixels(data.data(), width, height, width * 4); }

  int width;
  int height;
  std::vector<uint32_t> data;
};

// The handle only names the window to the backend; it is never followed.
HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

// The library's entry point, loaded as the window system loads it: from beside the platform
// library. It stays loaded, as there.
CreateDisplayBackendFn LoadEntryPoint() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&SetHeadless), &info) || !info.dli_fname) return nullptr;
  const std::string path = (std::filesystem::path(info.dli_fname).parent_path() / "libm470_ui_sdl.so").string();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    ADD_FAILURE() << dlerror();
    return nullptr;
  }
  auto create = reinterpret_cast<CreateDisplayBackendFn>(dlsym(library, "M470CreateDisplayBackend"));
  if (!create) ADD_FAILURE() << path << " has no M470CreateDisplayBackend";
  return create;
}

class XvfbBackendTest : public m470test::XvfbTest {
 protected:
  std::unique_ptr<DisplayBackend> OpenBackend() {
    CreateDisplayBackendFn create = LoadEntryPoint();
    if (!create) return nullptr;
    std::string why;
    std::unique_ptr<DisplayBackend> backend(create(&why));
    if (!backend) ADD_FAILURE() << "no real windows: " << why;
    return backend;
  }
};

TEST(SdlBackendTest, WithoutADisplayTheLibraryGivesNoBackendAndSaysWhy) {
  // In a process of its own: the environment changes, and SDL stays loaded.
  const m470test::ChildOutcome outcome = m470test::RunInChild([] {
    setenv("DISPLAY", ":65000", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    CreateDisplayBackendFn create = LoadEntryPoint();
    if (!create) return 10;
    std::string why;
    if (DisplayBackend* backend = create(&why)) {
      delete backend;
      return 11;
    }
    return why.find("the display :65000 cannot be opened (SDL: ") == std::string::npos ? 12 : 0;
  });
  EXPECT_TRUE(outcome.Succeeded()) << "exit code " << outcome.code;
}

TEST_F(XvfbBackendTest, TheScreenShowsThePixelsPresentedWhereTheWindowIs) {
  if (!UnderXvfb()) return;
  std::unique_ptr<DisplayBackend> backend = OpenBackend();
  ASSERT_TRUE(backend);
  EXPECT_STREQ(backend->Name(), "sdl");
  const RECT screen = backend->ScreenRect();
  EXPECT_EQ(screen.right - screen.left, 1280);
  EXPECT_EQ(screen.bottom - screen.top, 1024);

  const RECT place{100, 50, 300, 150};
  const RECT later{400, 300, 520, 380};
  const std::string before = SharedFile("background.png");
  ASSERT_TRUE(m470test::XScreenshot(later, before));

  const HWND window = FakeWindow(0x10001);
  Pixels pixels(200, 100, 1);
  backend->TopLevelCreated(window, place, "Backend pattern");
  backend->Present(window, pixels.View(), RECT{0, 0, 200, 100});
  backend->TopLevelChanged(window, place, true, "Backend pattern");
  ASSERT_NE(m470test::XWaitForWindow("Backend pattern"), 0u);
  EXPECT_TRUE(ExpectScreen(place, pixels.Image()));

  // A part: the rest keeps what it showed, and what changes after Present returned does not show.
  const RECT part{20, 10, 60, 40};
  pixels.Paint(part, 2);
  const m470test::RgbImage expected = pixels.Image();
  backend->Present(window, pixels.View(), part);
  pixels.Paint(RECT{0, 0, 200, 100}, 3);
  EXPECT_TRUE(ExpectScreen(place, expected));

  // Moved, with a new size and new pixels.
  Pixels smaller(later.right - later.left, later.bottom - later.top, 4);
  backend->TopLevelChanged(window, later, true, "Backend pattern");
  backend->Present(window, smaller.View(), RECT{0, 0, smaller.width, smaller.height});
  EXPECT_TRUE(ExpectScreen(later, smaller.Image()));

  // Hidden: the screen shows again what was there before.
  backend->TopLevelChanged(window, later, false, "Backend pattern");
  EXPECT_TRUE(ExpectScreen(later, before));
  backend->TopLevelDestroyed(window);
}

TEST_F(XvfbBackendTest, WindowsShowTheirOwnPixelsSideBySide) {
  if (!UnderXvfb()) return;
  std::unique_ptr<DisplayBackend> backend = OpenBackend();
  ASSERT_TRUE(backend);
  struct Shown {
    HWND window;
    RECT place;
    const char* title;
    uint32_t seed;
  };
  const Shown shown[] = {
      {.window = FakeWindow(0x20001), .place = RECT{10, 10, 110, 60}, .title = "First", .seed = 5},
      {.window = FakeWindow(0x20002), .place = RECT{200, 10, 330, 90}, .title = "Second", .seed = 6},
  };
  std::vector<Pixels> pixels;
  for (const Shown& s : shown) {
    pixels.emplace_back(s.place.right - s.place.left, s.place.bottom - s.place.top, s.seed);
    backend->TopLevelCreated(s.window, s.place, s.title);
    backend->TopLevelChanged(s.window, s.place, true, s.title);
    backend->Present(s.window, pixels.back().View(), RECT{0, 0, pixels.back().width, pixels.back().height});
  }
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_NE(m470test::XWaitForWindow(shown[i].title), 0u);
    EXPECT_TRUE(ExpectScreen(shown[i].place, pixels[i].Image())) << shown[i].title;
  }
  backend->TopLevelDestroyed(shown[0].window);
  backend->TopLevelDestroyed(shown[1].window);
}

}  // namespace
}  // namespace platform::ui
