/*
 * Sets up in memory what a filter test needs: a driver with a registry key, plain bytes turned
 * into images and back, and shading tables. A test can take a PipelineFixture, write settings
 * through Set, build its input with MakeImage and Shading, and compare the result as the unpadded
 * lines from Bytes. Trace lines pass through one process-wide writer into one locked static list,
 * so a second TraceCapture would empty the first one's list and, on ending, remove the writer for
 * both.
 */
#pragma once
// A driver, its registry key and page records for the page filter pipeline's tests.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CRegistryKey.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/ShadingRecord.h"
#include "tests/support/TestSysroot.h"

namespace pipelinetest {

// The class library's trace lines written while it lives (one at a time).
class TraceCapture {
 public:
  // The list outlives the object, so it is emptied before the writer goes in; otherwise lines of
  // an earlier capture would show up here.
  TraceCapture() {
    Clear();
    OxaClassLib::SetTraceWriter(&Keep);
  }
  ~TraceCapture() { OxaClassLib::SetTraceWriter(nullptr); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Hands out a copy made under the lock, so a caller can walk through it while more lines arrive.
  static std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(Lock());
    return Kept();
  }
  static void Clear() {
    std::lock_guard<std::mutex> hold(Lock());
    Kept().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Kept() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Keep(const char* line) {
    std::lock_guard<std::mutex> hold(Lock());
    Kept().emplace_back(line);
  }
};

// An 8-bit or 16-bit image of the given lines (each line's bytes as given, padded to the pitch).
inline std::unique_ptr<CImageInfo> MakeImage(int32_t width, int32_t height, int32_t bps, int32_t spp, int32_t order,
                                             const std::vector<uint8_t>& bytes, int32_t sync = 0) {
  auto image = sync ? std::make_unique<CImageInfo>(width, sync, height, bps, spp, order)
                    : std::make_unique<CImageInfo>(width, height, bps, spp, order);
  // The line length follows from the data: 12 bytes over 3 lines give 4 bytes a line. The height
  // must not be 0, and a line must fit the image's pitch.
  const int64_t lineBytes = bytes.size() / height;
  for (int32_t y = 0; y < height; ++y) {
    std::copy(bytes.begin() + y * lineBytes, bytes.begin() + (y + 1) * lineBytes,
              image->GetPtr() + int64_t{y} * image->LinePitch());
  }
  image->SetResolution(300, 300);
  return image;
}

// The first `lineBytes` of every line.
inline std::vector<uint8_t> Bytes(const CImageInfo& image, int64_t lineBytes) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < image.Height(); ++y) {
    const uint8_t* line = image.GetPtr() + int64_t{y} * image.LinePitch();
    out.insert(out.end(), line, line + lineBytes);
  }
  return out;
}

// A shading record whose front and back lines are the same, for every table.
struct Shading {
  std::vector<uint8_t> black, white;
  ShadingRecord record;
  Shading(std::vector<uint8_t> blackLine, std::vector<uint8_t> whiteLine, int32_t resolution = 300)
      : black(std::move(blackLine)), white(std::move(whiteLine)) {
    record.LineBytes = static_cast<int32_t>(black.size());
    // The lines are doubled, front then back: a 4-byte line becomes 8 bytes while LineBytes stays
    // 4.
    black.insert(black.end(), black.begin(), black.end());
    white.insert(white.end(), white.begin(), white.end());
    // White goes into every table first and the two black ones are then overwritten, so the order
    // matters. The record holds bare pointers into the vectors, which must outlive it and not grow
    // again.
    for (int32_t k = 0; k < ShadingRecord::kTables; ++k) record.Tables[k] = white.data();
    record.Tables[kShadingFirstSet.black] = black.data();
    record.Tables[kShadingSecondSet.black] = black.data();
    record.Resolution = {resolution, 1};
  }
};

class PipelineFixture {
 public:
  PipelineFixture() {
    m_Root.InstallStage();
    auto key = std::make_unique<CRegistryKey>();
    key->Open(platform::HKEY_CURRENT_USER, "Software\\Tarvo\\M470-test\\General");
    driver.Members()->m_GeneralKey = std::move(key);
    tip.Clear();
    tip.PhotometricInterpretation = 1;
    tip.XResolution = {300, 1};
    tip.YResolution = {300, 1};
    tip.ScannerState = SS_FRONT_SIDE | SS_GAMMA_ONLY | SS_EDGE_OFF;
    tip.NegaPosiPolarity = 1;
  }
  CRegistryKey& Key() { return *driver.Members()->m_GeneralKey; }
  void Set(const char* name, uint32_t value) { Key().WriteDword(value, name); }

  // Members are built in this order and destroyed in reverse, so the test root is there before the
  // driver and goes after it.
  m470test::TestSysroot m_Root;
  OxaDriverC driver;
  CTIP tip;
};

}  // namespace pipelinetest
