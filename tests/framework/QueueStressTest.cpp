// A producer and a taker on one scan queue with a byte budget and a page limit, in real time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>

#include "framework/queue/SDKMsgBufferC.h"
#include "framework/queue/SDKScanQueueC.h"
#include "tests/framework/QueueTestSupport.h"

namespace {

constexpr uint32_t kLimit = 20'000;
constexpr int32_t kMaxPages = 3;
constexpr int kPages = 400;
constexpr uint32_t kLargestItem = 8192;

// The factor 131 shifts the bytes from one item to the next, modulo 256: item 2 starts at 262 -
// 256 = 6, item 3 at 137. A swapped or stale item then fails the byte comparison.
uint8_t Pattern(uint32_t sequence, uint32_t i) { return static_cast<uint8_t>(sequence * 131u + i); }

// Data item number sequence: inline, or a slice of a shared buffer.
std::unique_ptr<SDKMsgC> MakeData(uint32_t sequence, uint32_t size, bool shared) {
  // The sequence number travels as the item's kind, which the taker compares with its own count.
  auto item = std::make_unique<SDKMsgDataC<kLargestItem>>(static_cast<int32_t>(sequence));
  if (shared) {
    SDKMsgBufferC* buffer = SDKMsgBufferC::Create(size + 16);
    if (!buffer) throw std::bad_alloc();
    // The data starts 16 bytes into the buffer, so a slice offset that got lost would show up as
    // wrong bytes.
    item->AttachBuffer(buffer, 16, size);
    // Gives up the creator's reference; the item's own keeps the buffer alive for the writes
    // below.
    buffer->Release();
  } else {
    item->SetSize(size);
  }
  uint8_t* bytes = item->GetData();
  for (uint32_t i = 0; i < size; ++i) bytes[i] = Pattern(sequence, i);
  return item;
}

struct Totals {
  uint64_t bytes = 0;
  uint64_t dataItems = 0;
  int pages = 0;
};

TEST(QueueStress, ProducerAndTakerAgreeOnOrderAndBytesWithinBothLimits) {
  SDKScanQueueC queue;
  queue.SetLimit(kLimit);
  queue.SetMaxPages(kMaxPages);

  // Plain fields, written by the producer alone and read here only after it has finished.
  Totals produced;
  std::atomic<int32_t> producerError{0};
  queuetest::Background producer(
      [&] {
        // A fixed seed repeats the same sizes in every run; only the thread timing varies.
        std::mt19937 random(4711);
        uint32_t sequence = 0;
        try {
          for (int page = 0; page < kPages; ++page) {
            queue.Put(std::make_unique<SDKMsgWindowStartC>(page));
            queue.Put(std::make_unique<SDKMsgTagLongC>(256, page));
            const int items = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < items; ++i) {
              // Zero is a valid size: such an item carries no bytes but still uses up a sequence
              // number.
              const uint32_t size = random() % (kLargestItem + 1);
              queue.Put(MakeData(sequence++, size, random() % 4 == 0));
              produced.bytes += size;
              ++produced.dataItems;
            }
            // With a limit of 3, the third window done not yet matched by a PageTaken waits here,
            // already queued.
            queue.Put(std::make_unique<SDKMsgWindowDoneC>());
            ++produced.pages;
          }
          queue.Put(std::make_unique<SDKMsgScanDoneC>());
        } catch (int32_t code) {
          producerError = code;
        }
      },
      [&] { queue.AbortProducers(); });

  // The taker polls an abort callback that never aborts, as the application side does.
  std::atomic<int> polls{0};
  auto poll = [](void* context) -> int32_t {
    ++*static_cast<std::atomic<int>*>(context);
    return 0;
  };
  Totals taken;
  uint32_t sequence = 0;
  int page = -1;
  bool inPage = false;
  for (bool more = true; more;) {
    std::unique_ptr<SDKMsgC> item = queue.Get(-1, {poll, &polls}, 16);
    ASSERT_NE(item, nullptr);
    // A put queues its item before it waits, so the limit can be passed by one item: at most
    // 20,000 + 8,192 = 28,192 bytes.
    ASSERT_LE(queue.GetBytesHeld(), uint64_t{kLimit} + kLargestItem);
    ASSERT_LE(queue.GetPageCount(), kMaxPages);
    switch (item->GetType()) {
      case SDK_MSG_WINDOW_START:
        ASSERT_FALSE(inPage);
        ASSERT_EQ(static_cast<SDKMsgWindowStartC&>(*item).GetValue(), ++page);
        inPage = true;
        break;
      case SDK_MSG_TAG_LONG:
        ASSERT_TRUE(inPage);
        ASSERT_EQ(static_cast<SDKMsgTagLongC&>(*item).GetValue(), page);
        break;
      case SDK_MSG_DATA: {
        ASSERT_TRUE(inPage);
        const SDKMsgDataBaseC& data = *SDKMsgAsData(item.get());
        ASSERT_EQ(data.GetKind(), static_cast<int32_t>(sequence));
        for (uint32_t i = 0; i < data.GetSize(); ++i) ASSERT_EQ(data.GetData()[i], Pattern(sequence, i));
        ++sequence;
        taken.bytes += data.GetSize();
        ++taken.dataItems;
        break;
      }
      case SDK_MSG_WINDOW_DONE:
        ASSERT_TRUE(inPage);
        inPage = false;
        ++taken.pages;
        // Frees the page slot; without this the producer would stay blocked and the taker would
        // wait on an empty queue.
        queue.PageTaken();
        break;
      case SDK_MSG_SCAN_DONE:
        more = false;
        break;
      default:
        FAIL() << "unexpected item type " << item->GetType();
    }
  }
  // Must come before the totals are compared, as the producer may still be returning from its last
  // put.
  ASSERT_TRUE(producer.Finished());
  EXPECT_EQ(producerError, 0);
  EXPECT_EQ(taken.pages, kPages);
  EXPECT_EQ(taken.pages, produced.pages);
  EXPECT_EQ(taken.dataItems, produced.dataItems);
  EXPECT_EQ(taken.bytes, produced.bytes);
  EXPECT_EQ(queue.GetBytesHeld(), 0u);
  EXPECT_EQ(queue.GetPageCount(), 0);
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_GT(polls, 0);
}

}  // namespace
