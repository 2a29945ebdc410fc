#include "tests/framework/DataPathTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "framework/datapath/DataPathKernels.h"

namespace dptest {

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
    const size_t n = std::min(pick(random), bytes.size() - at);
    auto item = std::make_unique<SDKMsgDataC<4096>>();
    item->AttachBuffer(buffer, static_cast<uint32_t>(kGuard + at), static_cast<uint32_t>(n));
    Add(std::move(item));
    at += n;
  }
  buffer->Release();
  return *this;
}

void Script::PutInto(SDKQueueC& queue) {
  for (auto& item : m_Items) queue.Put(std::move(item));
  m_Items.clear();
}

Taken Drain(SDKQueueC& queue, int realMs) {
  return Drain(queue, [](SDKMsgC&) {}, realMs);
}

Taken Drain(SDKQueueC& queue, const std::function<void(SDKMsgC&)>& seen, int realMs) {
  Taken taken;
  bool inData = false;
  for (;;) {
    std::unique_ptr<SDKMsgC> item = queue.Get(realMs, nullptr, 16);
    if (!item) {
      ADD_FAILURE() << "nothing came after " << (taken.events.empty() ? "the start" : taken.events.back());
      return taken;
    }
    seen(*item);
    const int32_t type = item->GetType();
    if (const SDKMsgDataBaseC* data = SDKMsgAsData(item.get())) {
      if (!inData) {
        taken.events.push_back("data");
        taken.data.emplace_back();
      }
      inData = true;
      taken.data.back().insert(taken.data.back().end(), data->GetData(), data->GetData() + data->GetSize());
      taken.itemSizes.push_back(data->GetSize());
      continue;
    }
    inData = false;
    std::string event;
    bool last = false;
    if (const auto* tag = dynamic_cast<const SDKMsgTagLongC*>(item.get())) {
      event = "tag " + std::to_string(tag->GetTag()) + "=" + std::to_string(tag->GetValue());
    } else if (const auto* rat = dynamic_cast<const SDKMsgTagRatC*>(item.get())) {
      event = "rat " + std::to_string(rat->GetTag()) + "=" + std::to_string(rat->GetNumerator()) + "/" +
              std::to_string(rat->GetDenominator());
    } else if (const auto* error = dynamic_cast<const SDKMsgErrorC*>(item.get())) {
      event = "error " + std::to_string(error->GetCode());
      last = error->GetCode() != ZIZ_ERR_BATCHSEP;
    } else if (type == SDK_MSG_WINDOW_START) {
      event = "window start";
    } else if (type == SDK_MSG_WINDOW_DONE) {
      event = "window done";
    } else if (type == SDK_MSG_SCAN_DONE) {
      event = "scan done";
      last = true;
    } else if (type == SDK_MSG_NEXTPAGE) {
      event = "next page";
    } else {
      event = "type " + std::to_string(type);
    }
    taken.events.push_back(event);
    if (last) return taken;
  }
}

void ForEachKernelLevel(const std::function<void()>& fn) {
  using datapath::KernelLevel;
  const KernelLevel before = datapath::CurrentKernelLevel();
  for (KernelLevel level : {KernelLevel::kPlain, KernelLevel::kSsse3, KernelLevel::kAvx2}) {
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
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

uint32_t GetBits(const Bytes& bytes, size_t bit, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t k = 0; k < n; ++k, ++bit) v = v << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
  return v;
}

void SetBits(Bytes& bytes, size_t bit, uint32_t n, uint32_t value) {
  for (uint32_t k = 0; k < n; ++k, ++bit) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((value >> (n - 1 - k)) & 1) {
      bytes[bit / 8] |= mask;
    } else {
      bytes[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

}  // namespace dptest
