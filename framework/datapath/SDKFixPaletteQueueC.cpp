#include "framework/datapath/SDKFixPaletteQueueC.h"

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"

void SDKFixPaletteQueueC::Decide() {
  m_active = false;
  m_out.Discard();
  if (m_colorReductMethod <= 1 || m_format.samplesPerPixel != 3 || m_format.compression != sdktag::kCompressionNone) return;
  if (m_format.bitsPerSample != 1 && m_format.bitsPerSample != 2 && m_format.bitsPerSample != 4 && m_format.bitsPerSample != 8) return;
  if (m_format.width < 1 || static_cast<uint64_t>(m_format.width) > datapath::kMaxWidth) return;

  m_bits = static_cast<uint32_t>(m_format.bitsPerSample);
  m_lineWidth = static_cast<uint64_t>(m_format.width);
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

void SDKFixPaletteQueueC::StartWindow() { EndWindow(); }

bool SDKFixPaletteQueueC::TakeTag(int32_t tag, intptr_t value) {
  if (tag != sdktag::kColorReductMethod) return false;
  m_colorReductMethod = value;
  return true;
}

bool SDKFixPaletteQueueC::TakeData(SDKMsgDataBaseC& data) {
  if (!m_active) return true;
  m_lines.Feed(data.GetData(), data.GetSize(), [&](const uint8_t* line) {
    if (uint8_t* out = m_out.TryReserve(m_outLineBytes)) {
      datapath::PaletteLine(m_bits, line, m_inLineBytes, m_lineWidth, out);
      m_out.Commit(m_outLineBytes, m_ready, 1);
    } else {
      datapath::PaletteLine(m_bits, line, m_inLineBytes, m_lineWidth, m_outLine.data());
      m_out.Write(m_outLine.data(), m_outLineBytes, m_ready);
    }
  });
  return false;
}

void SDKFixPaletteQueueC::EndScan() {
  m_lines.Forget();
  m_out.Discard();
}

std::unique_ptr<SDKMsgC> SDKFixPaletteQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  return datapath::RunStage(*this, [&] { return SDKConvert8to4C::Get(timeoutMs, abort, reserved); });
}
