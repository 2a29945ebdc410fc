#include "framework/datapath/SDKFixMirrorQueueC.h"

#include "framework/datapath/SDKDataPathTags.h"

namespace {

bool InRange(intptr_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

}  // namespace

void SDKFixMirrorQueueC::Decide() {
  m_active = false;
  m_out.Discard();
  if (m_format.compression != sdktag::kCompressionNone) return;
  if (!InRange(m_format.width, 1, datapath::kMaxWidth) || !InRange(m_format.samplesPerPixel, 1, 16) ||
      !InRange(m_format.bitsPerSample, 1, 32)) {
    return;
  }
  if (m_format.samplesPerPixel > 1 && m_format.planar != sdktag::kPlanarChunky) return;
  const bool resize = m_outputWidth != 0 && m_outputWidth != m_format.width && InRange(m_outputWidth, 1, datapath::kMaxWidth);
  const uint32_t bitsPerPixel = static_cast<uint32_t>(m_format.samplesPerPixel * m_format.bitsPerSample);
  const bool mirror = m_mirror && datapath::LineMap::CanMirror(bitsPerPixel);
  if (!mirror && !resize) return;

  if (resize) m_ready.Put(datapath::NewTagLong(sdktag::kImageWidth, m_outputWidth));
  const uint64_t width = static_cast<uint64_t>(m_format.width);
  m_map.Set(bitsPerPixel, width, resize ? static_cast<uint64_t>(m_outputWidth) : width, mirror);
  m_lines.Start(m_map.inBytes);
  m_out.Start(kOutputItemBytes);
  m_active = true;
}

void SDKFixMirrorQueueC::EndWindow() {
  m_outputWidth = 0;
  m_lines.Forget();
  m_out.Flush(m_ready);
}

void SDKFixMirrorQueueC::StartWindow() {
  m_lines.Forget();
  m_out.Flush(m_ready);
}

bool SDKFixMirrorQueueC::TakeTag(int32_t tag, intptr_t value) {
  switch (tag) {
    case sdktag::kMirror:
      m_mirror = value != 0;
      return true;
    case sdktag::kOutputWidth:
      m_outputWidth = value;
      return true;
    default:
      return false;
  }
}

bool SDKFixMirrorQueueC::TakeData(SDKMsgDataBaseC& data) {
  if (!m_active) return true;
  const size_t outBytes = m_map.outBytes;
  m_lines.Feed(data.GetData(), data.GetSize(), [&](const uint8_t* line) {
    m_map.Run(line, m_out.Slot(outBytes, m_ready));
    m_out.Commit(outBytes, m_ready, outBytes);
  });
  return false;
}

void SDKFixMirrorQueueC::EndScan() {
  m_lines.Forget();
  m_out.Discard();
}

std::unique_ptr<SDKMsgC> SDKFixMirrorQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  return datapath::RunStage(*this, [&] { return SDKFixPackQueueC::Get(timeoutMs, abort, reserved); });
}
