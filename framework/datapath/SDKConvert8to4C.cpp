#include "framework/datapath/SDKConvert8to4C.h"

#include <algorithm>

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"

void SDKConvert8to4C::Decide() {
  m_active = m_format.samplesPerPixel == 1 && m_format.bitsPerSample == 8 && m_format.compression == sdktag::kCompressionNone &&
             m_convert && m_format.width >= 1;
  m_sample = 0;
  m_pending = false;
  if (!m_active) return;
  m_lineWidth = static_cast<uint64_t>(m_format.width);
  m_ready.Put(datapath::NewTagLong(sdktag::kBitsPerSample, 4));
}

size_t SDKConvert8to4C::Convert(uint8_t* bytes, size_t size) {
  // Output byte j is written only after the input bytes it is made of, all at j or later.
  size_t i = 0, j = 0;
  if (m_pending && size) {
    bytes[j++] = static_cast<uint8_t>(m_high | bytes[i++] >> 4);
    m_pending = false;
    if (++m_sample == m_lineWidth) m_sample = 0;
  }
  while (i < size) {
    const uint64_t run = std::min<uint64_t>(size - i, m_lineWidth - m_sample);
    const size_t pairs = static_cast<size_t>(run / 2);
    j += datapath::PackHighNibbles(bytes + i, pairs, bytes + j);
    i += 2 * pairs;
    m_sample += 2 * pairs;
    if (run & 1) {
      const uint8_t high = bytes[i++] & 0xF0;
      if (++m_sample == m_lineWidth) {
        bytes[j++] = high;
      } else {
        m_pending = true;
        m_high = high;
      }
    }
    if (m_sample == m_lineWidth) m_sample = 0;
  }
  return j;
}

void SDKConvert8to4C::EndWindow() {
  if (m_pending) {
    m_ready.Put(datapath::NewDataItem(&m_high, 1));
    m_pending = false;
  }
  m_sample = 0;
}

void SDKConvert8to4C::StartWindow() { EndWindow(); }

bool SDKConvert8to4C::TakeTag(int32_t tag, intptr_t value) {
  switch (tag) {
    case sdktag::kConvert8to4:
      m_convert = value != 0;
      return true;
    case sdktag::kLineAlignment:
      return true;
    default:
      return false;
  }
}

bool SDKConvert8to4C::TakeData(SDKMsgDataBaseC& data) {
  if (!m_active) return true;
  const size_t written = Convert(data.GetData(), data.GetSize());
  if (written == 0) return false;
  data.SetSize(static_cast<uint32_t>(written));
  return true;
}

void SDKConvert8to4C::EndScan() {
  m_pending = false;
  m_sample = 0;
}

std::unique_ptr<SDKMsgC> SDKConvert8to4C::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  return datapath::RunStage(*this, [&] { return SDKFixMirrorQueueC::Get(timeoutMs, abort, reserved); });
}
