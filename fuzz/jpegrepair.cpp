// JPEG streams come from the device: the header repair must survive any bytes, in any pieces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/datapath/SDKDataPathTags.h"
#include "framework/datapath/SDKFixJPEGQueueC.h"
#include "framework/queue/SDKMsgC.h"

namespace {

void PutTag(SDKQueueC& q, int32_t tag, intptr_t value) { q.Put(std::make_unique<SDKMsgTagLongC>(tag, value)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes pick the piece size and the image length, so a third is needed for at
  // least one byte of stream.
  if (size < 3) return 0;
  // The added 1 keeps the loop below moving when data[0] is a multiple of 64; the largest piece is
  // 1 + 63 * 17 = 1072.
  const size_t piece = 1 + (data[0] % 64) * 17;  // item sizes from 1 byte up, below 4096
  const uint16_t lines = static_cast<uint16_t>(data[1] << 4);
  data += 2;
  size -= 2;

  SDKFixJPEGQueueC q;
  // Everything is put before the first Get, on one thread, so nothing would drain a queue that
  // filled up.
  q.SetLimit(SDKMaxByteQueueC::kNoLimit);
  q.SetMaxPages(4);
  q.Put(std::make_unique<SDKMsgWindowStartC>(1));
  PutTag(q, sdktag::kImageWidth, 100);
  PutTag(q, sdktag::kBitsPerSample, 8);
  PutTag(q, sdktag::kSamplesPerPixel, 3);
  PutTag(q, sdktag::kCompression, sdktag::kCompressionJPEG);
  PutTag(q, sdktag::kImageLength, lines);
  q.Put(std::make_unique<SDKMsgTagRatC>(sdktag::kXResolution, 300, 1));
  PutTag(q, sdktag::kFixJPEG, 1);
  for (size_t at = 0; at < size; at += piece) {
    auto item = std::make_unique<SDKMsgDataC<4096>>();
    // The last item takes what is left: with pieces of 18, 40 bytes go in as 18, 18 and 4.
    const size_t n = std::min(piece, size - at);
    std::memcpy(item->GetData(), data + at, n);
    item->SetSize(static_cast<uint32_t>(n));
    q.Put(std::move(item));
  }
  q.Put(std::make_unique<SDKMsgWindowDoneC>());
  q.Put(std::make_unique<SDKMsgScanDoneC>());
  while (auto item = q.Get(1, {}, 0)) {
    if (item->GetType() == SDK_MSG_SCAN_DONE) break;
  }
  return 0;
}
