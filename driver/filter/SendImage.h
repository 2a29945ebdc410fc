#pragma once
// The page as the application receives it: the image parameter tags, then the image's lines packed
// without padding in data messages of a fixed size (the last one shorter).
//
// One bit per pixel is inverted when the application's photometric wish and the image disagree;
// colour goes out interleaved (PlanarConfiguration 1) or with the three planes of each line one
// after another (2), re-ordered from whichever the image holds. One or three samples of 1 (one
// sample only), 8 or 16 bits are sent; any other image is refused with ZIZ_ERR_UNKNOWN.

#include <cstdint>
#include <memory>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "framework/queue/SDKMsgC.h"

class OxaDriverC;
class SDKMsgBufferC;
class SDKQueueC;

// The filter thread's output queue, reached through the driver's traced hand-off. Every put
// throws ZIZ_ERR_SOFTWARE while the driver is ending.
class FilterOutputC {
 public:
  FilterOutputC(OxaDriverC& driver, SDKQueueC& queue) : m_Driver(driver), m_Queue(queue) {}
  void Put(std::unique_ptr<SDKMsgC> item, const char* unit, int line);
  void PutLong(int32_t tag, int32_t value, const char* unit, int line);
  SDKQueueC& Queue() { return m_Queue; }
  OxaDriverC& Driver() { return m_Driver; }

 private:
  OxaDriverC& m_Driver;
  SDKQueueC& m_Queue;
};

// Message sizes of the data the filter thread sends.
inline constexpr uint32_t kSendMessage1M = 0x100000;
inline constexpr uint32_t kSendMessage64K = 0x10000;
inline constexpr uint32_t kSendMessage8K = 0x2000;

// Photometric interpretation told to the application: 2 for colour, 1 for black-is-zero, else 0.
int32_t OutputPhotometric(const TIP& tip);
// The colour layout sent: true for interleaved samples.
bool SendsInterleaved(const TIP& tip);

// 258, 277, (262 and 284 for colour, else 262), 256 and 257 (exchanged for a quarter turn).
void SendImageParameters(const CTIP& tip, FilterOutputC& out);

// Sends every line of the image in messages of `messageBytes` (one of the sizes above); returns
// the bytes sent. ZIZ_ERR_NOMEM when a message cannot be had.
int64_t SendImage(const CImageInfo& image, const TIP& tip, FilterOutputC& out, uint32_t messageBytes = kSendMessage1M);

// SendImage without a copy, for an image whose lines lie packed one after another inside `shared`
// and need no re-ordering: the data items refer to those bytes (cut as SendImage cuts them), and
// one-sample lines the application wants the other way round are inverted where they lie, so the
// image is changed. -1 (nothing sent) for an image that does not qualify.
int64_t SendImageShared(CImageInfo& image, const TIP& tip, FilterOutputC& out, SDKMsgBufferC& shared,
                        uint32_t messageBytes = kSendMessage1M);

// The byte of white paper for a photometric interpretation: 0x00 where white is zero (0), 0xFF for
// black-is-zero (1) and RGB (2).
uint8_t WhiteByte(int32_t photometric);

// The width and length the application is told the page has: a page turned a quarter has them
// exchanged, and its lines go out as wide as the packing makes them.
int32_t DeliveredWidth(const CTIP& tip);
int32_t DeliveredLength(const CTIP& tip);

// `lines` lines of the application's format, white for its photometric interpretation, as the
// paper the missing lines would have shown. Null when memory is short.
std::unique_ptr<CImageInfo> MakeFillerImage(const CTIP& tip, int32_t lines);
