#include "framework/datapath/SDKFixPhotometricQueueC.h"

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"

using datapath::ItemRole;

void SDKFixPhotometricQueueC::Decide() {
  m_invert = false;
  if (m_compression == sdktag::kCompressionNone) {
    if (m_samplesPerPixel == 3) {
      m_invert = m_photometric == sdktag::kPhotometricWhiteIsZero;
      m_photometric = sdktag::kPhotometricRGB;
    } else if (m_samplesPerPixel == 1 && m_photometric == sdktag::kPhotometricBlackIsZero) {
      m_invert = true;
      m_photometric = sdktag::kPhotometricWhiteIsZero;
    }
  }
  if (m_invert || m_samplesPerPixel != 1) m_ready.Put(datapath::NewTagLong(sdktag::kPhotometric, m_photometric));
}

std::unique_ptr<SDKMsgC> SDKFixPhotometricQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  if (!m_ready.IsEmpty()) return m_ready.TryGet();
  std::unique_ptr<SDKMsgC> item = SDKFixLineOrderQueueC::Get(timeoutMs, abort, reserved);
  if (!item) return nullptr;

  switch (datapath::RoleOf(*item)) {
    case ItemRole::kWindowStart:
      m_windowStarted = true;
      break;
    case ItemRole::kTagLong: {
      const SDKMsgTagLongC* tag = datapath::AsTagLong(item.get());
      switch (tag->GetTag()) {
        case sdktag::kCompression:
          m_compression = tag->GetValue();
          break;
        case sdktag::kPhotometric:
          m_photometric = tag->GetValue();
          break;
        case sdktag::kSamplesPerPixel:
          m_samplesPerPixel = tag->GetValue();
          break;
      }
      break;
    }
    case ItemRole::kData: {
      if (m_windowStarted) {
        m_windowStarted = false;
        Decide();
      }
      if (m_invert) {
        SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
        datapath::InvertBytes(data->GetData(), data->GetSize());
      }
      if (m_ready.IsEmpty()) return item;
      m_ready.Put(std::move(item));
      return m_ready.TryGet();
    }
    case ItemRole::kEnd:
      m_ready.Clear();
      break;
    default:
      break;
  }
  return item;
}
