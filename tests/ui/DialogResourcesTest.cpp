/*
 * Checks the UI resource layer from both ends: modules that hold templates, strings and images,
 * and BMP bytes decoded directly or loaded from a file. Modules are registered under a name and
 * filled by hand, then read back through the lookup calls. BMP input comes from one builder, so a
 * broken file is a valid one with a field or its length changed. Each test registers module names
 * that no other test here uses. The thread language and the trace sink outlive a single test, so
 * the fixture sets both up and puts them back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/ui/Resources.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::ui;

namespace {

// Writes byte by byte, low byte first as BMP needs, whatever the host's byte order. The buffer
// must already reach past the field, since indexing doesn't grow it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A BMP file as a paint program writes it: file header, 40-byte info header, colour table, rows
// bottom-up (top-down with a negative height), each padded to 4 bytes.
std::vector<uint8_t> Bmp(int width, int height, int bits, const std::vector<uint32_t>& table,
                         const std::vector<std::vector<uint8_t>>& rowsTopDown, bool topDown = false) {
  // Rounds the row up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes for 9 bytes of colour.
  const size_t rowBytes = ((size_t(width) * size_t(bits) + 31) / 32) * 4;
  const size_t offset = 14 + 40 + table.size() * 4;
  // The zero fill also supplies what is never written below: the compression field at 30, where 0
  // means uncompressed, and the row padding.
  std::vector<uint8_t> b(offset + rowBytes * size_t(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, uint32_t(offset));
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(width));
  // A negative height marks top-down rows; the cast keeps its two's complement bits, so -2 is
  // stored as 0xFFFFFFFE.
  Put32(b, 22, uint32_t(topDown ? -height : height));
  Put16(b, 26, 1);
  Put16(b, 28, uint16_t(bits));
  Put32(b, 46, uint32_t(table.size()));
  // An entry is 0x00RRGGBB, which low byte first lands in the file as blue, green, red, zero.
  for (size_t i = 0; i < table.size(); ++i) Put32(b, 54 + i * 4, table[i]);
  for (int y = 0; y < height; ++y) {
    // With height 2 and bottom-up order, picture row 0 goes to file row 1 and row 1 to file row 0.
    const size_t fileRow = size_t(topDown ? y : height - 1 - y);
    // Copies the row as given, so it must be no longer than rowBytes: a longer one would spill
    // into the next row or past the buffer.
    std::copy(rowsTopDown[size_t(y)].begin(), rowsTopDown[size_t(y)].end(), b.begin() + long(offset + fileRow * rowBytes));
  }
  return b;
}

class DialogResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetThreadUILanguage(kLanguageNeutral);
    SetTraceSink([this](std::string_view line) { trace.emplace_back(line); });
  }
  void TearDown() override {
    SetThreadUILanguage(kLanguageNeutral);
    // The sink captures this fixture, which is destroyed after the test, so it must not stay
    // installed.
    SetTraceSink(nullptr);
  }
  std::vector<std::string> trace;
};

}  // namespace

TEST_F(DialogResourcesTest, ModulesAreFoundByNameWithoutCase) {
  HINSTANCE a = RegisterModule("ResTestModuleA");
  EXPECT_EQ(RegisterModule("RESTESTMODULEA"), a);
  EXPECT_EQ(GetModuleHandleA("restestmodulea"), a);
  EXPECT_EQ(GetModuleHandleA("ResTestNoSuchModule"), nullptr);
  EXPECT_NE(RegisterModule("ResTestModuleB"), a);
  // The second registration in capitals changed nothing: the module keeps the spelling it was
  // first given.
  EXPECT_EQ(ModuleName(a), "ResTestModuleA");
  EXPECT_EQ(ModuleName(reinterpret_cast<HINSTANCE>(0x1234)), "") << "a forged handle names no module";
}

// A lookup takes the variant of the thread's language and falls back to the neutral one. Entries
// added without a language are neutral; 0x0407 marks the German ones.
TEST_F(DialogResourcesTest, TemplatesAndStringsFollowTheThreadLanguage) {
  HINSTANCE m = RegisterModule("ResTestLanguages");
  DialogTemplate neutral;
  neutral.caption = "Settings";
  DialogTemplate german;
  german.caption = "Einstellungen";
  AddDialogTemplate(m, "IDD_SETTINGS", neutral);
  AddDialogTemplate(m, "IDD_SETTINGS", german, 0x0407);
  AddDialogTemplate(m, MAKEINTRESOURCEA(104), neutral);
  AddString(m, 7, "Scan");
  AddString(m, 7, "Scannen", 0x0407);
  AddString(m, 8, "Only neutral");

  char buffer[32];
  ASSERT_NE(FindDialogTemplate(m, "idd_settings"), nullptr);
  EXPECT_EQ(FindDialogTemplate(m, "idd_settings")->caption, "Settings");
  // Compares addresses, not contents: both spellings must lead to the same stored template.
  EXPECT_EQ(FindDialogTemplate(m, MAKEINTRESOURCEA(104)), FindDialogTemplate(m, "#104"))
      << "a number and its \"#n\" name are one resource";
  // The result counts the characters copied without the terminator, so "Scan" gives 4.
  EXPECT_EQ(LoadStringA(m, 7, buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "Scan");

  SetThreadUILanguage(0x0407);
  EXPECT_EQ(FindDialogTemplate(m, "IDD_SETTINGS")->caption, "Einstellungen");
  EXPECT_EQ(LoadStringA(m, 7, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Scannen");
  EXPECT_EQ(LoadStringA(m, 8, buffer, sizeof buffer), 12) << "the neutral string when the language has none";

  EXPECT_EQ(LoadStringA(m, 7, buffer, 4), 3) << "cut to the buffer, terminated";
  EXPECT_STREQ(buffer, "Sca");
  // A missing string returns 0 and also empties the buffer, so the "Sca" of the call before
  // doesn't linger.
  EXPECT_EQ(LoadStringA(m, 99, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(LoadStringA(reinterpret_cast<HINSTANCE>(0x1234), 7, buffer, sizeof buffer), 0);
}

TEST_F(DialogResourcesTest, BmpFilesOfEveryDepthDecode) {
  const uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, white = 0x00FFFFFF;
  // Index 0 of the 4-bit and 8-bit tables is white, which no pixel uses, so an index off by one
  // shows up as a wrong colour. The 24-bit and 32-bit rows hold blue, green, red; the fourth byte,
  // 9, must not reach the result, whose alpha is 0xFF at every depth.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"1 bit", Bmp(3, 2, 1, {red, blue}, {{0b01000000}, {0b10100000}})},
      {"4 bit", Bmp(3, 2, 4, {white, red, green, blue}, {{0x12, 0x30}, {0x33, 0x10}})},
      {"8 bit", Bmp(3, 2, 8, {white, red, green, blue}, {{1, 2, 3}, {3, 3, 1}})},
      {"24 bit", Bmp(3, 2, 24, {}, {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 0, 0, 255, 0, 0, 0, 0, 255}})},
      {"32 bit top-down", Bmp(3, 2, 32, {}, {{0, 0, 255, 9, 0, 255, 0, 9, 255, 0, 0, 9},
                                             {255, 0, 0, 9, 255, 0, 0, 9, 0, 0, 255, 9}}, true)},
  };
  // Every case draws the same 3x2 picture, except the 1-bit one of two colours.
  const std::vector<uint32_t> expected = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000};
  // One bit per pixel, highest bit first: 010 gives red, blue, red and 101 gives blue, red, blue.
  const std::vector<uint32_t> expected1 = {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF};
  for (const Case& c : cases) {
    ImageResource image;
    std::string why;
    ASSERT_TRUE(DecodeBmp(c.file.data(), c.file.size(), &image, &why)) << c.name << ": " << why;
    EXPECT_EQ(image.width, 3) << c.name;
    EXPECT_EQ(image.height, 2) << c.name;
    EXPECT_EQ(image.pixels, std::string(c.name) == "1 bit" ? expected1 : expected) << c.name;
  }
}

TEST_F(DialogResourcesTest, BrokenBmpFilesAreRefusedWithTheReason) {
  // 4 pixels of 3 bytes make 12-byte rows without padding, so the file is 54 + 48 = 102 bytes and
  // losing one byte already cuts a pixel.
  const std::vector<uint8_t> good = Bmp(4, 4, 24, {}, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 7)));
  // Works on a copy, so each case differs from the good file only by its own change. The offsets
  // are those Bmp writes: 10 pixel start, 18 width, 22 height, 28 depth, 46 table length; 30 is
  // the compression. A side of 16384 passes the size limit that 100000 fails, and is refused
  // because the file lacks the 16384 * 16384 * 3 bytes it claims.
  auto with = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  } cases[] = {
      {"not a BMP", with([](auto& b) { b[0] = 'P'; }), "not a BMP file"},
      {"cut in the pixels", with([](auto& b) { b.resize(b.size() - 1); }), "truncated: pixels need"},
      {"cut in the header", with([](auto& b) { b.resize(30); }), "truncated header"},
      {"too wide", with([](auto& b) { Put32(b, 18, 100000); }), "too large"},
      {"too tall", with([](auto& b) { Put32(b, 22, uint32_t(-100000)); }), "too large"},
      {"huge claimed size", with([](auto& b) { Put32(b, 18, 16384), Put32(b, 22, 16384); }), "truncated: pixels need"},
      {"16 bits", with([](auto& b) { Put16(b, 28, 16); }), "unsupported depth 16"},
      {"compressed", with([](auto& b) { Put32(b, 30, 1); }), "compressed"},
      {"zero width", with([](auto& b) { Put32(b, 18, 0); }), "empty or invalid size"},
      {"pixels over the header", with([](auto& b) { Put32(b, 10, 20); }), "pixel data overlaps the headers"},
      {"table too long", with([](auto& b) { Put16(b, 28, 8), Put32(b, 46, 300); }), "colour table of 300 entries"},
  };
  for (const Case& c : cases) {
    ImageResource image;
    std::string why;
    EXPECT_FALSE(DecodeBmp(c.file.data(), c.file.size(), &image, &why)) << c.name;
    // Looks for the reason anywhere in the message, which may carry further details such as sizes.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

TEST_F(DialogResourcesTest, LoadImageReadsAFileAndRefusesABrokenOneWithATraceLine) {
  m470test::TestSysroot sysroot;
  const fs::path good = sysroot.Root() / "good.bmp";
  const fs::path cut = sysroot.Root() / "cut.bmp";
  std::vector<uint8_t> bytes = Bmp(2, 2, 24, {}, {{0, 0, 255, 0, 0, 255}, {0, 0, 255, 0, 0, 255}});
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before
  // LoadImageA opens the file.
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  // Rows are 6 bytes padded to 8, so dropping 3 bytes takes the 2 of padding and one of the last
  // pixel.
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size() - 3));

  auto bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, good.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info;
  ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);
  DeleteObject(bitmap);

  EXPECT_EQ(LoadImageA(nullptr, cut.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  // Read straight after the failed call, before another one can replace the error.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("refused: truncated"), std::string::npos) << trace.back();
  EXPECT_EQ(LoadImageA(nullptr, (sysroot.Root() / "none.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST_F(DialogResourcesTest, ModuleImagesLoadAsHandlesAndForTheWindowSystem) {
  HINSTANCE m = RegisterModule("ResTestImages");
  ImageResource image;
  image.width = 2;
  image.height = 1;
  // Row by row as 0xAARRGGBB, width * height entries.
  image.pixels = {0xFFFF0000, 0xFF00FF00};
  image.hotSpot = {1, 0};
  AddBitmap(m, "LOGO", image);
  AddCursor(m, MAKEINTRESOURCEA(5), image);

  HBITMAP logo = LoadBitmapA(m, "logo");
  ASSERT_NE(logo, nullptr);
  DeleteObject(logo);
  EXPECT_EQ(LoadBitmapA(m, "NOSUCH"), nullptr);

  ImageResource found;
  // The cursor was added by number and is found by its "#5" name, with its hot spot intact.
  ASSERT_TRUE(FindImageResource(m, "#5", IMAGE_CURSOR, &found));
  EXPECT_EQ(found.hotSpot.x, 1);
  EXPECT_FALSE(FindImageResource(m, "#5", IMAGE_ICON, &found)) << "a cursor is no icon";
  void* shared = LoadImageA(m, MAKEINTRESOURCEA(5), IMAGE_CURSOR, 0, 0, LR_SHARED);
  EXPECT_NE(shared, nullptr);
  // LR_SHARED hands out one handle for repeated loads; it isn't the caller's to destroy, unlike
  // the bitmap above.
  EXPECT_EQ(LoadImageA(m, MAKEINTRESOURCEA(5), IMAGE_CURSOR, 0, 0, LR_SHARED), shared);
}
