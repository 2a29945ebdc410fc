#pragma once
// Helpers of the data path tests: a script of items to put into the driver's scan queue, and a
// record of what the application side takes out of it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/datapath/SDKFixJPEGQueueC.h"
#include "framework/queue/SDKMsgBufferC.h"
#include "framework/queue/SDKMsgC.h"

namespace dptest {

using Bytes = std::vector<uint8_t>;

// The driver's scan queue, set up so that a test can put a whole scan before taking any of it.
class Chain : public SDKFixJPEGQueueC {
 public:
  Chain() {
    SetLimit(kNoLimit);
    SetMaxPages(1000);
  }
};

// Items in the order a producer puts them.
class Script {
 public:
  Script& WindowStart(int32_t window = 1) { return Add(std::make_unique<SDKMsgWindowStartC>(window)); }
  Script& WindowDone() { return Add(std::make_unique<SDKMsgWindowDoneC>()); }
  Script& Tag(int32_t tag, intptr_t value) { return Add(std::make_unique<SDKMsgTagLongC>(tag, value)); }
  Script& Rat(int32_t tag, int32_t numerator, int32_t denominator) {
    return Add(std::make_unique<SDKMsgTagRatC>(tag, numerator, denominator));
  }
  Script& Error(int32_t code) { return Add(std::make_unique<SDKMsgErrorC>(code)); }
  Script& ScanDone() { return Add(std::make_unique<SDKMsgScanDoneC>()); }
  Script& NextPage() { return Add(std::make_unique<SDKMsgNextPageC>()); }
  // One data item.
  Script& Data(const Bytes& bytes) { return Pieces(bytes, {}); }
  // Data items cut at the given offsets (ascending).
  Script& Pieces(const Bytes& bytes, std::initializer_list<size_t> cuts) {
    return Pieces(bytes, std::vector<size_t>(cuts));
  }
  Script& Pieces(const Bytes& bytes, const std::vector<size_t>& cuts);
  // Data items of at most n bytes each.
  Script& Chunks(const Bytes& bytes, size_t n);
  // Data items of random sizes from 1 to maxPiece, all sharing one buffer at their offsets.
  Script& SharedPieces(const Bytes& bytes, size_t maxPiece, uint32_t seed);

  // The page description tags as the scan engine sends them.
  Script& Format(intptr_t width, intptr_t bitsPerSample, intptr_t samplesPerPixel, intptr_t compression = 1) {
    return Tag(277, samplesPerPixel).Tag(258, bitsPerSample).Tag(259, compression).Tag(256, width);
  }

  size_t Size() const { return m_Items.size(); }
  // Puts every item (the queue's Put, as a producer does); the script is empty afterwards.
  void PutInto(SDKQueueC& queue);

 private:
  Script& Add(std::unique_ptr<SDKMsgC> item) {
    m_Items.push_back(std::move(item));
    return *this;
  }
  std::vector<std::unique_ptr<SDKMsgC>> m_Items;
};

// What the application side took.
struct Taken {
  // One entry per item: "window start", "window done", "tag 262=0", "rat 282=300/1",
  // "error -4433", "scan done", "next page", "data" (once for a run of data items), "type N".
  std::vector<std::string> events;
  std::vector<Bytes> data;          // the bytes of each run of data items
  std::vector<uint32_t> itemSizes;  // the size of every data item
};

// Takes items until a scan done or an error other than -4464 (included), as the application
// does; stops with a failure when nothing comes for realMs of real time.
Taken Drain(SDKQueueC& queue, int realMs = 10'000);
// The same, with each item passed to seen first.
Taken Drain(SDKQueueC& queue, const std::function<void(SDKMsgC&)>& seen, int realMs = 10'000);

// How the bytes reached the strips.
struct StripCounts {
  size_t written = 0;  // by the queue, straight into the strip
  size_t copied = 0;   // from items taken
  size_t strips = 0;   // strips with data
};

// Takes the same, reading data as the application's data messages do: strips of `strip` bytes,
// each filled from the item being read and then through GetInto, ended early by an item that is
// not data. The runs of data come out as Drain gives them; itemSizes stays empty.
Taken DrainInStrips(SDKQueueC& queue, size_t strip, StripCounts* counts = nullptr, int realMs = 10'000);

Bytes RandomBytes(size_t n, uint32_t seed);

// Runs fn once at every kernel level this CPU has (plain, SSSE3, AVX2), the level in the trace of
// a failure; the level in use before comes back afterwards.
void ForEachKernelLevel(const std::function<void()>& fn);

// Bit fields counted from the most significant bit of the first byte.
uint32_t GetBits(const Bytes& bytes, size_t bit, uint32_t n);
void SetBits(Bytes& bytes, size_t bit, uint32_t n, uint32_t value);

}  // namespace dptest
