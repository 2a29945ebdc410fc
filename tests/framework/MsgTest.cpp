/*
 * Checks the items that travel through the driver's queue: cloning, the class checks that turn a
 * base pointer back into a concrete item, and the memory behind data items. A table drives one
 * clone test over the item classes, while later tests go deeper into errors, inline data, variable
 * capacity and shared buffers. Data items get their bytes from pools whose counters persist across
 * the process, so the pool tests compare a count before and after instead of expecting an absolute
 * one, or build a pool of their own. Reference counts decide when shared buffer bytes are freed,
 * so the order of attach, clone, release and reset matters in those tests.
 */
#include "framework/queue/SDKMsgC.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/queue/SDKMsgBufferC.h"
#include "framework/queue/SDKMsgPool.h"
#include "platform/Sanitizers.h"
#include "platform/memory/PageMappings.h"
#include "platform/time/Clock.h"

namespace {

// One item of every type, and what its clone must keep.
struct CloneCase {
  const char* name;
  // The number GetType must report, for the item and for its clone alike; it is checked apart from
  // the class, which As examines.
  int32_t type;
  std::function<std::unique_ptr<SDKMsgC>()> make;
  // Runs after the original has been destroyed, so a clone that still pointed into it would be
  // reading freed memory here.
  std::function<void(const SDKMsgC& clone)> check;
};

// Casts by the real class of the object and not by GetType, so a clone sliced down to another
// class is reported. For items without content, calling this is the whole check.
template <class T>
const T& As(const SDKMsgC& item) {
  const T* typed = dynamic_cast<const T*>(&item);
  EXPECT_NE(typed, nullptr);
  return *typed;
}

// The makers are functions and not finished items because unique_ptr cannot be copied out of an
// initializer list; an item is built when its row is run.
std::vector<CloneCase> CloneCases() {
  return {
      {"window start", SDK_MSG_WINDOW_START, [] { return std::make_unique<SDKMsgWindowStartC>(-1); },
       [](const SDKMsgC& c) { EXPECT_EQ(As<SDKMsgWindowStartC>(c).GetValue(), -1); }},
      {"window done", SDK_MSG_WINDOW_DONE, [] { return std::make_unique<SDKMsgWindowDoneC>(); },
       [](const SDKMsgC& c) { As<SDKMsgWindowDoneC>(c); }},
      {"tag long", SDK_MSG_TAG_LONG,
       [] { return std::make_unique<SDKMsgTagLongC>(2169, static_cast<intptr_t>(0x7FFF'1234'5678'9ABCll)); },
       [](const SDKMsgC& c) {
         EXPECT_EQ(As<SDKMsgTagLongC>(c).GetTag(), 2169);
         // The value needs more than 32 bits: a clone that passed it through an int32_t would come
         // back as 0x56789ABC and fail.
         EXPECT_EQ(As<SDKMsgTagLongC>(c).GetValue(), static_cast<intptr_t>(0x7FFF'1234'5678'9ABCll));
       }},
      {"data", SDK_MSG_DATA,
       [] {
         auto d = std::make_unique<SDKMsgDataC<4096>>(2);
         std::memset(d->GetData(), 0x5A, 4096);
         // The size drops to 100 after all 4096 bytes were filled, so that size and capacity
         // differ when the item is cloned.
         d->SetSize(100);
         return d;
       },
       [](const SDKMsgC& c) {
         const auto& d = As<SDKMsgDataC<4096>>(c);
         EXPECT_EQ(d.GetSize(), 100u);
         EXPECT_EQ(d.GetKind(), 2);
         // Byte 4095 lies far beyond the size of 100: a clone copies the whole capacity, not just
         // the bytes in use.
         EXPECT_EQ(d.GetData()[4095], 0x5A);
       }},
      {"error", SDK_MSG_ERROR, [] { return std::make_unique<SDKMsgErrorC>(ZIZ_ERR_CANCEL, 1); },
       [](const SDKMsgC& c) {
         EXPECT_EQ(As<SDKMsgErrorC>(c).GetCode(), ZIZ_ERR_CANCEL);
         // The flag is set to 1 because 0 is what an error built without one reports, so a clone
         // that lost it would show.
         EXPECT_EQ(As<SDKMsgErrorC>(c).GetFlag(), 1);
       }},
      {"scan done", SDK_MSG_SCAN_DONE, [] { return std::make_unique<SDKMsgScanDoneC>(); },
       [](const SDKMsgC& c) { As<SDKMsgScanDoneC>(c); }},
      {"tag ascii", SDK_MSG_TAG_ASCII, [] { return std::make_unique<SDKMsgTagAsciiC>(1735, "PATCH2"); },
       [](const SDKMsgC& c) {
         EXPECT_EQ(As<SDKMsgTagAsciiC>(c).GetTag(), 1735);
         EXPECT_STREQ(As<SDKMsgTagAsciiC>(c).GetText(), "PATCH2");
       }},
      {"tag rat", SDK_MSG_TAG_RAT, [] { return std::make_unique<SDKMsgTagRatC>(282, 300, 1); },
       [](const SDKMsgC& c) {
         EXPECT_EQ(As<SDKMsgTagRatC>(c).GetTag(), 282);
         EXPECT_EQ(As<SDKMsgTagRatC>(c).GetNumerator(), 300);
         EXPECT_EQ(As<SDKMsgTagRatC>(c).GetDenominator(), 1);
       }},
      {"bar data ready", SDK_MSG_BARDATAREADY, [] { return std::make_unique<SDKMsgBardataReadyC>(); },
       [](const SDKMsgC& c) { As<SDKMsgBardataReadyC>(c); }},
      {"next page", SDK_MSG_NEXTPAGE, [] { return std::make_unique<SDKMsgNextPageC>(); },
       [](const SDKMsgC& c) { As<SDKMsgNextPageC>(c); }},
      {"endorser start", SDK_MSG_ENDORSER_DATA_START, [] { return std::make_unique<SDKMsgEndorserDataStartC>(); },
       [](const SDKMsgC& c) { As<SDKMsgEndorserDataStartC>(c); }},
      {"endorser ready", SDK_MSG_ENDORSER_DATA_READY, [] { return std::make_unique<SDKMsgEndorserDataReadyC>(); },
       [](const SDKMsgC& c) { As<SDKMsgEndorserDataReadyC>(c); }},
  };
}

TEST(SDKMsg, EveryTypeClonesToANewItemOfItsClassAndContent) {
  for (const CloneCase& c : CloneCases()) {
    // Puts the row's name into the failure messages, including those raised inside check and As.
    SCOPED_TRACE(c.name);
    std::unique_ptr<SDKMsgC> item = c.make();
    EXPECT_EQ(item->GetType(), c.type);
    std::unique_ptr<SDKMsgC> clone = item->Clone();
    // ASSERT and not EXPECT, because the lines below dereference the clone.
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.get(), item.get());
    EXPECT_EQ(clone->GetType(), c.type);
    item.reset();  // the clone owns nothing of the original
    c.check(*clone);
  }
}

TEST(SDKMsg, TextItemKeepsItsOwnCopy) {
  char text[] = "first";
  SDKMsgTagAsciiC item(1000, text);
  // Both words have five letters, so the replacement fits the array exactly, terminator included.
  // An item that had kept the pointer would now read "other".
  std::strcpy(text, "other");
  EXPECT_STREQ(item.GetText(), "first");
  // A null text is accepted and reads back as an empty string, so GetText can be handed to string
  // functions without a null check.
  EXPECT_STREQ(SDKMsgTagAsciiC(1000, static_cast<const char*>(nullptr)).GetText(), "");
}

TEST(SDKMsgError, NoPaperCarriesTheTickOfItsCreationAndItsCloneANewOne) {
  // The clock stands 0x100 ticks before the point where a 32-bit count wraps, and moves only when
  // the test advances it.
  platform::VirtualClock clock(0xFFFF'FF00ull);
  platform::ScopedClock use(clock);
  SDKMsgErrorC noPaper(ZIZ_ERR_NOPAGE, 1);
  EXPECT_EQ(noPaper.GetTick(), 0xFFFF'FF00u);
  // 0xFFFFFF00 + 0x200 is 0x100000100; the item keeps the low 32 bits, so the clone's tick is
  // 0x100. The clone takes the time of cloning and does not copy the original's tick, while code
  // and flag are copied.
  clock.Advance(0x200);  // across the 32-bit wrap
  std::unique_ptr<SDKMsgC> clone = noPaper.Clone();
  ASSERT_NE(clone, nullptr);
  const auto& copy = As<SDKMsgErrorC>(*clone);
  EXPECT_EQ(copy.GetTick(), 0x100u);
  EXPECT_EQ(copy.GetCode(), ZIZ_ERR_NOPAGE);
  EXPECT_EQ(copy.GetFlag(), 1);

  // A code other than the no-page one gets no time stamp: its tick stays 0 although the clock is
  // running, and the flag defaults to 0.
  SDKMsgErrorC other(ZIZ_ERR_SOFTWARE);
  EXPECT_EQ(other.GetTick(), 0u);
  EXPECT_EQ(other.GetFlag(), 0);
}

TEST(SDKMsgData, SizeStartsAtTheCapacityAndCannotPassIt) {
  SDKMsgDataC<65550> item;
  EXPECT_EQ(item.GetCapacity(), 65550u);
  EXPECT_EQ(item.GetSize(), 65550u);
  EXPECT_EQ(item.GetKind(), 0);
  item.SetSize(0);
  EXPECT_EQ(item.GetSize(), 0u);
  // One byte over the capacity of 65550 throws an int32_t, and the size set before, 0, stays in
  // force.
  EXPECT_THROW(item.SetSize(65551), int32_t);
  EXPECT_EQ(item.GetSize(), 0u);
}

TEST(SDKMsgData, CloneOfInlineDataIsIndependent) {
  SDKMsgDataC<8192> item;
  // The pattern differs from byte to byte, so a shifted copy would show: byte 0 is 0, and byte
  // 4999 is 34993 modulo 256, which is 177.
  for (uint32_t i = 0; i < 8192; ++i) item.GetData()[i] = static_cast<uint8_t>(i * 7);
  item.SetSize(5000);
  std::unique_ptr<SDKMsgC> clone = item.Clone();
  ASSERT_NE(clone, nullptr);
  // Written after cloning; a clone sharing the bytes would show 0xEE where 0 is expected below.
  item.GetData()[0] = 0xEE;
  const SDKMsgDataBaseC* copy = SDKMsgAsData(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetSize(), 5000u);
  EXPECT_EQ(copy->GetData()[0], 0);
  EXPECT_EQ(copy->GetData()[4999], static_cast<uint8_t>(4999 * 7));
  EXPECT_NE(copy->GetData(), item.GetData());
}

TEST(SDKMsgData, VariableCapacityItem) {
  std::unique_ptr<SDKMsgDataVarC> item = SDKMsgDataVarC::Create(3000, 1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetCapacity(), 3000u);
  EXPECT_EQ(item->GetSize(), 3000u);
  std::memset(item->GetData(), 0x11, 3000);
  // Leaves the last byte, index 2999, just outside the size. The clone must keep both the capacity
  // of 3000 and that byte, which is read after the original is gone.
  item->SetSize(2999);
  std::unique_ptr<SDKMsgC> clone = item->Clone();
  ASSERT_NE(clone, nullptr);
  item.reset();
  const SDKMsgDataBaseC* copy = SDKMsgAsData(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetCapacity(), 3000u);
  EXPECT_EQ(copy->GetSize(), 2999u);
  EXPECT_EQ(copy->GetKind(), 1);
  EXPECT_EQ(copy->GetData()[2999], 0x11);
}

// The device's reads and the data path copy whole items: their bytes start on a cache line, so
// that a copy from a source on one does not take the slow path of mismatched lines. Each item
// still holds its whole capacity (the sanitizer build catches a byte past it).
TEST(SDKMsgData, TheBytesOfEveryDataItemStartOnACacheLine) {
  struct Case {
    const char* name;
    // Returns the common data base class, so fixed and variable capacities can run through the
    // same loop.
    std::function<std::unique_ptr<SDKMsgDataBaseC>()> make;
  };
  const Case cases[] = {
      {"8 KB", [] { return std::make_unique<SDKMsgDataC<8192>>(); }},
      {"64 KB", [] { return std::make_unique<SDKMsgDataC<65536>>(); }},
      {"64 KB + 14", [] { return std::make_unique<SDKMsgDataC<65550>>(); }},
      {"1 MiB", [] { return std::make_unique<SDKMsgDataC<0x100000>>(); }},
      {"variable 3000", [] { return SDKMsgDataVarC::Create(3000); }},
      {"variable 1", [] { return SDKMsgDataVarC::Create(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several at once: consecutive blocks of the heap or the pool lie differently on the lines.
    std::vector<std::unique_ptr<SDKMsgDataBaseC>> items;
    for (int i = 0; i < 5; ++i) {
      items.push_back(c.make());
      ASSERT_NE(items.back(), nullptr);
      SDKMsgDataBaseC& item = *items.back();
      EXPECT_EQ(reinterpret_cast<uintptr_t>(item.GetData()) % 64, 0u);
      // Fills the item to its last byte with its own number, from 1 to 5. If two blocks
      // overlapped, a later fill would overwrite an earlier one.
      std::memset(item.GetData(), i + 1, item.GetCapacity());
    }
    // A second loop, because the bytes can prove the items apart only once all five have been
    // filled.
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->GetData()[0], i + 1);
      EXPECT_EQ(items[i]->GetData()[items[i]->GetCapacity() - 1], i + 1);
      std::unique_ptr<SDKMsgC> clone = items[i]->Clone();
      ASSERT_NE(clone, nullptr);
      const SDKMsgDataBaseC* copy = SDKMsgAsData(clone.get());
      // The clone's memory is a separate allocation, so its alignment has to be checked as well.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->GetData()) % 64, 0u);
      EXPECT_EQ(copy->GetData()[copy->GetCapacity() - 1], i + 1);
    }
  }
}

TEST(SDKMsgAsData, OnlyDataItemsAreData) {
  SDKMsgDataC<4096> data;
  SDKMsgWindowDoneC done;
  // The casts hand the items over as plain queue items, as a reader of the queue would hold them.
  // A null item gives null, so callers can pass on what they have without testing it first.
  EXPECT_EQ(SDKMsgAsData(static_cast<SDKMsgC*>(&data)), &data);
  EXPECT_EQ(SDKMsgAsData(static_cast<SDKMsgC*>(&done)), nullptr);
  EXPECT_EQ(SDKMsgAsData(static_cast<SDKMsgC*>(nullptr)), nullptr);
}

// An item of another class that calls itself data or a tag is not taken apart as one.
class Impostor : public SDKMsgC {
 public:
  // Reports whatever type number it is given while its class stays unrelated to the data, tag and
  // error items.
  explicit Impostor(int32_t type) : m_Type(type) {}
  int32_t GetType() const override { return m_Type; }
  std::unique_ptr<SDKMsgC> Clone() const override { return std::make_unique<Impostor>(m_Type); }

 private:
  int32_t m_Type;
};

// If the conversions relied on GetType, these three objects would be cast to classes they are not,
// and their fields read from memory that does not hold them.
TEST(SDKMsgAsData, TheClassDecidesNotTheTypeNumber) {
  const Impostor data(SDK_MSG_DATA), tag(SDK_MSG_TAG_LONG), error(SDK_MSG_ERROR);
  EXPECT_EQ(SDKMsgAsData(&data), nullptr);
  EXPECT_EQ(SDKMsgAsTagLong(&tag), nullptr);
  EXPECT_EQ(SDKMsgAsError(&error), nullptr);

  const SDKMsgTagLongC realTag(256, 7);
  const SDKMsgErrorC realError(-4433);
  ASSERT_EQ(SDKMsgAsTagLong(&realTag), &realTag);
  EXPECT_EQ(SDKMsgAsError(&realError)->GetCode(), -4433);
  // A clone keeps its class.
  const std::unique_ptr<SDKMsgC> cloned = realTag.Clone();
  ASSERT_NE(SDKMsgAsTagLong(cloned.get()), nullptr);
  EXPECT_EQ(SDKMsgAsTagLong(cloned.get())->GetValue(), 7);
  EXPECT_EQ(SDKMsgAsTagLong(static_cast<const SDKMsgC*>(nullptr)), nullptr);
}

#if !M470_ADDRESS_SANITIZER
TEST(SDKMsgData, ADeletedItemsMemoryServesTheNextItemOfItsCapacity) {
  auto first = std::make_unique<SDKMsgDataC<65536>>();
  first->GetData()[0] = 1;
  const void* memory = first.get();
  // The pool belongs to the class and is shared by the whole process, so earlier tests may have
  // left spares in it; the check is for one more than now.
  const size_t spares = SDKMsgDataC<65536>::Pool().Spares();
  first.reset();
  EXPECT_EQ(SDKMsgDataC<65536>::Pool().Spares(), spares + 1);
  auto second = std::make_unique<SDKMsgDataC<65536>>();
  // The block given back last is handed out first. The address was saved beforehand and is only
  // compared, never read through.
  EXPECT_EQ(static_cast<const void*>(second.get()), memory);
  EXPECT_EQ(second->GetSize(), 65536u);
  EXPECT_EQ(SDKMsgAsData(static_cast<SDKMsgC*>(second.get())), second.get());
}

// An unloaded driver must not leave its spare blocks behind, and items that outlive it still go.
TEST(SDKMsgData, AClosedPoolFreesItsSparesAndKeepsNoMore) {
  // A pool of its own, so that closing it leaves the pools used by the item classes alone.
  SDKMsgPool pool(4096);
  void* kept = pool.Take();
  void* later = pool.Take();
  pool.Give(kept);
  ASSERT_EQ(pool.Spares(), 1u);
  {
    // The closer acts when it is destroyed at the end of this block, while "later" is still out:
    // the spare is freed there.
    const SDKMsgPool::Closer closer(pool);
  }
  EXPECT_EQ(pool.Spares(), 0u);
  // A block returned after closing goes back to the heap instead of becoming a spare. Taking still
  // works on a closed pool, as the next lines show.
  pool.Give(later);
  EXPECT_EQ(pool.Spares(), 0u);
  void* after = pool.Take();
  EXPECT_NE(after, nullptr);
  pool.Give(after);
}

// The slabs of the large items stay once their items are all back: another large request of the
// process in between (which takes the pages kept in the shared mappings) leaves the next page's
// items in the same touched memory, with no new slab.
TEST(SDKMsgData, LargeItemsKeepTheirSlabsWhenAnotherRequestComesBetween) {
  if (M470_ADDRESS_SANITIZER) GTEST_SKIP() << "sanitizer builds map every large block on its own";
  constexpr size_t kBlock = size_t{1} << 20;
  constexpr size_t kBlocks = 24;  // more than the pool keeps as spares, several slabs' worth
  SDKMsgPool pool(kBlock);
  // Declared after the pool and so destroyed before it, which closes the pool while it still
  // exists.
  const SDKMsgPool::Closer closer(pool);
  std::vector<void*> blocks(kBlocks);
  for (void*& block : blocks) {
    block = pool.Take();
    ASSERT_NE(block, nullptr);
  }
  for (void* block : blocks) pool.Give(block);
  // Read once all 24 blocks are back, so it includes the slabs they needed. The counter covers the
  // whole process, hence the comparison with a saved value.
  const size_t slabs = SDKMsgPool::SlabsMapped();

  size_t otherMapped = 0;
  // A request of 64 MiB, well above the 24 MiB of the blocks. MapPages reports the mapped length
  // in otherMapped, which UnmapPages needs below.
  void* other = platform::memory::MapPages(size_t{64} << 20, false, &otherMapped);
  ASSERT_NE(other, nullptr);
  for (void*& block : blocks) {
    block = pool.Take();
    ASSERT_NE(block, nullptr);
  }
  EXPECT_EQ(SDKMsgPool::SlabsMapped(), slabs);
  for (void* block : blocks) pool.Give(block);
  platform::memory::UnmapPages(other, otherMapped);
}

// A page's 1 MiB items are made again and again, dozens at a time: they lie in huge pages, which
// fault in once each, and share them instead of taking one each.
TEST(SDKMsgData, LargeItemsShareHugePages) {
  constexpr uint32_t kBytes = 0x100000;
  constexpr size_t kItems = 14;
  using Item = SDKMsgDataC<kBytes>;
  std::vector<std::unique_ptr<Item>> items;
  std::set<uintptr_t> hugePages;
  for (size_t i = 0; i < kItems; ++i) {
    items.push_back(std::make_unique<Item>());
    const auto first = reinterpret_cast<uintptr_t>(items.back().get());
    // The address of the item's last byte; without the -1, an item ending exactly on a page
    // boundary would count the following page too.
    const uintptr_t last = first + sizeof(Item) - 1;
    // An item that straddles a boundary enters both pages, and the set drops repeats. Were each of
    // the 14 items in a huge page of its own, the set would hold at least 14.
    for (uintptr_t page = first / platform::memory::kHugePageBytes; page <= last / platform::memory::kHugePageBytes;
         ++page) {
      hugePages.insert(page);
    }
  }
  EXPECT_LT(hugePages.size(), kItems);
}
#endif

// A page's data passes in items of 1 MiB, more at once than the pool keeps spare: every item holds
// its whole capacity apart from the others, and those given back beyond the spares serve again.
TEST(SDKMsgData, MoreLargeItemsThanThePoolKeepsEachHoldTheirOwnBytes) {
  constexpr uint32_t kBytes = 0x100000;
  // The second round starts after the first round's 20 items were destroyed, so it runs on blocks
  // that have been given back.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<SDKMsgDataC<kBytes>>> items;
    for (int i = 0; i < 20; ++i) {
      items.push_back(std::make_unique<SDKMsgDataC<kBytes>>());
      ASSERT_EQ(items.back()->GetCapacity(), kBytes);
      std::memset(items.back()->GetData(), i + 1, kBytes);
    }
    for (size_t i = 0; i < items.size(); ++i) {
      const uint8_t* bytes = items[i]->GetData();
      EXPECT_EQ(bytes[0], i + 1);
      EXPECT_EQ(bytes[kBytes - 1], i + 1);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(items[i].get()) % alignof(std::max_align_t), 0u);
    }
  }
}

// A buffer whose external bytes count how often they are freed.
struct ExternalBytes {
  uint8_t bytes[64] = {};
  int freed = 0;
  // The buffer passes back the context given to CreateExternal, which here is this object, so the
  // count lands in the right place without a global.
  static void Free(void* context, uint8_t* data) {
    auto* self = static_cast<ExternalBytes*>(context);
    EXPECT_EQ(data, self->bytes);
    ++self->freed;
  }
};

TEST(SDKMsgBuffer, ItemsShareTheBytesAndTheLastReleaseFreesThem) {
  ExternalBytes external;
  for (int i = 0; i < 64; ++i) external.bytes[i] = static_cast<uint8_t>(i);
  SDKMsgBufferC* buffer = SDKMsgBufferC::CreateExternal(external.bytes, 64, &ExternalBytes::Free, &external);
  ASSERT_NE(buffer, nullptr);

  auto first = std::make_unique<SDKMsgDataC<4096>>();
  auto second = std::make_unique<SDKMsgDataC<4096>>();
  first->AttachBuffer(buffer, 0, 32);
  second->AttachBuffer(buffer, 32, 32);
  // One reference from creation plus one for each attached item makes 3; giving up the creator's
  // leaves 2.
  buffer->Release();  // the creator's reference; the items keep the buffer
  EXPECT_EQ(buffer->GetRefCount(), 2);
  EXPECT_EQ(first->GetData(), external.bytes);
  EXPECT_EQ(second->GetData(), external.bytes + 32);
  EXPECT_EQ(second->GetSize(), 32u);
  // The second item starts at offset 32, so 33 bytes would end at 65 in a buffer of 64. With a
  // buffer attached, the room left in it is the limit, not the item's 4096.
  EXPECT_THROW(second->SetSize(33), int32_t);  // past the buffer's end

  std::unique_ptr<SDKMsgC> clone = second->Clone();
  ASSERT_NE(clone, nullptr);
  // Cloning an item with an attached buffer adds a reference and shares the bytes, unlike inline
  // data, which is copied.
  EXPECT_EQ(buffer->GetRefCount(), 3);
  EXPECT_EQ(SDKMsgAsData(clone.get())->GetData(), external.bytes + 32);

  first.reset();
  second.reset();
  // Two of the three references are gone, but the clone still holds the bytes; its reset brings
  // the count to 0 and frees them once.
  EXPECT_EQ(external.freed, 0);
  clone.reset();
  EXPECT_EQ(external.freed, 1);
}

TEST(SDKMsgBuffer, InlineBufferAndAttachingOutsideItIsRefused) {
  SDKMsgBufferC* buffer = SDKMsgBufferC::Create(100);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetSize(), 100u);
  std::memset(buffer->GetData(), 0x33, 100);

  SDKMsgDataC<4096> item;
  EXPECT_THROW(item.AttachBuffer(buffer, 101, 0), int32_t);
  // The offset 50 is valid by itself; it is the end, 50 + 51 = 101, that passes the 100 bytes.
  EXPECT_THROW(item.AttachBuffer(buffer, 50, 51), int32_t);
  EXPECT_THROW(item.AttachBuffer(nullptr, 0, 0), int32_t);
  // A refused attach changes nothing: the item has no buffer and the reference count is still the
  // creator's 1.
  EXPECT_EQ(item.GetBuffer(), nullptr);
  EXPECT_EQ(buffer->GetRefCount(), 1);

  // Ends exactly at byte 100, which is allowed. The item now holds the second reference, so AddRef
  // below reports 3.
  item.AttachBuffer(buffer, 50, 50);
  EXPECT_EQ(item.GetData(), buffer->GetData() + 50);
  EXPECT_EQ(item.GetSize(), 50u);
  EXPECT_EQ(buffer->AddRef(), 3);
  EXPECT_EQ(buffer->Release(), 2);
  EXPECT_EQ(buffer->Release(), 1);  // the item's reference remains; it frees the buffer
}

}  // namespace
