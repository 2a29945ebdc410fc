/*
 * Loads the library from a freshly staged sysroot before each test and binds its exports to
 * function pointers, so tests call it through the same names a host program would. The helpers
 * turn a generated page into what those calls take: a descriptor without an image for a start,
 * descriptors of line ranges for the pieces, and records with their size and settings filled in.
 * The record carries the session's handle from call to call, so one record has to serve from the
 * start to the release.
 */
#pragma once
// The image library "roruz" as the virtual scanner reaches it: loaded by name from the staged
// install tree of a fresh sysroot, its exports bound; and generated pages cut into descriptors.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "makerlibs/roruz/RorUz.h"
#include "platform/library/Library.h"
#include "simulator/pages/PageGenerator.h"
#include "tests/support/TestSysroot.h"

namespace roruztest {

using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;

class RorUzLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stage has to be in place before the load, which looks the library up by name inside it.
    m_Sysroot.InstallStage();
    auto loaded = platform::library::Library::Load("Shared Files", "roruz.dll");
    ASSERT_TRUE(loaded) << loaded.Error();
    m_Library = loaded.Take();
    detectWidth = m_Library.Resolve<RorUzDetectWidthFn>("DetectWidth");
    detectSlant = m_Library.Resolve<RorUzDetectSlantAndSizeExFn>("DetectSlantAndSizeEx");
    isColor = m_Library.Resolve<RorUzIsColorImageFn>("IsColorImage");
    lastError = m_Library.Resolve<RorUzIpGetLastErrorFn>("IpGetLastError");
    ASSERT_TRUE(detectWidth && detectSlant && isColor && lastError);
  }

  // Members are destroyed in reverse order, so the library goes before the sysroot it was loaded
  // from. The pointers below must not be called after that.
  m470test::TestSysroot m_Sysroot;
  platform::library::Library m_Library;
  RorUzDetectWidthFn* detectWidth = nullptr;
  RorUzDetectSlantAndSizeExFn* detectSlant = nullptr;
  RorUzIsColorImageFn* isColor = nullptr;
  RorUzIpGetLastErrorFn* lastError = nullptr;
};

// Tells colour by exclusion: a new gray format has to be added here, or Describe gives it three
// samples.
inline bool Colour(PixelFormat f) { return f != PixelFormat::Gray8 && f != PixelFormat::Gray16; }
inline bool Wide(PixelFormat f) { return f == PixelFormat::Gray16 || f == PixelFormat::Rgb16LineOrder; }
inline bool Planes(PixelFormat f) { return f == PixelFormat::Rgb8LineOrder || f == PixelFormat::Rgb16LineOrder; }

// The descriptor of lines [first, first + count) of a rendered page held in bytes.
inline RorUzImageInfo Describe(const PageGenerator& page, std::vector<uint8_t>& bytes, uint32_t first,
                               uint32_t count) {
  // A line of a planar page holds its three colour rows one after another, so Sync is a third of
  // LineBytes: 3000 bytes a line give 1000. The caller makes sure that bytes holds the lines asked
  // for and outlives the descriptor.
  const PixelFormat f = page.Spec().format;
  RorUzImageInfo info{};
  info.StructSize = sizeof(RorUzImageInfo);
  info.Image = bytes.data() + size_t{first} * page.LineBytes();
  info.Width = page.Width();
  info.Height = count;
  info.Bps = Wide(f) ? 16 : 8;
  info.Spp = Colour(f) ? 3 : 1;
  info.Order = Planes(f) ? kRorUzLineOrder : 0;
  info.Sync = Planes(f) ? page.LineBytes() / 3 : page.LineBytes();
  info.Size = count * page.LineBytes();
  info.XRes = page.Spec().xres;
  info.YRes = page.Spec().yres;
  return info;
}

// The descriptor of a start call: the page's geometry, no image.
inline RorUzImageInfo StartBlock(const PageGenerator& page) {
  // The empty buffer is never read: the offset is zero lines, and the pointer and size are
  // replaced below.
  std::vector<uint8_t> none;
  RorUzImageInfo info = Describe(page, none, 0, page.Length());
  info.Image = nullptr;
  info.Size = 0;
  return info;
}

inline RorUzSlantRecord NewSlantRecord() {
  RorUzSlantRecord r{};
  r.Size = sizeof r;
  r.Kind = 11;
  r.Format = 31;
  return r;
}

// The page's geometry goes into the record because the colour start is called without a
// descriptor.
inline RorUzColorRecord NewColorRecord(const PageGenerator& page) {
  RorUzColorRecord r{};
  r.Size = sizeof r;
  r.Width = page.Width();
  r.Length = page.Length();
  r.XRes = page.Spec().xres;
  r.YRes = page.Spec().yres;
  r.ThresholdMode = kColorThresholdLevels;
  r.Level1 = 2;
  r.Level2 = 2;
  r.Word320 = 1;
  return r;
}

}  // namespace roruztest
