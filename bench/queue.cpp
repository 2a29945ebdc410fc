// Hand-off of page data between two threads through a byte-budget queue: the producer puts data
// items, the consumer takes them. One benchmark iteration is a batch that the consumer has fully
// taken before the next begins.
//
// Arguments: byte budget (0 none, 1 the scan queue's usual 2 MB); items (0 the producer creates
// each item and the consumer deletes it, as the driver does; 1 the consumer hands items back for
// reuse, which leaves the queue's own cost without the allocator's).
#include <benchmark/benchmark.h>

#include <thread>

#include "BenchSupport.h"
#include "framework/queue/SDKMaxByteQueueC.h"

namespace {

constexpr int kBatch = 256;
constexpr uint32_t kBudget = 2048 * 1024;

template <uint32_t N>
void BM_HandOff(benchmark::State& state) {
  const bool budget = state.range(0) != 0;
  const bool reuse = state.range(1) != 0;
  SDKMaxByteQueueC queue;
  queue.SetLimit(budget ? kBudget : SDKMaxByteQueueC::kNoLimit);
  SDKQueueC acks;
  SDKQueueC spare;  // items handed back for reuse
  std::thread consumer([&] {
    for (;;) {
      std::unique_ptr<SDKMsgC> item = queue.Get(-1, nullptr, 16);
      switch (item->GetType()) {
        case SDK_MSG_DATA:
          benchmark::DoNotOptimize(SDKMsgAsData(item.get())->GetData()[0]);
          if (reuse) spare.Put(std::move(item));
          break;
        case SDK_MSG_WINDOW_DONE:
          acks.Put(std::move(item));
          break;
        default:
          return;
      }
    }
  });

  const bench::Switches switchesBefore = bench::ContextSwitches();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      std::unique_ptr<SDKMsgC> item;
      if (reuse && !spare.IsEmpty()) {
        item = spare.Get(-1, nullptr, 16);
      } else {
        item = std::make_unique<SDKMsgDataC<N>>();
      }
      SDKMsgAsData(item.get())->GetData()[0] = static_cast<uint8_t>(i);
      queue.Put(std::move(item));
    }
    queue.Put(std::make_unique<SDKMsgWindowDoneC>());
    acks.Get(-1, nullptr, 16);
  }
  const int64_t switches = (bench::ContextSwitches() - switchesBefore).Total();
  queue.Put(std::make_unique<SDKMsgScanDoneC>());
  consumer.join();

  state.counters["switches/MB"] =
      static_cast<double>(switches) / (static_cast<double>(state.iterations()) * kBatch * N / 1e6);
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * int64_t{N});
  state.SetLabel(std::string(budget ? "2 MB budget" : "no limit") + (reuse ? ", items reused" : ", new items"));
}

// Put and get on one thread: the cost without a wake-up between threads.
template <uint32_t N>
void BM_PutGetOneThread(benchmark::State& state) {
  SDKMaxByteQueueC queue;
  queue.SetLimit(kBudget);
  for (auto _ : state) {
    auto item = std::make_unique<SDKMsgDataC<N>>();
    item->GetData()[0] = 1;
    queue.Put(std::move(item));
    benchmark::DoNotOptimize(queue.Get(-1, nullptr, 16));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t{N});
}

// Hand-off latency: one item goes to the other thread and one comes back; the time is a round
// trip, two hand-offs with a wake-up each.
void BM_HandOffLatency(benchmark::State& state) {
  SDKMaxByteQueueC there;
  SDKMaxByteQueueC back;
  there.SetLimit(kBudget);
  back.SetLimit(kBudget);
  std::thread echo([&] {
    for (;;) {
      std::unique_ptr<SDKMsgC> item = there.Get(-1, nullptr, 16);
      if (item->GetType() != SDK_MSG_DATA) return;
      back.Put(std::move(item));
    }
  });
  std::unique_ptr<SDKMsgC> item = std::make_unique<SDKMsgDataC<8192>>();
  for (auto _ : state) {
    there.Put(std::move(item));
    item = back.Get(-1, nullptr, 16);
    benchmark::DoNotOptimize(item.get());
  }
  there.Put(std::make_unique<SDKMsgScanDoneC>());
  echo.join();
}

BENCHMARK(BM_HandOffLatency)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HandOff, 8192)->ArgsProduct({{0, 1}, {0, 1}})->UseRealTime();
BENCHMARK_TEMPLATE(BM_HandOff, 65536)->ArgsProduct({{0, 1}, {0, 1}})->UseRealTime();
BENCHMARK_TEMPLATE(BM_PutGetOneThread, 8192);
BENCHMARK_TEMPLATE(BM_PutGetOneThread, 65536);

}  // namespace

BENCHMARK_MAIN();
