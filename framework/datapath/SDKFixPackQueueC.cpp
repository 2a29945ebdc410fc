#include "framework/datapath/SDKFixPackQueueC.h"

#include <cstring>

#include "framework/datapath/SDKDataPathTags.h"

namespace {

bool InRange(intptr_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

}  // namespace

void SDKFixPackQueueC::Decide() {
  m_mode = kModePass;
  m_out.Discard();
  DropLine();
  // Alignments of 0 and 1 (and nonsense) mean none.
  const uint64_t alignment = InRange(m_alignment, 2, 1 << 20) ? static_cast<uint64_t>(m_alignment) : 1;

  if (m_format.samplesPerPixel == 3 && m_format.compression == sdktag::kCompressionNone && m_format.planar == sdktag::kPlanarLinePlanar) {
    if (!InRange(m_format.width, 1, datapath::kMaxWidth) || !InRange(m_format.bitsPerSample, 1, SDKBitPackerC::kMaxBitsPerSample)) {
      return;
    }
    m_bits = static_cast<uint32_t>(m_format.bitsPerSample);
    const uint32_t width = static_cast<uint32_t>(m_format.width);
    m_outLineBytes = (uint64_t{m_bits} * width * 3 + 7) / 8;
    m_packer.Setup(width, m_bits, static_cast<uint32_t>(alignment), static_cast<uint32_t>(m_outLineBytes));
    m_packer.SetInputLayout(0, 0);
    m_planeLineBytes = m_packer.GetInputLineBytes();
    m_width = width;
    m_interleave = datapath::CanInterleave(m_bits);
    if (m_interleave) m_lines.Start(3 * m_planeLineBytes);
    m_clearLines = m_bits != 8;
    m_out.Start(kOutputItemBytes);
    m_ready.Put(datapath::NewTagLong(sdktag::kPlanarConfiguration, sdktag::kPlanarChunky));
    m_mode = kModePlanarToChunky;
    return;
  }

  if (m_format.compression != sdktag::kCompressionNone || alignment == 1) return;
  if (!InRange(m_format.width, 1, int64_t{1} << 32) || !InRange(m_format.samplesPerPixel, 1, 64) ||
      !InRange(m_format.bitsPerSample, 1, 64)) {
    return;
  }
  const uint64_t width = static_cast<uint64_t>(m_format.width);
  const uint64_t samples = m_format.samplesPerPixel == 3                     ? 3 * width
                           : m_format.planar == sdktag::kPlanarLinePlanar ? width
                                                                   : static_cast<uint64_t>(m_format.samplesPerPixel) * width;
  const uint64_t lineBytes = datapath::LineBytes(samples, static_cast<uint64_t>(m_format.bitsPerSample));
  if (lineBytes % alignment == 0) return;
  m_padding.Start(lineBytes, alignment - lineBytes % alignment);
  m_mode = kModeStripPadding;
}

void SDKFixPackQueueC::DropLine() {
  m_lines.Forget();
  m_line = nullptr;
  m_plane = 0;
  m_packer.Reset();
}

void SDKFixPackQueueC::EndWindow() {
  if (m_mode != kModePlanarToChunky) return;
  DropLine();
  m_out.Flush(m_ready);
}

void SDKFixPackQueueC::PackItem(SDKMsgDataBaseC& data) {
  if (m_interleave) {
    // Whole lines go straight from the item into the output item; a line cut by the end of an
    // item is gathered first.
    const size_t planeBytes = m_planeLineBytes;
    m_lines.Feed(data.GetData(), data.GetSize(), [&](const uint8_t* in) {
      uint8_t* line = m_out.Slot(m_outLineBytes, m_ready);
      datapath::InterleavePlanes(m_bits, in, in + planeBytes, in + 2 * planeBytes, m_width, line);
      m_out.Commit(m_outLineBytes, m_ready, m_outLineBytes);
    });
    return;
  }
  m_packer.SetInput(data.GetData(), data.GetSize());
  for (;;) {
    if (!m_line) {
      m_line = m_out.Slot(m_outLineBytes, m_ready);
      if (m_clearLines) std::memset(m_line, 0, m_outLineBytes);
      m_plane = 0;
      m_packer.SetOutputLayout(0, 2 * m_bits);
      m_packer.SetOutput(m_line);
    }
    if (m_packer.Run() == SDKBitPackerC::kNeedInput) return;
    if (++m_plane < 3) {
      m_packer.SetOutputLayout(m_plane * m_bits, 2 * m_bits);
      m_packer.SetOutput(m_line);
      continue;
    }
    m_line = nullptr;
    m_out.Commit(m_outLineBytes, m_ready, m_outLineBytes);
  }
}

void SDKFixPackQueueC::StartWindow() { EndWindow(); }

bool SDKFixPackQueueC::TakeTag(int32_t tag, intptr_t value) {
  if (tag != sdktag::kLineAlignment) return false;
  m_alignment = value;
  return true;
}

bool SDKFixPackQueueC::TakeData(SDKMsgDataBaseC& data) {
  if (m_mode == kModePlanarToChunky) {
    PackItem(data);
    return false;
  }
  if (m_mode == kModeStripPadding) {
    const size_t kept = m_padding.Run(data.GetData(), data.GetSize());
    if (kept == 0) return false;
    data.SetSize(static_cast<uint32_t>(kept));
  }
  return true;
}

void SDKFixPackQueueC::EndScan() {
  m_out.Discard();
  DropLine();
}

std::unique_ptr<SDKMsgC> SDKFixPackQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  return datapath::RunStage(*this, [&] { return SDKFixPhotometricQueueC::Get(timeoutMs, abort, reserved); });
}
