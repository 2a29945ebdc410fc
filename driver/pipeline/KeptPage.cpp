// The kept page processed again: a page of automatic size was read whole across the device's width
// into its page buffer, and the size notice has since learnt where the document lies on it. When
// the page was read at the resolutions the application asked for, the document is cut out of the
// kept lines here and the side is then delivered from the buffer as if the device had read the
// document alone; the page's record already gives the document's size.
//
// The buffer is rewritten in place: no second copy of the page is made.
// Kept data whose lines do not hold the page information's width, or a document that lies outside
// them, leave the page as it was read.
#include <algorithm>
#include <cstring>
#include <cinttypes>
#include <memory>
#include <new>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"

namespace {

constexpr const char kUnit[] = "ReprocessKeptPage";
constexpr int64_t kBandBytes = 0x100000;

}  // namespace

void OxaDriverC::ReprocessKeptPage(TIP& page) {
  DriverMembersC& m = *pM;
  const int32_t side = m.m_ReadingBackSide ? 1 : 0;
  PageImageBufferC* const buffer = side == 0 ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!buffer || !buffer->HoldsData()) return;
  // The deskew stage measures the whole scan: it cuts such a page itself.
  if (page.ScannerState & SS_AUTO_SIZE) return;
  SideReplayC& replay = m.m_Spine.m_Replay[side];
  CLargeBuffer& kept = buffer->Buffer();
  const int64_t lineBytes = replay.BytesPerLine;
  const int32_t width = page.ImageWidth;
  const int32_t bits = page.BitsPerSample;
  const int32_t samples = page.SamplesPerPixel;
  const bool interleaved = samples == 1 || page.PlanarConfiguration != 2;
  const int64_t needed = (int64_t{width} * bits * samples + 7) / 8;
  if (!interleaved || lineBytes <= 0 || width <= 0 || bits <= 0 || samples <= 0 || needed > lineBytes) {
    WriteTraceLog("ReprocessKeptPage: the kept lines do not hold the page; delivered as read");
    return;
  }
  const int64_t lines = kept.GetSize() / lineBytes;
  const int32_t left = std::clamp(page.XPosition, 0, width);
  const int32_t cutWidth = std::min(page.AddScaleWidth > 0 ? page.AddScaleWidth : width, width - left);
  const int64_t top = std::clamp<int64_t>(page.YPosition, 0, lines);
  const int64_t cutLines = std::min<int64_t>(page.ImageLength > 0 ? page.ImageLength : lines, lines - top);
  if (cutWidth <= 0 || cutLines <= 0) {
    WriteTraceLog("ReprocessKeptPage: no document on the kept lines; delivered as read");
    return;
  }
  if (left == 0 && cutWidth == width && top == 0 && cutLines == lines && needed == lineBytes) return;

  const int64_t outBytes = (int64_t{cutWidth} * bits * samples + 7) / 8;
  if (outBytes * cutLines > UINT32_MAX) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);

  // The document's lines are no longer than the page's and start no later: each moves down or
  // stays, so the page is rewritten forward in place. In memory that is one move a line where the
  // bytes lie; a page in the buffer's file, or a 1-bit document that starts inside a byte (its bits
  // shifted by the crop), goes through a band.
  const auto finish = [&] {
    const int64_t end = outBytes * cutLines;
    int32_t high = static_cast<int32_t>(static_cast<uint64_t>(end) >> 32);
    kept.SetPointer(static_cast<int32_t>(static_cast<uint32_t>(end)), &high, 0);
    kept.SetEnd();
    kept.SetPointer(0, nullptr, 0);
    replay.BytesPerLine = static_cast<uint32_t>(outBytes);
    WriteTraceLogF("ReprocessKeptPage: %d x %lld at (%d, %lld) of %d x %lld", cutWidth,
                   static_cast<long long>(cutLines), left, static_cast<long long>(top), width,
                   static_cast<long long>(lines));
  };
  if (const int64_t leftBits = int64_t{left} * bits * samples; leftBits % 8 == 0) {
    const int64_t column = leftBits / 8;
    bool moved = false;
    kept.UseMemory([&](uint8_t* bytes, uint32_t size) {
      if ((top + cutLines) * lineBytes > int64_t{size}) return;
      for (int64_t y = 0; y < cutLines; ++y) {
        std::memmove(bytes + y * outBytes, bytes + (top + y) * lineBytes + column, static_cast<size_t>(outBytes));
      }
      moved = true;
    });
    if (moved) {
      finish();
      return;
    }
  }

  const int64_t bandLines = std::clamp<int64_t>(kBandBytes / lineBytes, 1, cutLines);
  std::unique_ptr<CImageInfo> band;
  try {
    band = std::make_unique<CImageInfo>(width, static_cast<int32_t>(lineBytes), static_cast<int32_t>(bandLines), bits,
                                        samples, 0);
  } catch (const std::bad_alloc&) {
    TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  }
  if (!band->GetPtr() || band->GetSize() < static_cast<uint64_t>(lineBytes * bandLines)) {
    TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  }
  const auto seek = [&](int64_t at) {
    int32_t high = static_cast<int32_t>(static_cast<uint64_t>(at) >> 32);
    kept.SetPointer(static_cast<int32_t>(static_cast<uint32_t>(at)), &high, 0);
  };
  int64_t readAt = top * lineBytes;
  int64_t writeAt = 0;
  for (int64_t done = 0; done < cutLines;) {
    const int32_t n = static_cast<int32_t>(std::min(bandLines, cutLines - done));
    band->SetWidth(width);
    band->SetHeight(n);
    seek(readAt);
    kept.Read(band->GetPtr(), static_cast<uint32_t>(lineBytes * n));
    if (!band->Crop(left, 0, cutWidth, n)) TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
    // The band's lines packed to the document's width, forward: each moves down or stays.
    uint8_t* const rows = band->GetPtr();
    const int64_t pitch = band->LinePitch();
    for (int32_t y = 1; y < n; ++y) std::memmove(rows + int64_t{y} * outBytes, rows + int64_t{y} * pitch, outBytes);
    seek(writeAt);
    try {
      kept.Write(rows, static_cast<uint32_t>(outBytes * n));
    } catch (int32_t code) {
      WriteTraceLogF("pPage->GetPtr()=0x%08" PRIxPTR ", pPage->GetSize()=%d", reinterpret_cast<uintptr_t>(rows),
                     static_cast<int32_t>(outBytes * n));
      TraceAndThrow(kUnit, __LINE__, code);
    }
    readAt += lineBytes * n;
    writeAt += outBytes * n;
    done += n;
  }
  finish();
}
