/*
 * Holds back the data of a JPEG window, rewrites its header and hands everything on in order. Get
 * takes items from the palette stage and notes their tags; the first data item of a window decides
 * whether the window is held. Data then collect in m_HeldData and other items in m_HeldOthers
 * until a window done, separator, scan end or new window start makes Get call Repair, which fills
 * m_Output. Get empties m_Output, m_HeldData and m_HeldOthers in that order before it takes
 * anything new.
 */
#include "framework/datapath/SDKFixJPEGQueueC.h"

#include <algorithm>
#include <cstring>

#include "framework/datapath/SDKDataPathTags.h"
#include "wire/Bytes.h"

using datapath::ItemRole;

namespace {

constexpr uint8_t kMarkerSOF0 = 0xC0;
constexpr uint8_t kMarkerSOI = 0xD8;
constexpr uint8_t kMarkerEOI = 0xD9;
constexpr uint8_t kMarkerSOS = 0xDA;
constexpr uint8_t kMarkerAPP0 = 0xE0;

// Markers without a length: TEM, RST0-7, SOI, EOI.
bool IsStandalone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= kMarkerEOI); }

}  // namespace

void SDKFixJPEGQueueC::MakeJfif(uint8_t out[kJfifBytes], uint16_t dpi) {
  // The length 0x0010 counts 16 bytes, which is kJfifBytes without the two marker bytes; the last
  // 1 makes the density unit dots per inch.
  static constexpr uint8_t kHead[] = {0xFF, kMarkerAPP0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 1, 2, 1};
  std::memcpy(out, kHead, sizeof kHead);
  wire::StoreBE16(out + 12, dpi);
  wire::StoreBE16(out + 14, dpi);
  out[16] = 0;
  out[17] = 0;
}

// Whole dots per inch, with the fraction cut off and the result clamped to the 16-bit field: 601/2
// gives 300. A denominator of 0 counts as 1.
uint16_t SDKFixJPEGQueueC::Density() const {
  const int64_t denominator = m_ResolutionDenominator == 0 ? 1 : m_ResolutionDenominator;
  return static_cast<uint16_t>(std::clamp<int64_t>(m_ResolutionNumerator / denominator, 0, 0xFFFF));
}

void SDKFixJPEGQueueC::RecordTag(const SDKMsgC& item) {
  if (const SDKMsgTagLongC* tag = datapath::AsTagLong(&item)) {
    switch (tag->GetTag()) {
      case sdktag::kImageWidth:
        m_Width = tag->GetValue();
        break;
      case sdktag::kImageLength:
        m_length = tag->GetValue();
        break;
      case sdktag::kCompression:
        m_Compression = tag->GetValue();
        break;
      case sdktag::kFixJPEG:
        m_Repair = tag->GetValue() != 0;
        break;
    }
  } else if (const auto* rat = dynamic_cast<const SDKMsgTagRatC*>(&item)) {
    if (rat->GetTag() == sdktag::kXResolution) {
      m_ResolutionNumerator = rat->GetNumerator();
      m_ResolutionDenominator = rat->GetDenominator();
    }
  }
}

void SDKFixJPEGQueueC::ResetWindow() {
  m_Width = 0;
  m_length = 0;
  m_ResolutionNumerator = 0;
  m_ResolutionDenominator = 1;
  m_Compression = 1;
  m_Repair = false;
  std::vector<uint8_t>().swap(m_Accumulated);
  m_Read = 0;
}

// Consumed bytes are erased before more are added, so offsets from m_Read stay valid across a call
// but pointers into m_Accumulated do not. On false, the bytes gathered so far stay in the buffer
// for Repair to send out.
bool SDKFixJPEGQueueC::Ensure(size_t n) {
  while (m_Accumulated.size() - m_Read < n) {
    std::unique_ptr<SDKMsgC> item = m_HeldData.TryGet();
    if (!item) return false;
    const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
    if (m_Read) {
      m_Accumulated.erase(m_Accumulated.begin(), m_Accumulated.begin() + static_cast<ptrdiff_t>(m_Read));
      m_Read = 0;
    }
    m_Accumulated.insert(m_Accumulated.end(), data->GetData(), data->GetData() + data->GetSize());
  }
  return true;
}

void SDKFixJPEGQueueC::Repair() {
  m_Accumulated.clear();
  m_Read = 0;
  uint8_t jfif[kJfifBytes];
  MakeJfif(jfif, Density());
  bool haveApp0 = false;

  for (;;) {
    // Fill bytes (0xFF) before a marker belong to its segment; k is the marker's offset.
    if (!Ensure(2) || m_Accumulated[m_Read] != 0xFF) break;
    size_t k = 1;
    bool complete = true;
    for (;; ++k) {
      if (!Ensure(k + 1)) {
        complete = false;
        break;
      }
      if (m_Accumulated[m_Read + k] != 0xFF) break;
    }
    if (!complete) break;
    const uint8_t marker = m_Accumulated[m_Read + k];
    if (marker == 0x00) break;  // a stuffed 0xFF of entropy-coded data, not a marker
    // Covers the fill bytes, the 0xFF and the marker. With no fill bytes and a length of 16, k is
    // 1 and the segment takes 1 + 1 + 16 = 18 bytes.
    size_t segmentBytes = k + 1;
    if (!IsStandalone(marker)) {
      if (!Ensure(k + 3)) break;
      const size_t length = wire::LoadBE16(&m_Accumulated[m_Read + k + 1]);
      if (length < 2) break;  // a length counts its own two bytes
      segmentBytes = k + 1 + length;
      if (!Ensure(segmentBytes)) break;
    }
    // These pointers are taken only after the last Ensure for this segment, because Ensure can
    // move the buffer.
    uint8_t* segment = m_Accumulated.data() + m_Read;
    uint8_t* body = segment + (k - 1);  // from the 0xFF of the marker
    const size_t bodyBytes = segmentBytes - (k - 1);

    if (marker == kMarkerAPP0) {
      haveApp0 = true;
      // Replaced as a whole: a longer segment cut to the 16-byte length would leave its tail
      // where the next marker is due.
      if (bodyBytes >= kJfifBytes) {
        m_Output.Put(datapath::NewDataItem(jfif, kJfifBytes));
      } else {
        m_Output.Put(datapath::NewDataItem(segment, segmentBytes));
      }
    } else {
      // SOI has to stay first in the stream, so it alone does not trigger the insertion.
      if (marker != kMarkerSOI && !haveApp0) {
        m_Output.Put(datapath::NewDataItem(jfif, kJfifBytes));
        haveApp0 = true;
      }
      // Length, precision (1), lines (2), samples per line (2).
      if (marker == kMarkerSOF0 && bodyBytes > 9) {
        // Offsets count from the marker's 0xFF: two marker bytes, two length bytes and one
        // precision byte put the lines at 5 and the samples per line at 7.
        if (m_length > 0 && m_length <= 0xFFFF) wire::StoreBE16(body + 5, static_cast<uint16_t>(m_length));
        if (m_Width > 0 && m_Width <= 0xFFFF) wire::StoreBE16(body + 7, static_cast<uint16_t>(m_Width));
      }
      m_Output.Put(datapath::NewDataItem(segment, segmentBytes));
    }
    m_Read += segmentBytes;
    if (marker == kMarkerSOS || marker == kMarkerEOI) break;
  }

  // Bytes read but not walked go out here, in pieces: 150000 bytes make items of 65550, 65550 and
  // 18900. Data items that Ensure never took stay in m_HeldData, and Get sends them next.
  for (size_t left = m_Accumulated.size() - m_Read; left;) {
    const size_t n = std::min<size_t>(left, kOutputItemBytes);
    m_Output.Put(datapath::NewDataItem(m_Accumulated.data() + m_Read, n));
    m_Read += n;
    left -= n;
  }
  std::vector<uint8_t>().swap(m_Accumulated);
  m_Read = 0;
  m_Active = false;
}

std::unique_ptr<SDKMsgC> SDKFixJPEGQueueC::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  for (;;) {
    // Nothing is delivered while a window is held, since its header can still change.
    if (!m_Active) {
      if (!m_Output.IsEmpty()) return m_Output.TryGet();
      if (!m_HeldData.IsEmpty()) return m_HeldData.TryGet();
      if (!m_HeldOthers.IsEmpty()) return m_HeldOthers.TryGet();
    }
    std::unique_ptr<SDKMsgC> item = SDKFixPaletteQueueC::Get(timeoutMs, abort, reserved);
    if (!item) return nullptr;
    // Tags are noted while a window is held too, so an image length that arrives after the data
    // still reaches Repair.
    RecordTag(*item);

    switch (datapath::RoleOf(*item)) {
      case ItemRole::kWindowStart:
        if (m_Active) {
          // A window that ended without its window done.
          Repair();
          // Must follow Repair, which still needs the old window's size and resolution. The new
          // start then queues behind the old window's other items.
          ResetWindow();
          m_WindowStarted = true;
          m_HeldOthers.Put(std::move(item));
          continue;
        }
        ResetWindow();
        m_WindowStarted = true;
        return item;
      case ItemRole::kData:
        if (m_WindowStarted) {
          // Decided once per window, at its first data item; a compression or repair tag that
          // comes later does not change it.
          m_WindowStarted = false;
          m_Active = m_Compression == sdktag::kCompressionJPEG && m_Repair;
        }
        if (!m_Active) return item;
        m_HeldData.Put(std::move(item));
        continue;
      case ItemRole::kWindowDone:
      case ItemRole::kBatchSeparator:
      case ItemRole::kEnd:
        if (!m_Active) return item;
        // Queued before Repair so that the closing item leaves last, behind the repaired data and
        // the window's other items.
        m_HeldOthers.Put(std::move(item));
        Repair();
        continue;
      default:
        if (!m_Active) return item;
        m_HeldOthers.Put(std::move(item));
        continue;
    }
  }
}

std::unique_ptr<SDKMsgC> SDKFixJPEGQueueC::GetInto(SDKTakerBuffer& buffer, int32_t timeoutMs, SDKAbortCallback abort,
                                                   int32_t reserved) {
  // A started window rules lending out: its first data item may turn on holding, and bytes written
  // straight to the taker would escape the repair.
  const bool passes = !m_Active && !m_WindowStarted && m_Output.IsEmpty() && m_HeldData.IsEmpty() &&
                      m_HeldOthers.IsEmpty();
  if (!passes || !buffer.data || buffer.filled >= buffer.room || !AcceptsTakerBuffer(buffer.room - buffer.filled)) {
    return Get(timeoutMs, abort, reserved);
  }
  LendTakerBuffer(&buffer);
  try {
    std::unique_ptr<SDKMsgC> item = Get(timeoutMs, abort, reserved);
    LendTakerBuffer(nullptr);
    return item;
  } catch (...) {
    // The loan ends on an exception as well, so that no later Get writes through a pointer to a
    // buffer the caller may have released.
    LendTakerBuffer(nullptr);
    throw;
  }
}
