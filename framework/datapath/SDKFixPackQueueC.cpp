#include "framework/datapath/SDKFixPackQueueC.h"

#include <algorithm>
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
  m_Held.reset();
  m_HeldAt = 0;
  m_Lines.Forget();
  m_Line = nullptr;
  m_SplitAt = m_SplitEnd = 0;
  m_Plane = 0;
  m_Packer.Reset();
}

void SDKFixPackQueueC::EndWindow() {
  if (m_Mode != kModePlanarToChunky) return;
  DropLine();
  m_Out.Flush(m_Ready);
}

void SDKFixPackQueueC::InterleaveLine(const uint8_t* in) {
  const size_t planeBytes = m_PlaneLineBytes;
  // The bytes of the held item read next: behind this line when it lies in the item, else (a
  // line gathered across items) from where the item was begun.
  const uintptr_t at = reinterpret_cast<uintptr_t>(in);
  const uintptr_t from = reinterpret_cast<uintptr_t>(m_AheadFrom), end = reinterpret_cast<uintptr_t>(m_AheadEnd);
  const size_t lineBytes = 3 * planeBytes;
  const uintptr_t next = at >= from && at < end ? at + lineBytes : from;
  const uint8_t* ahead = next < end ? m_AheadFrom + (next - from) : nullptr;
  const size_t aheadBytes = ahead ? std::min<size_t>(lineBytes, end - next) : 0;
  auto interleave = [&](uint8_t* line) {
    datapath::InterleavePlanes(m_Bits, in, in + planeBytes, in + 2 * planeBytes, m_Width, line, ahead, aheadBytes);
  };
  if (!m_Taker) {
    interleave(m_Out.Slot(m_OutLineBytes, m_Ready));
    m_Out.Commit(m_OutLineBytes, m_Ready, m_OutLineBytes);
    return;
  }
  const size_t room = m_Taker->room - m_Taker->filled;
  if (room >= m_OutLineBytes) {
    interleave(m_Taker->data + m_Taker->filled);
    m_Taker->filled += m_OutLineBytes;
    return;
  }
  // The taker's buffer takes what fits; the rest waits for the next Get (the taker is full, so
  // no more lines are taken now). The whole plane bytes whose three output bytes fit go straight
  // in; the line from there on is made aside and what of it still fits (up to two bytes) copied.
  const size_t direct = room / 3;
  const uint64_t pixelsPerByte = 8 / m_Bits;
  datapath::InterleavePlanes(m_Bits, in, in + planeBytes, in + 2 * planeBytes, direct * pixelsPerByte,
                             m_Taker->data + m_Taker->filled, ahead, aheadBytes);
  const size_t restBytes = m_OutLineBytes - 3 * direct;
  if (m_Split.size() < restBytes) m_Split.resize(restBytes);
  datapath::InterleavePlanes(m_Bits, in + direct, in + planeBytes + direct, in + 2 * planeBytes + direct,
                             m_Width - direct * pixelsPerByte, m_Split.data());
  const size_t copied = room - 3 * direct;
  std::memcpy(m_Taker->data + m_Taker->filled + 3 * direct, m_Split.data(), copied);
  m_Taker->filled += room;
  m_SplitAt = copied;
  m_SplitEnd = restBytes;
}

void SDKFixPackQueueC::DeliverSplitLine() {
  const size_t n = m_SplitEnd - m_SplitAt;
  if (m_Taker && m_Taker->room - m_Taker->filled >= n) {
    std::memcpy(m_Taker->data + m_Taker->filled, m_Split.data() + m_SplitAt, n);
    m_Taker->filled += n;
  } else {
    m_Out.Write(m_Split.data() + m_SplitAt, n, m_Ready);
    m_Out.Flush(m_Ready);
  }
  m_SplitAt = m_SplitEnd = 0;
}

void SDKFixPackQueueC::InterleaveHeld() {
  const SDKMsgDataBaseC& data = *SDKMsgAsData(m_Held.get());
  // Whole lines go straight from the item to where they belong; a line cut by the end of an item
  // is gathered first.
  auto more = [&] { return !m_Taker || (m_Ready.IsEmpty() && m_Taker->filled < m_Taker->room); };
  m_AheadFrom = data.GetData() + m_HeldAt;
  m_AheadEnd = data.GetData() + data.GetSize();
  m_HeldAt += m_Lines.FeedWhile(data.GetData() + m_HeldAt, data.GetSize() - m_HeldAt, more,
                                [&](const uint8_t* in) { InterleaveLine(in); });
  m_AheadFrom = m_AheadEnd = nullptr;
  if (m_HeldAt == data.GetSize()) {
    m_Held.reset();
    m_HeldAt = 0;
  }
}

bool SDKFixPackQueueC::AcceptsTakerBuffer(size_t room) const {
  return m_Mode == kModePlanarToChunky && m_Interleave && !m_WindowStarted && m_Ready.IsEmpty() && room > 0;
}

void SDKFixPackQueueC::PackItem(SDKMsgDataBaseC& data) {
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

bool SDKFixPackQueueC::TakeData(std::unique_ptr<SDKMsgC>& item) {
  SDKMsgDataBaseC& data = *SDKMsgAsData(item.get());
  if (m_Mode == kModePlanarToChunky) {
    if (!m_Interleave) {
      PackItem(data);
      return false;
    }
    m_Held = std::move(item);
    m_HeldAt = 0;
    InterleaveHeld();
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
  const size_t filledBefore = m_Taker ? m_Taker->filled : 0;
  // The rest of a line begun in the last taker's buffer comes before anything else.
  if (m_SplitAt < m_SplitEnd) DeliverSplitLine();
  // Lines already in an output item go first, however few, so that the next ones can go to the
  // taker.
  if (m_Taker && m_Ready.IsEmpty()) m_Out.Flush(m_Ready);
  if (m_Held && m_Ready.IsEmpty()) InterleaveHeld();
  return datapath::RunStage(*this, [&]() -> std::unique_ptr<SDKMsgC> {
    // The lines still held, and those in the taker's buffer, reach the taker before anything
    // more is taken.
    if (m_Held || (m_Taker && m_Taker->filled > filledBefore)) return nullptr;
    return SDKFixPhotometricQueueC::Get(timeoutMs, abort, reserved);
  });
}
