/*
 * Packs gray samples to nibbles inside each item's own buffer, carrying state across items. Get
 * gives RunStage the queue below as its source, and RunStage can reach the private hooks. Decide
 * settles from the format whether data is converted; m_Sample, m_Pending and m_High then carry the
 * line position and an unpaired nibble from one TakeData to the next.
 */
#include "framework/datapath/SDKConvert8to4C.h"

#include <algorithm>

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"

void SDKConvert8to4C::Decide() {
  m_Active = m_Format.samplesPerPixel == 1 && m_Format.bitsPerSample == 8 && m_Format.compression == sdktag::kCompressionNone &&
             m_Convert && m_Format.width >= 1;
  m_Sample = 0;
  m_Pending = false;
  if (!m_Active) return;
  m_LineWidth = static_cast<uint64_t>(m_Format.width);
  m_Ready.Put(datapath::NewTagLong(sdktag::kBitsPerSample, 4));
}

size_t SDKConvert8to4C::Convert(uint8_t* bytes, size_t size) {
  // Output byte j is written only after the input bytes it is made of, all at j or later.
  size_t i = 0, j = 0;
  if (m_Pending && size) {
    bytes[j++] = static_cast<uint8_t>(m_High | bytes[i++] >> 4);
    m_Pending = false;
    // A nibble is left pending only in mid-line, so its partner belongs to the same line and may
    // be the last sample of it.
    if (++m_Sample == m_LineWidth) m_Sample = 0;
  }
  while (i < size) {
    const uint64_t run = std::min<uint64_t>(size - i, m_LineWidth - m_Sample);
    const size_t pairs = static_cast<size_t>(run / 2);
    j += datapath::PackHighNibbles(bytes + i, pairs, bytes + j);
    i += 2 * pairs;
    m_Sample += 2 * pairs;
    // With a width of 3, input A1 B2 C3 D4 gives AB, then C0 because the line ends there; D0 waits
    // in m_High as sample 1 of the next line.
    if (run & 1) {
      const uint8_t high = bytes[i++] & 0xF0;
      if (++m_Sample == m_LineWidth) {
        bytes[j++] = high;
      } else {
        m_Pending = true;
        m_High = high;
      }
    }
    if (m_Sample == m_LineWidth) m_Sample = 0;
  }
  return j;
}

void SDKConvert8to4C::EndWindow() {
  if (m_Pending) {
    m_Ready.Put(datapath::NewDataItem(&m_High, 1));
    m_Pending = false;
  }
  m_Sample = 0;
}

void SDKConvert8to4C::StartWindow() { EndWindow(); }

bool SDKConvert8to4C::TakeTag(int32_t tag, intptr_t value) {
  switch (tag) {
    case sdktag::kConvert8to4:
      m_Convert = value != 0;
      return true;
    case sdktag::kLineAlignment:
      return true;
    default:
      return false;
  }
}

bool SDKConvert8to4C::TakeData(SDKMsgDataBaseC& data) {
  if (!m_Active) return true;
  const size_t written = Convert(data.GetData(), data.GetSize());
  // A lone first sample yields no output byte yet; its nibble is already kept in m_High.
  if (written == 0) return false;
  data.SetSize(static_cast<uint32_t>(written));
  return true;
}

void SDKConvert8to4C::EndScan() {
  m_Pending = false;
  m_Sample = 0;
}

std::unique_ptr<SDKMsgC> SDKConvert8to4C::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  return datapath::RunStage(*this, [&] { return SDKFixMirrorQueueC::Get(timeoutMs, abort, reserved); });
}
