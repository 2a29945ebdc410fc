/*
 * Turns uncompressed three-sample lines into palette index lines with one sample per pixel. Get
 * fetches from the 8-to-4 conversion stage through RunStage. Decide checks the format, fixes the
 * line sizes and queues the tags that describe the new format; TakeData then converts line by line
 * into m_Out, from which items move to m_Ready.
 */
#include "framework/datapath/SDKFixPaletteQueueC.h"

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"

void SDKFixPaletteQueueC::Decide() {
  m_Active = false;
  m_Out.Discard();
  if (m_ColorReductMethod <= 1 || m_Format.samplesPerPixel != 3 || m_Format.compression != sdktag::kCompressionNone) return;
  if (m_Format.bitsPerSample != 1 && m_Format.bitsPerSample != 2 && m_Format.bitsPerSample != 4 && m_Format.bitsPerSample != 8) return;
  if (m_Format.width < 1 || static_cast<uint64_t>(m_Format.width) > datapath::kMaxWidth) return;

  m_Bits = static_cast<uint32_t>(m_Format.bitsPerSample);
  m_LineWidth = static_cast<uint64_t>(m_Format.width);
  m_InLineBytes = static_cast<size_t>(datapath::LineBytes(m_LineWidth, 3 * m_Bits));
  m_OutLineBytes = datapath::PaletteLineBytes(m_Bits, m_LineWidth);
  // Spare line for TakeData, used when m_Out has no room for a whole line.
  m_OutLine.resize(m_OutLineBytes);
  m_Lines.Start(m_InLineBytes);
  m_Out.Start(kOutputItemBytes);
  // These tags go into m_Ready ahead of any converted line. One-bit colour is announced as 4-bit
  // indexes, and 2, 4 and 8 bits as 8-bit ones.
  m_Ready.Put(datapath::NewTagLong(sdktag::kSamplesPerPixel, 1));
  m_Ready.Put(datapath::NewTagLong(sdktag::kBitsPerSample, m_Bits == 1 ? 4 : 8));
  m_Ready.Put(datapath::NewTagLong(sdktag::kPhotometric, sdktag::kPhotometricPalette));
  m_Ready.Put(datapath::NewTagLong(sdktag::kColorMap, 0));
  m_Active = true;
}

void SDKFixPaletteQueueC::EndWindow() {
  m_Lines.Forget();
  m_Out.Flush(m_Ready);
}

void SDKFixPaletteQueueC::StartWindow() { EndWindow(); }

bool SDKFixPaletteQueueC::TakeTag(int32_t tag, intptr_t value) {
  if (tag != sdktag::kColorReductMethod) return false;
  // Not reset at a window's end, so the method applies to later windows until another tag changes
  // it.
  m_ColorReductMethod = value;
  return true;
}

bool SDKFixPaletteQueueC::TakeData(SDKMsgDataBaseC& data) {
  if (!m_Active) return true;
  m_Lines.Feed(data.GetData(), data.GetSize(), [&](const uint8_t* line) {
    // A line is converted in place where it fits; otherwise it is made in m_OutLine and copied by
    // Write.
    if (uint8_t* out = m_Out.TryReserve(m_OutLineBytes)) {
      datapath::PaletteLine(m_Bits, line, m_InLineBytes, m_LineWidth, out);
      m_Out.Commit(m_OutLineBytes, m_Ready, 1);
    } else {
      datapath::PaletteLine(m_Bits, line, m_InLineBytes, m_LineWidth, m_OutLine.data());
      m_Out.Write(m_OutLine.data(), m_OutLineBytes, m_Ready);
    }
  });
  return false;
}

void SDKFixPaletteQueueC::EndScan() {
  m_Lines.Forget();
  m_Out.Discard();
}

std::unique_ptr<SDKMsgC> SDKFixPaletteQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  return datapath::RunStage(*this, [&] { return SDKConvert8to4C::Get(timeoutMs, abort, reserved); });
}
