/*
 * Rewrites the photometric interpretation of a window as its items pass from the stage below to
 * the taker. Get pulls one item at a time and notes the tags that matter. At the first data item
 * after a window start it calls Decide, whose result then holds for the window's remaining data.
 * Tags that Decide makes wait in m_Ready, and the data item queues behind them, so that the taker
 * knows the interpretation before the first byte.
 */
#include "framework/datapath/SDKFixPhotometricQueueC.h"

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"

using datapath::ItemRole;

// Compressed data keep their bytes and photometric. Example: one sample of 8 bits, uncompressed,
// black as zero, gives m_Invert and white as zero; with m_LeaveToTaker set, m_Invert goes back to
// false, but both tags are still queued.
void SDKFixPhotometricQueueC::Decide() {
  m_Invert = false;
  if (m_Compression == sdktag::kCompressionNone) {
    if (m_SamplesPerPixel == 3) {
      m_Invert = m_Photometric == sdktag::kPhotometricWhiteIsZero;
      m_Photometric = sdktag::kPhotometricRGB;
    } else if (m_SamplesPerPixel == 1 && m_Photometric == sdktag::kPhotometricBlackIsZero) {
      m_Invert = true;
      m_Photometric = sdktag::kPhotometricWhiteIsZero;
    }
  }
  if (m_Invert || m_SamplesPerPixel != 1) m_Ready.Put(datapath::NewTagLong(sdktag::kPhotometric, m_Photometric));
  // A taker that works on gray as the device sends it turns it once, on its way out.
  if (m_Invert && m_SamplesPerPixel == 1 && m_BitsPerSample > 1 && m_LeaveToTaker) {
    m_Invert = false;
    m_Ready.Put(datapath::NewTagLong(sdktag::kPolarityLeft, 1));
  }
}

std::unique_ptr<SDKMsgC> SDKFixPhotometricQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  for (;;) {
    if (!m_Ready.IsEmpty()) return m_Ready.TryGet();
    std::unique_ptr<SDKMsgC> item = SDKFixLineOrderQueueC::Get(timeoutMs, abort, reserved);
    if (!item) return nullptr;

    switch (datapath::RoleOf(*item)) {
      case ItemRole::kWindowStart:
        m_WindowStarted = true;
        break;
      // The taker's word is for the window it goes ahead of: any other window's gray is inverted here.
      case ItemRole::kWindowDone:
      case ItemRole::kBatchSeparator:
        m_LeaveToTaker = false;
        break;
      case ItemRole::kTagLong: {
        const SDKMsgTagLongC* tag = datapath::AsTagLong(item.get());
        switch (tag->GetTag()) {
          case sdktag::kCompression:
            m_Compression = tag->GetValue();
            break;
          case sdktag::kPhotometric:
            m_Photometric = tag->GetValue();
            break;
          case sdktag::kSamplesPerPixel:
            m_SamplesPerPixel = tag->GetValue();
            break;
          case sdktag::kBitsPerSample:
            m_BitsPerSample = tag->GetValue();
            break;
          case sdktag::kPolarityToTaker:
            m_LeaveToTaker = tag->GetValue() != 0;
            // Goes back to the loop for another item, so that this tag does not reach the taker.
            continue;
        }
        break;
      }
      case ItemRole::kData: {
        if (m_WindowStarted) {
          m_WindowStarted = false;
          Decide();
        }
        if (m_Invert) {
          SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
          datapath::InvertBytes(data->GetData(), data->GetSize());
        }
        // Without queued tags the data item skips the queue; otherwise it goes in last and the
        // tags leave first.
        if (m_Ready.IsEmpty()) return item;
        m_Ready.Put(std::move(item));
        return m_Ready.TryGet();
      }
      case ItemRole::kEnd:
        m_Ready.Clear();
        m_LeaveToTaker = false;
        break;
      default:
        break;
    }
    return item;
  }
}
