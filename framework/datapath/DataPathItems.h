#pragma once
// What the data path stages share about items: the ready queue each stage keeps, how a stage
// sorts what it takes, and how it makes the items it inserts.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "framework/datapath/SDKDataPathTags.h"
#include "framework/queue/SDKMsgC.h"

namespace datapath {

// Items a stage has produced or holds, in the order they go out. Only the taking thread uses a
// stage, so it needs no lock.
class ReadyQueue {
 public:
  bool IsEmpty() const { return m_Items.empty(); }
  size_t Size() const { return m_Items.size(); }
  void Put(std::unique_ptr<SDKMsgC> item) { m_Items.push_back(std::move(item)); }
  // The oldest item, or null when there is none.
  std::unique_ptr<SDKMsgC> TryGet() {
    if (m_Items.empty()) return nullptr;
    std::unique_ptr<SDKMsgC> item = std::move(m_Items.front());
    m_Items.pop_front();
    return item;
  }
  void Clear() { m_Items.clear(); }

 private:
  std::deque<std::unique_ptr<SDKMsgC>> m_Items;
};

// How the stages treat an item.
enum class ItemRole {
  kWindowStart,
  kWindowDone,
  kData,
  kTagLong,
  kBatchSeparator,  // error -4464: passed at once
  kEnd,             // any other error, or the scan done: the stages drop what they hold
  kOther,           // passed on unchanged
};

ItemRole RoleOf(const SDKMsgC& item);

// The tag of a long tag item, else null.
const SDKMsgTagLongC* AsTagLong(const SDKMsgC* item);
// The code of an error item, else 0.
int32_t ErrorCode(const SDKMsgC& item);

std::unique_ptr<SDKMsgC> NewTagLong(int32_t tag, intptr_t value);
// A data item of capacity bytes (the standard sizes as their own class), size 0. Throws
// std::bad_alloc when memory is short.
std::unique_ptr<SDKMsgDataBaseC> NewDataItem(uint32_t capacity);

// A data item over a copy of bytes.
std::unique_ptr<SDKMsgDataBaseC> NewDataItem(const uint8_t* bytes, size_t size);

// The widest line, in pixels, that the stages which keep a line or make output lines accept;
// tags outside it leave such a stage inactive.
inline constexpr uint64_t kMaxWidth = uint64_t{1} << 20;

// Line bytes of width pixels of bitsPerPixel bits, rounded up to whole bytes.
inline uint64_t LineBytes(uint64_t width, uint64_t bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

// The image format tags that several stages follow, with the values they assume before any tag.
struct ImageFormat {
  intptr_t width = 1728;
  intptr_t bitsPerSample = 1;
  intptr_t compression = 1;
  intptr_t samplesPerPixel = 1;
  intptr_t planar = 1;

  // Takes the value when the tag is one of the followed ones.
  bool Follow(int32_t tag, intptr_t value) {
    switch (tag) {
      case sdktag::kImageWidth: width = value; return true;
      case sdktag::kBitsPerSample: bitsPerSample = value; return true;
      case sdktag::kCompression: compression = value; return true;
      case sdktag::kSamplesPerPixel: samplesPerPixel = value; return true;
      case sdktag::kPlanarConfiguration: planar = value; return true;
      default: return false;
    }
  }
};

}  // namespace datapath
