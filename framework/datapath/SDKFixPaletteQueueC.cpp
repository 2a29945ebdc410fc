#include "framework/datapath/SDKFixPaletteQueueC.h"

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"

using datapath::ItemRole;

void SDKFixPaletteQueueC::Decide() {
  m_active = false;
  m_out.Discard();
  if (m_colorReductMethod <= 1 || m_samplesPerPixel != 3 || m_compression != sdktag::kCompressionNone) return;
  if (m_bitsPerSample != 1 && m_bitsPerSample != 2 && m_bitsPerSample != 4 && m_bitsPerSample != 8) return;
  if (m_width < 1 || static_cast<uint64_t>(m_width) > datapath::kMaxWidth) return;

  m_bits = static_cast<uint32_t>(m_bitsPerSample);
  m_lineWidth = static_cast<uint64_t>(m_width);
  m_inLineBytes = static_cast<size_t>(datapath::LineBytes(m_lineWidth, 3 * m_bits));
  m_outLineBytes = datapath::PaletteLineBytes(m_bits, m_lineWidth);
  m_outLine.resize(m_outLineBytes);
  m_lines.Start(m_inLineBytes);
  m_out.Start(kOutputItemBytes);
  m_ready.Put(datapath::NewTagLong(sdktag::kSamplesPerPixel, 1));
  m_ready.Put(datapath::NewTagLong(sdktag::kBitsPerSample, m_bits == 1 ? 4 : 8));
  m_ready.Put(datapath::NewTagLong(sdktag::kPhotometric, sdktag::kPhotometricPalette));
  m_ready.Put(datapath::NewTagLong(sdktag::kColorMap, 0));
  m_active = true;
}

void SDKFixPaletteQueueC::EndWindow() {
  m_lines.Forget();
  m_out.Flush(m_ready);
}

std::unique_ptr<SDKMsgC> SDKFixPaletteQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  for (;;) {
    if (!m_ready.IsEmpty()) return m_ready.TryGet();
    std::unique_ptr<SDKMsgC> item = SDKConvert8to4C::Get(timeoutMs, abort, reserved);
    if (!item) return nullptr;

    switch (datapath::RoleOf(*item)) {
      case ItemRole::kWindowStart:
        EndWindow();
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
          case sdktag::kColorReductMethod:
            m_colorReductMethod = value;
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
        m_lines.Feed(data->GetData(), data->GetSize(), [&](const uint8_t* line) {
          if (uint8_t* out = m_out.TryReserve(m_outLineBytes)) {
            datapath::PaletteLine(m_bits, line, m_inLineBytes, m_lineWidth, out);
            m_out.Commit(m_outLineBytes, m_ready, 1);
          } else {
            datapath::PaletteLine(m_bits, line, m_inLineBytes, m_lineWidth, m_outLine.data());
            m_out.Write(m_outLine.data(), m_outLineBytes, m_ready);
          }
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
