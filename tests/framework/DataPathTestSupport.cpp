/*
 * Cuts pages of bytes into queue items and turns what a queue hands out into lists of events and
 * byte runs that tests can compare. Script collects the items and PutInto moves them into the
 * queue; the two ways of draining take them out until the scan ends. Both name events through
 * EventOf and gather bytes through AddData, so their results can be held against each other. The
 * caller's inData flag joins neighbouring data into one run and must be cleared at every other
 * item.
 */
#include "tests/framework/DataPathTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "framework/datapath/DataPathKernels.h"

namespace dptest {

// The end of the bytes serves as the last cut, so k cuts give k + 1 items: 10 bytes cut at 1 and 8
// give items of 1, 7 and 2. Cuts must ascend and stay within the bytes, since end - from is
// unsigned. A repeated cut gives an empty item.
Script& Script::Pieces(const Bytes& bytes, const std::vector<size_t>& cuts) {
  size_t from = 0;
  std::vector<size_t> ends(cuts);
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    auto item = SDKMsgDataVarC::Create(static_cast<uint32_t>(end - from));
    if (end > from) std::memcpy(item->GetData(), bytes.data() + from, end - from);
    Add(std::move(item));
    from = end;
  }
  return *this;
}

Script& Script::Chunks(const Bytes& bytes, size_t n) {
  std::vector<size_t> cuts;
  // Stops short of the end, so no empty item trails: 10 bytes with n = 4 are cut at 4 and 8. n
  // must be at least 1 or the loop never advances.
  for (size_t at = n; at < bytes.size(); at += n) cuts.push_back(at);
  return Pieces(bytes, cuts);
}

Script& Script::SharedPieces(const Bytes& bytes, size_t maxPiece, uint32_t seed) {
  // Spare bytes on both sides: an item must not reach outside its own range.
  constexpr uint32_t kGuard = 7;
  SDKMsgBufferC* buffer = SDKMsgBufferC::Create(static_cast<uint32_t>(bytes.size() + 2 * kGuard));
  std::memset(buffer->GetData(), 0xA5, buffer->GetSize());
  std::memcpy(buffer->GetData() + kGuard, bytes.data(), bytes.size());
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(1, maxPiece);
  for (size_t at = 0; at < bytes.size();) {
    // The draw is at least 1, so the loop always moves on, and the last piece is trimmed to what
    // is left.
    const size_t n = std::min(pick(random), bytes.size() - at);
    auto item = std::make_unique<SDKMsgDataC<4096>>();
    item->AttachBuffer(buffer, static_cast<uint32_t>(kGuard + at), static_cast<uint32_t>(n));
    Add(std::move(item));
    at += n;
  }
  // Gives up this function's own reference, only after the last item was attached.
  buffer->Release();
  return *this;
}

void Script::PutInto(SDKQueueC& queue) {
  for (auto& item : m_Items) queue.Put(std::move(item));
  // The moved-from pointers must go, or a script filled again would put nulls first.
  m_Items.clear();
}

Taken Drain(SDKQueueC& queue, int realMs) {
  return Drain(queue, [](SDKMsgC&) {}, realMs);
}

namespace {

// The event an item other than data stands for; last: the taker stops after it.
std::string EventOf(const SDKMsgC& item, bool* last) {
  const int32_t type = item.GetType();
  *last = false;
  if (const auto* tag = dynamic_cast<const SDKMsgTagLongC*>(&item)) {
    return "tag " + std::to_string(tag->GetTag()) + "=" + std::to_string(tag->GetValue());
  }
  if (const auto* rat = dynamic_cast<const SDKMsgTagRatC*>(&item)) {
    return "rat " + std::to_string(rat->GetTag()) + "=" + std::to_string(rat->GetNumerator()) + "/" +
           std::to_string(rat->GetDenominator());
  }
  // A batch separator only ends a page, so taking goes on after it; any other error is the last
  // item.
  if (const auto* error = dynamic_cast<const SDKMsgErrorC*>(&item)) {
    *last = error->GetCode() != ZIZ_ERR_BATCHSEP;
    return "error " + std::to_string(error->GetCode());
  }
  switch (type) {
    case SDK_MSG_WINDOW_START: return "window start";
    case SDK_MSG_WINDOW_DONE: return "window done";
    case SDK_MSG_SCAN_DONE: *last = true; return "scan done";
    case SDK_MSG_NEXTPAGE: return "next page";
    default: return "type " + std::to_string(type);
  }
}

// Appends data bytes to the run of data going on, or begins one.
void AddData(Taken& taken, bool* inData, const uint8_t* bytes, size_t n) {
  // The first data after another item opens an entry in both lists, even when n is 0.
  if (!*inData) {
    taken.events.push_back("data");
    taken.data.emplace_back();
  }
  *inData = true;
  taken.data.back().insert(taken.data.back().end(), bytes, bytes + n);
}

}  // namespace

Taken Drain(SDKQueueC& queue, const std::function<void(SDKMsgC&)>& seen, int realMs) {
  Taken taken;
  bool inData = false;
  for (;;) {
    std::unique_ptr<SDKMsgC> item = queue.Get(realMs, nullptr, 16);
    if (!item) {
      // A non-fatal failure, so the caller still gets what was taken so far.
      ADD_FAILURE() << "nothing came after " << (taken.events.empty() ? "the start" : taken.events.back());
      return taken;
    }
    seen(*item);
    if (const SDKMsgDataBaseC* data = SDKMsgAsData(item.get())) {
      AddData(taken, &inData, data->GetData(), data->GetSize());
      taken.itemSizes.push_back(data->GetSize());
      continue;
    }
    inData = false;
    bool last = false;
    taken.events.push_back(EventOf(*item, &last));
    if (last) return taken;
  }
}

Taken DrainInStrips(SDKQueueC& queue, size_t strip, StripCounts* counts, int realMs) {
  Taken taken;
  StripCounts seen;
  bool inData = false;
  // Outlives a strip: it may hold data read only in part, up to at, or the item that ended the
  // strip.
  std::unique_ptr<SDKMsgC> item;  // the item being read
  size_t at = 0;
  Bytes buffer(strip);
  for (;;) {
    // One strip: bytes the queue writes into it, then those of the items taken, up to the first
    // item that is not data.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    size_t filled = 0;
    while (filled < strip) {
      if (!item) {
        SDKTakerBuffer rest{.data = buffer.data() + filled, .room = strip - filled};
        item = queue.GetInto(rest, realMs, nullptr, 16);
        filled += rest.filled;
        seen.written += rest.filled;
        at = 0;
        // Bytes written without an item are progress, not a timeout.
        if (!item && rest.filled) continue;
        if (!item) {
          ADD_FAILURE() << "nothing came after " << (taken.events.empty() ? "the start" : taken.events.back());
          if (counts) *counts = seen;
          return taken;
        }
      }
      const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
      if (!data) break;
      // With strips of 4, an item of 10 bytes is read as 4, 4 and 2, and is dropped once at
      // reaches its size.
      const size_t n = std::min<size_t>(data->GetSize() - at, strip - filled);
      if (n) std::memcpy(buffer.data() + filled, data->GetData() + at, n);
      filled += n;
      seen.copied += n;
      at += n;
      if (at == data->GetSize()) item.reset();
    }
    if (filled) {
      AddData(taken, &inData, buffer.data(), filled);
      ++seen.strips;
    }
    // Only an item that is not data goes on from here, after the strip before it was recorded, so
    // events keep their order.
    if (!item || SDKMsgAsData(item.get())) continue;
    inData = false;
    bool last = false;
    taken.events.push_back(EventOf(*item, &last));
    item.reset();
    if (last) {
      if (counts) *counts = seen;
      return taken;
    }
  }
}

void ForEachKernelLevel(const std::function<void()>& fn) {
  using datapath::KernelLevel;
  const KernelLevel before = datapath::CurrentKernelLevel();
  for (KernelLevel level : {KernelLevel::kPlain, KernelLevel::kSsse3, KernelLevel::kAvx2}) {
    // Relies on the levels being listed in ascending order.
    if (level > datapath::BestKernelLevel()) break;
    ASSERT_EQ(datapath::UseKernelLevel(level), level);
    static const char* const kNames[] = {"plain kernels", "SSSE3 kernels", "AVX2 kernels"};
    SCOPED_TRACE(kNames[static_cast<int>(level)]);
    fn();
  }
  datapath::UseKernelLevel(before);
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes
  // everywhere.
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

uint32_t GetBits(const Bytes& bytes, size_t bit, uint32_t n) {
  uint32_t v = 0;
  // Three bits from bit 2 of 0xB4 (10110100) are 1, 1, 0, giving 6.
  for (uint32_t k = 0; k < n; ++k, ++bit) v = v << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
  return v;
}

void SetBits(Bytes& bytes, size_t bit, uint32_t n, uint32_t value) {
  for (uint32_t k = 0; k < n; ++k, ++bit) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    // Takes the value's highest bit first. Writing 6 in three bits at bit 7 sets the last bit of
    // one byte and the first of the next, then clears the one after; the other bits stay.
    if ((value >> (n - 1 - k)) & 1) {
      bytes[bit / 8] |= mask;
    } else {
      bytes[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

}  // namespace dptest
