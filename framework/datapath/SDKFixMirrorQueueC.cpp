#include "framework/datapath/SDKFixMirrorQueueC.h"

#include "framework/datapath/SDKDataPathTags.h"

using datapath::ItemRole;

namespace {

bool InRange(intptr_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

}  // namespace

void SDKFixMirrorQueueC::Decide() {
  m_active = false;
  m_out.Discard();
  if (m_compression != sdktag::kCompressionNone) return;
  if (!InRange(m_width, 1, datapath::kMaxWidth) || !InRange(m_samplesPerPixel, 1, 16) ||
      !InRange(m_bitsPerSample, 1, 32)) {
    return;
  }
  if (m_samplesPerPixel > 1 && m_planar != sdktag::kPlanarChunky) return;
  const bool resize = m_outputWidth != 0 && m_outputWidth != m_width && InRange(m_outputWidth, 1, datapath::kMaxWidth);
  const uint32_t bitsPerPixel = static_cast<uint32_t>(m_samplesPerPixel * m_bitsPerSample);
  const bool mirror = m_mirror && datapath::LineMap::CanMirror(bitsPerPixel);
  if (!mirror && !resize) return;

  if (resize) m_ready.Put(datapath::NewTagLong(sdktag::kImageWidth, m_outputWidth));
  const uint64_t width = static_cast<uint64_t>(m_width);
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

std::unique_ptr<SDKMsgC> SDKFixMirrorQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  for (;;) {
    if (!m_ready.IsEmpty()) return m_ready.TryGet();
    std::unique_ptr<SDKMsgC> item = SDKFixPackQueueC::Get(timeoutMs, abort, reserved);
    if (!item) return nullptr;

    switch (datapath::RoleOf(*item)) {
      case ItemRole::kWindowStart:
        m_lines.Forget();
        m_out.Flush(m_ready);
        m_windowStarted = true;
        break;
      case ItemRole::kWindowDone:
      case ItemRole::kBatchSeparator:
        EndWindow();
        break;
      case ItemRole::kTagLong: {
        const SDKMsgTagLongC* tag = datapath::AsTagLong(item.get());
        const intptr_t value = tag->GetValue();
        switch (tag->GetTag()) {
          case sdktag::kImageWidth:
            m_width = value;
            break;
          case sdktag::kBitsPerSample:
            m_bitsPerSample = value;
            break;
          case sdktag::kCompression:
            m_compression = value;
            break;
          case sdktag::kSamplesPerPixel:
            m_samplesPerPixel = value;
            break;
          case sdktag::kPlanarConfiguration:
            m_planar = value;
            break;
          case sdktag::kMirror:
            m_mirror = value != 0;
            continue;
          case sdktag::kOutputWidth:
            m_outputWidth = value;
            continue;
        }
        break;
      }
      case ItemRole::kData: {
        if (m_windowStarted) {
          m_windowStarted = false;
          Decide();
        }
        if (!m_active) break;
        const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
        const size_t outBytes = m_map.outBytes;
        m_lines.Feed(data->GetData(), data->GetSize(), [&](const uint8_t* line) {
          m_map.Run(line, m_out.Slot(outBytes, m_ready));
          m_out.Commit(outBytes, m_ready, outBytes);
        });
        continue;
      }
      case ItemRole::kEnd:
        m_ready.Clear();
        m_lines.Forget();
        m_out.Discard();
        break;
      case ItemRole::kOther:
        break;
    }
    if (m_ready.IsEmpty()) return item;
    m_ready.Put(std::move(item));
  }
}
