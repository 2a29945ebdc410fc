/*
 * Reverses the pixels of uncompressed lines and cuts or widens the lines to a requested width. Get
 * fetches from the packing stage through RunStage, which works with the callbacks here. Decide
 * sets up m_Map, m_Lines and m_Out for a window, and TakeData relies on them to turn input of any
 * item size into converted lines.
 */
#include "framework/datapath/SDKFixMirrorQueueC.h"

#include "framework/datapath/SDKDataPathTags.h"

namespace {

bool InRange(intptr_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

}  // namespace

void SDKFixMirrorQueueC::Decide() {
  m_Active = false;
  m_Out.Discard();
  if (m_Format.compression != sdktag::kCompressionNone) return;
  if (!InRange(m_Format.width, 1, datapath::kMaxWidth) || !InRange(m_Format.samplesPerPixel, 1, 16) ||
      !InRange(m_Format.bitsPerSample, 1, 32)) {
    return;
  }
  // Samples sent plane by plane do not lie together as pixels, so such lines pass unchanged.
  if (m_Format.samplesPerPixel > 1 && m_Format.planar != sdktag::kPlanarChunky) return;
  const bool resize = m_OutputWidth != 0 && m_OutputWidth != m_Format.width && InRange(m_OutputWidth, 1, datapath::kMaxWidth);
  const uint32_t bitsPerPixel = static_cast<uint32_t>(m_Format.samplesPerPixel * m_Format.bitsPerSample);
  const bool mirror = m_Mirror && datapath::LineMap::CanMirror(bitsPerPixel);
  if (!mirror && !resize) return;

  // Queued before any line is converted, so the taker learns the new width ahead of the data.
  if (resize) m_Ready.Put(datapath::NewTagLong(sdktag::kImageWidth, m_OutputWidth));
  const uint64_t width = static_cast<uint64_t>(m_Format.width);
  m_Map.Set(bitsPerPixel, width, resize ? static_cast<uint64_t>(m_OutputWidth) : width, mirror);
  m_Lines.Start(m_Map.inBytes);
  m_Out.Start(kOutputItemBytes);
  m_Active = true;
}

void SDKFixMirrorQueueC::EndWindow() {
  // The width holds for one window only. StartWindow leaves it alone, so a width tag sent ahead of
  // the window start still counts.
  m_OutputWidth = 0;
  m_Lines.Forget();
  m_Out.Flush(m_Ready);
}

void SDKFixMirrorQueueC::StartWindow() {
  m_Lines.Forget();
  m_Out.Flush(m_Ready);
}

bool SDKFixMirrorQueueC::TakeTag(int32_t tag, intptr_t value) {
  switch (tag) {
    case sdktag::kMirror:
      m_Mirror = value != 0;
      return true;
    case sdktag::kOutputWidth:
      m_OutputWidth = value;
      return true;
    default:
      return false;
  }
}

bool SDKFixMirrorQueueC::TakeData(SDKMsgDataBaseC& data) {
  if (!m_Active) return true;
  const size_t outBytes = m_Map.outBytes;
  m_Lines.Feed(data.GetData(), data.GetSize(), [&](const uint8_t* line) {
    m_Map.Run(line, m_Out.Slot(outBytes, m_Ready));
    m_Out.Commit(outBytes, m_Ready, outBytes);
  });
  return false;
}

void SDKFixMirrorQueueC::EndScan() {
  m_Lines.Forget();
  // Unlike at a window's end, lines not yet sent are dropped.
  m_Out.Discard();
}

std::unique_ptr<SDKMsgC> SDKFixMirrorQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  return datapath::RunStage(*this, [&] { return SDKFixPackQueueC::Get(timeoutMs, abort, reserved); });
}
