#include "framework/datapath/SDKFixJPEGQueueC.h"

#include <algorithm>
#include <cstring>

#include "framework/datapath/SDKDataPathTags.h"

using datapath::ItemRole;

namespace {

constexpr uint8_t kMarkerSOF0 = 0xC0;
constexpr uint8_t kMarkerSOI = 0xD8;
constexpr uint8_t kMarkerEOI = 0xD9;
constexpr uint8_t kMarkerSOS = 0xDA;
constexpr uint8_t kMarkerAPP0 = 0xE0;

// Markers without a length: TEM, RST0-7, SOI, EOI.
bool IsStandalone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= kMarkerEOI); }

void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

void SDKFixJPEGQueueC::MakeJfif(uint8_t out[kJfifBytes], uint16_t dpi) {
  static constexpr uint8_t kHead[] = {0xFF, kMarkerAPP0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 1, 2, 1};
  std::memcpy(out, kHead, sizeof kHead);
  PutBE16(out + 12, dpi);
  PutBE16(out + 14, dpi);
  out[16] = 0;
  out[17] = 0;
}

uint16_t SDKFixJPEGQueueC::Density() const {
  const int64_t denominator = m_resolutionDenominator == 0 ? 1 : m_resolutionDenominator;
  return static_cast<uint16_t>(std::clamp<int64_t>(m_resolutionNumerator / denominator, 0, 0xFFFF));
}

void SDKFixJPEGQueueC::RecordTag(const SDKMsgC& item) {
  if (const SDKMsgTagLongC* tag = datapath::AsTagLong(&item)) {
    switch (tag->GetTag()) {
      case sdktag::kImageWidth:
        m_width = tag->GetValue();
        break;
      case sdktag::kImageLength:
        m_length = tag->GetValue();
        break;
      case sdktag::kCompression:
        m_compression = tag->GetValue();
        break;
      case sdktag::kFixJPEG:
        m_repair = tag->GetValue() != 0;
        break;
    }
  } else if (const auto* rat = dynamic_cast<const SDKMsgTagRatC*>(&item)) {
    if (rat->GetTag() == sdktag::kXResolution) {
      m_resolutionNumerator = rat->GetNumerator();
      m_resolutionDenominator = rat->GetDenominator();
    }
  }
}

void SDKFixJPEGQueueC::ResetWindow() {
  m_width = 0;
  m_length = 0;
  m_resolutionNumerator = 0;
  m_resolutionDenominator = 1;
  m_compression = 1;
  m_repair = false;
  std::vector<uint8_t>().swap(m_accumulated);
  m_read = 0;
}

bool SDKFixJPEGQueueC::Ensure(size_t n) {
  while (m_accumulated.size() - m_read < n) {
    std::unique_ptr<SDKMsgC> item = m_heldData.TryGet();
    if (!item) return false;
    const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
    if (m_read) {
      m_accumulated.erase(m_accumulated.begin(), m_accumulated.begin() + static_cast<ptrdiff_t>(m_read));
      m_read = 0;
    }
    m_accumulated.insert(m_accumulated.end(), data->GetData(), data->GetData() + data->GetSize());
  }
  return true;
}

void SDKFixJPEGQueueC::Repair() {
  m_accumulated.clear();
  m_read = 0;
  uint8_t jfif[kJfifBytes];
  MakeJfif(jfif, Density());
  bool haveApp0 = false;

  for (;;) {
    // Fill bytes (0xFF) before a marker belong to its segment; k is the marker's offset.
    if (!Ensure(2) || m_accumulated[m_read] != 0xFF) break;
    size_t k = 1;
    bool complete = true;
    for (;; ++k) {
      if (!Ensure(k + 1)) {
        complete = false;
        break;
      }
      if (m_accumulated[m_read + k] != 0xFF) break;
    }
    if (!complete) break;
    const uint8_t marker = m_accumulated[m_read + k];
    if (marker == 0x00) break;  // a stuffed 0xFF of entropy-coded data, not a marker
    size_t segmentBytes = k + 1;
    if (!IsStandalone(marker)) {
      if (!Ensure(k + 3)) break;
      const size_t length = size_t{m_accumulated[m_read + k + 1]} << 8 | m_accumulated[m_read + k + 2];
      if (length < 2) break;  // a length counts its own two bytes
      segmentBytes = k + 1 + length;
      if (!Ensure(segmentBytes)) break;
    }
    uint8_t* segment = m_accumulated.data() + m_read;
    uint8_t* body = segment + (k - 1);  // from the 0xFF of the marker
    const size_t bodyBytes = segmentBytes - (k - 1);

    if (marker == kMarkerAPP0) {
      haveApp0 = true;
      // Replaced as a whole: a longer segment cut to the 16-byte length would leave its tail
      // where the next marker is due.
      if (bodyBytes >= kJfifBytes) {
        m_output.Put(datapath::NewDataItem(jfif, kJfifBytes));
      } else {
        m_output.Put(datapath::NewDataItem(segment, segmentBytes));
      }
    } else {
      if (marker != kMarkerSOI && !haveApp0) {
        m_output.Put(datapath::NewDataItem(jfif, kJfifBytes));
        haveApp0 = true;
      }
      // Length, precision (1), lines (2), samples per line (2).
      if (marker == kMarkerSOF0 && bodyBytes > 9) {
        if (m_length > 0 && m_length <= 0xFFFF) PutBE16(body + 5, static_cast<uint16_t>(m_length));
        if (m_width > 0 && m_width <= 0xFFFF) PutBE16(body + 7, static_cast<uint16_t>(m_width));
      }
      m_output.Put(datapath::NewDataItem(segment, segmentBytes));
    }
    m_read += segmentBytes;
    if (marker == kMarkerSOS || marker == kMarkerEOI) break;
  }

  for (size_t left = m_accumulated.size() - m_read; left;) {
    const size_t n = std::min<size_t>(left, kOutputItemBytes);
    m_output.Put(datapath::NewDataItem(m_accumulated.data() + m_read, n));
    m_read += n;
    left -= n;
  }
  std::vector<uint8_t>().swap(m_accumulated);
  m_read = 0;
  m_active = false;
}

std::unique_ptr<SDKMsgC> SDKFixJPEGQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  for (;;) {
    if (!m_active) {
      if (!m_output.IsEmpty()) return m_output.TryGet();
      if (!m_heldData.IsEmpty()) return m_heldData.TryGet();
      if (!m_heldOthers.IsEmpty()) return m_heldOthers.TryGet();
    }
    std::unique_ptr<SDKMsgC> item = SDKFixPaletteQueueC::Get(timeoutMs, abort, reserved);
    if (!item) return nullptr;
    RecordTag(*item);

    switch (datapath::RoleOf(*item)) {
      case ItemRole::kWindowStart:
        if (m_active) {
          // A window that ended without its window done.
          Repair();
          ResetWindow();
          m_windowStarted = true;
          m_heldOthers.Put(std::move(item));
          continue;
        }
        ResetWindow();
        m_windowStarted = true;
        return item;
      case ItemRole::kData:
        if (m_windowStarted) {
          m_windowStarted = false;
          m_active = m_compression == sdktag::kCompressionJPEG && m_repair;
        }
        if (!m_active) return item;
        m_heldData.Put(std::move(item));
        continue;
      case ItemRole::kWindowDone:
      case ItemRole::kBatchSeparator:
      case ItemRole::kEnd:
        if (!m_active) return item;
        m_heldOthers.Put(std::move(item));
        Repair();
        continue;
      default:
        if (!m_active) return item;
        m_heldOthers.Put(std::move(item));
        continue;
    }
  }
}
