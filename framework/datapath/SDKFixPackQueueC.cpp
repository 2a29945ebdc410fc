#include "framework/datapath/SDKFixPackQueueC.h"

#include <cstring>

#include "framework/datapath/SDKDataPathTags.h"

namespace {

bool InRange(intptr_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

}  // namespace

void SDKFixPackQueueC::Decide() {
  m_Mode = kModePass;
  m_Out.Discard();
  DropLine();
  // Alignments of 0 and 1 (and nonsense) mean none.
  const uint64_t alignment = InRange(m_Alignment, 2, 1 << 20) ? static_cast<uint64_t>(m_Alignment) : 1;

  if (m_Format.samplesPerPixel == 3 && m_Format.compression == sdktag::kCompressionNone && m_Format.planar == sdktag::kPlanarLinePlanar) {
    if (!InRange(m_Format.width, 1, datapath::kMaxWidth) || !InRange(m_Format.bitsPerSample, 1, SDKBitPackerC::kMaxBitsPerSample)) {
      return;
    }
    m_Bits = static_cast<uint32_t>(m_Format.bitsPerSample);
    const uint32_t width = static_cast<uint32_t>(m_Format.width);
    m_OutLineBytes = (uint64_t{m_Bits} * width * 3 + 7) / 8;
    m_Packer.Setup(width, m_Bits, static_cast<uint32_t>(alignment), static_cast<uint32_t>(m_OutLineBytes));
    m_Packer.SetInputLayout(0, 0);
    m_PlaneLineBytes = m_Packer.GetInputLineBytes();
    m_Width = width;
    m_Interleave = datapath::CanInterleave(m_Bits);
    if (m_Interleave) m_Lines.Start(3 * m_PlaneLineBytes);
    m_ClearLines = m_Bits != 8;
    m_Out.Start(kOutputItemBytes);
    m_Ready.Put(datapath::NewTagLong(sdktag::kPlanarConfiguration, sdktag::kPlanarChunky));
    m_Mode = kModePlanarToChunky;
    return;
  }

  if (m_Format.compression != sdktag::kCompressionNone || alignment == 1) return;
  if (!InRange(m_Format.width, 1, int64_t{1} << 32) || !InRange(m_Format.samplesPerPixel, 1, 64) ||
      !InRange(m_Format.bitsPerSample, 1, 64)) {
    return;
  }
  const uint64_t width = static_cast<uint64_t>(m_Format.width);
  const uint64_t samples = m_Format.samplesPerPixel == 3                     ? 3 * width
                           : m_Format.planar == sdktag::kPlanarLinePlanar ? width
                                                                   : static_cast<uint64_t>(m_Format.samplesPerPixel) * width;
  const uint64_t lineBytes = datapath::LineBytes(samples, static_cast<uint64_t>(m_Format.bitsPerSample));
  if (lineBytes % alignment == 0) return;
  m_Padding.Start(lineBytes, alignment - lineBytes % alignment);
  m_Mode = kModeStripPadding;
}

void SDKFixPackQueueC::DropLine() {
  m_Lines.Forget();
  m_Line = nullptr;
  m_Plane = 0;
  m_Packer.Reset();
}

void SDKFixPackQueueC::EndWindow() {
  if (m_Mode != kModePlanarToChunky) return;
  DropLine();
  m_Out.Flush(m_Ready);
}

void SDKFixPackQueueC::PackItem(SDKMsgDataBaseC& data) {
  if (m_Interleave) {
    // Whole lines go straight from the item into the output item; a line cut by the end of an
    // item is gathered first.
    const size_t planeBytes = m_PlaneLineBytes;
    m_Lines.Feed(data.GetData(), data.GetSize(), [&](const uint8_t* in) {
      uint8_t* line = m_Out.Slot(m_OutLineBytes, m_Ready);
      datapath::InterleavePlanes(m_Bits, in, in + planeBytes, in + 2 * planeBytes, m_Width, line);
      m_Out.Commit(m_OutLineBytes, m_Ready, m_OutLineBytes);
    });
    return;
  }
  m_Packer.SetInput(data.GetData(), data.GetSize());
  for (;;) {
    if (!m_Line) {
      m_Line = m_Out.Slot(m_OutLineBytes, m_Ready);
      if (m_ClearLines) std::memset(m_Line, 0, m_OutLineBytes);
      m_Plane = 0;
      m_Packer.SetOutputLayout(0, 2 * m_Bits);
      m_Packer.SetOutput(m_Line);
    }
    if (m_Packer.Run() == SDKBitPackerC::kNeedInput) return;
    if (++m_Plane < 3) {
      m_Packer.SetOutputLayout(m_Plane * m_Bits, 2 * m_Bits);
      m_Packer.SetOutput(m_Line);
      continue;
    }
    m_Line = nullptr;
    m_Out.Commit(m_OutLineBytes, m_Ready, m_OutLineBytes);
  }
}

void SDKFixPackQueueC::StartWindow() { EndWindow(); }

bool SDKFixPackQueueC::TakeTag(int32_t tag, intptr_t value) {
  if (tag != sdktag::kLineAlignment) return false;
  m_Alignment = value;
  return true;
}

bool SDKFixPackQueueC::TakeData(SDKMsgDataBaseC& data) {
  if (m_Mode == kModePlanarToChunky) {
    PackItem(data);
    return false;
  }
  if (m_Mode == kModeStripPadding) {
    const size_t kept = m_Padding.Run(data.GetData(), data.GetSize());
    if (kept == 0) return false;
    data.SetSize(static_cast<uint32_t>(kept));
  }
  return true;
}

void SDKFixPackQueueC::EndScan() {
  m_Out.Discard();
  DropLine();
}

std::unique_ptr<SDKMsgC> SDKFixPackQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  return datapath::RunStage(*this, [&] { return SDKFixPhotometricQueueC::Get(timeoutMs, abort, reserved); });
}
