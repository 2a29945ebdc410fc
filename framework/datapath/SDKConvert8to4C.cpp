#include "framework/datapath/SDKConvert8to4C.h"

#include <algorithm>

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"

using datapath::ItemRole;

void SDKConvert8to4C::Decide() {
  m_active = m_samplesPerPixel == 1 && m_bitsPerSample == 8 && m_compression == sdktag::kCompressionNone &&
             m_convert && m_width >= 1;
  m_sample = 0;
  m_pending = false;
  if (!m_active) return;
  m_lineWidth = static_cast<uint64_t>(m_width);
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

std::unique_ptr<SDKMsgC> SDKConvert8to4C::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  for (;;) {
    if (!m_ready.IsEmpty()) return m_ready.TryGet();
    std::unique_ptr<SDKMsgC> item = SDKFixMirrorQueueC::Get(timeoutMs, abort, reserved);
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
          case sdktag::kPlanarConfiguration:
            m_planar = value;
            break;
          case sdktag::kConvert8to4:
            m_convert = value != 0;
            continue;
          case sdktag::kLineAlignment:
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
        SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
        const size_t written = Convert(data->GetData(), data->GetSize());
        if (written == 0) continue;
        data->SetSize(static_cast<uint32_t>(written));
        break;
      }
      case ItemRole::kEnd:
        m_ready.Clear();
        m_pending = false;
        m_sample = 0;
        break;
      case ItemRole::kOther:
        break;
    }
    if (m_ready.IsEmpty()) return item;
    m_ready.Put(std::move(item));
  }
}
