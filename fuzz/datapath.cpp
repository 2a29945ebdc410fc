// Device data runs through the scan queue's stages: any bytes, cut into items of any size, under any
// page format the scan engine can announce, come out as items without a crash.
//
// Input: per window { u8 format choices x 6, u16 width, u16 lines, u16 piece size, u16 data length,
// the data }, up to four windows.
#include <cstring>
#include <memory>

#include "framework/datapath/DataPathItems.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "framework/datapath/SDKFixJPEGQueueC.h"
#include "framework/queue/SDKMsgC.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr int32_t kBatchSeparator = -4464;

template <class T, size_t N>
T Pick(const T (&values)[N], uint8_t choice) {
  // The remainder makes every byte a valid index: with the four values of kBits, choice 6 picks
  // index 2, which is 16.
  return values[choice % N];
}

void PutTag(SDKQueueC& q, int32_t tag, intptr_t value) { q.Put(std::make_unique<SDKMsgTagLongC>(tag, value)); }

void PutWindow(SDKQueueC& q, fuzz::Input& input, int32_t window) {
  static constexpr intptr_t kBits[] = {1, 8, 16, 4};
  static constexpr intptr_t kPhotometric[] = {sdktag::kPhotometricWhiteIsZero, sdktag::kPhotometricBlackIsZero,
                                              sdktag::kPhotometricRGB};
  static constexpr intptr_t kPlanar[] = {sdktag::kPlanarChunky, sdktag::kPlanarLinePlanar};
  static constexpr intptr_t kAlignment[] = {0, 1, 2, 4, 8, 16};
  // The fields are read in separate initialisers, which fixes their order; reordering them would
  // change what existing inputs mean.
  const uint8_t bits = input.U8(), samples = input.U8(), photometric = input.U8(), planar = input.U8();
  const uint8_t alignment = input.U8(), switches = input.U8();
  // Width and piece size end up in 1 to 4096. The line count may be 0 and is not matched to the
  // amount of data that follows.
  const intptr_t width = input.U16() % 4096 + 1;
  const intptr_t lines = input.U16();
  const size_t piece = input.U16() % 4096 + 1;
  const auto bytes = input.Bytes(input.U16());

  q.Put(std::make_unique<SDKMsgWindowStartC>(window));
  if (switches & 0x01) PutTag(q, sdktag::kHoldWindow, 1);
  PutTag(q, sdktag::kSamplesPerPixel, samples & 1 ? 3 : 1);
  PutTag(q, sdktag::kBitsPerSample, Pick(kBits, bits));
  PutTag(q, sdktag::kCompression, sdktag::kCompressionNone);
  PutTag(q, sdktag::kImageWidth, width);
  PutTag(q, sdktag::kImageLength, lines);
  PutTag(q, sdktag::kPhotometric, Pick(kPhotometric, photometric));
  PutTag(q, sdktag::kPlanarConfiguration, Pick(kPlanar, planar));
  PutTag(q, sdktag::kLineAlignment, Pick(kAlignment, alignment));
  q.Put(std::make_unique<SDKMsgTagRatC>(sdktag::kXResolution, 300, 1));
  if (switches & 0x02) PutTag(q, sdktag::kMirror, 1);
  if (switches & 0x04) PutTag(q, sdktag::kConvert8to4, 1);
  // The top three bits narrow the output by 0 to 7, so a small width can give zero or less: width
  // 1 with switches 0xE8 gives -6.
  if (switches & 0x08) PutTag(q, sdktag::kOutputWidth, width - (switches >> 5));
  if (switches & 0x10) PutTag(q, sdktag::kSkipPage, 1);
  // Pieces ignore line boundaries, and the last may be shorter: 10 bytes in pieces of 4 become 4,
  // 4 and 2. A piece is at least 1, so the loop advances.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    q.Put(datapath::NewDataItem(bytes.data() + at, std::min(piece, bytes.size() - at)));
  }
  if (switches & 0x10) q.Put(std::make_unique<SDKMsgNextPageC>());
  q.Put(std::make_unique<SDKMsgWindowDoneC>());
  // This bit is also the lowest of the three that narrow the output width, so with 0x08 set a
  // separator comes with an odd reduction.
  if (switches & 0x20) q.Put(std::make_unique<SDKMsgErrorC>(kBatchSeparator));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SDKFixJPEGQueueC q;
  // All windows are queued before the first Get on this same thread, so the queue has to hold the
  // whole input at once.
  q.SetLimit(SDKMaxByteQueueC::kNoLimit);
  q.SetMaxPages(1000);
  fuzz::Input input(data, size);
  // An input that ends inside a window still makes a complete one, its missing fields read as 0.
  for (int32_t window = 1; window <= 4 && !input.Empty(); ++window) PutWindow(q, input, window);
  q.Put(std::make_unique<SDKMsgScanDoneC>());
  // Draining ends at the scan-done message or at a null item; an error message between windows
  // does not stop it.
  while (auto item = q.Get(1, {}, 0)) {
    if (item->GetType() == SDK_MSG_SCAN_DONE) break;
  }
  return 0;
}
