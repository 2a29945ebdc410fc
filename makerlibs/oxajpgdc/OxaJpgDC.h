#pragma once
// The maker's JPEG codec library "OxaJpgDC.dll": one class object per stream, reached through its
// virtual operations. The caller registers a callback, feeds the stream with PutData and ends it with
// Finish; the object then tells the page in callbacks:
//   1 image information  data = IMAGEINFO* of the decoded page (lpBuffer owned by the object)
//   2 block done         a band of lines has been decoded
//   3 page complete      data = IMAGEINFO* of the page; the handler may point it at another image
//                        (width, height, sync, bits, samples, buffer), which is then encoded
//   4 output bytes       data = bytes of the encoded stream, length = their count
// Only an object in encode mode (SetMode 1) encodes and sends type 4.
//
// Results are 0 or one of the negative codes below; a stream that cannot be decoded, a page too large
// to hold or a record that does not describe an image is refused with its code, never a crash.

#include <cstdint>

#include "makerlibs/records/ImageInfo.h"

namespace oxajpgdc {

enum CallbackType : int32_t {
  kImageInformation = 1,
  kBlockDone = 2,
  kPageComplete = 3,
  kOutputBytes = 4,
};

enum Mode : int32_t {
  kDecode = 0,
  kDecodeAndEncode = 1,
};

enum Result : int32_t {
  kOk = 0,
  kNoMemory = -4500,
  kBadStream = -4433,
  kBadArgument = -4401,
  kTooLarge = -4546,
};

// The largest stream and decoded page the object takes.
inline constexpr uint32_t kMaxStreamBytes = 64u << 20;
inline constexpr uint64_t kMaxPageBytes = 512ull << 20;

using Callback = void (*)(void* context, int32_t type, void* data, uint32_t length);

struct CallbackRecord {
  Callback function;
  void* context;
  int32_t flag;  // 1 when a derived holder registers again
};

class IJpgDC {
 public:
  virtual void Release() = 0;
  virtual int32_t SetCallback(const CallbackRecord* record) = 0;
  virtual int32_t SetMode(int32_t mode) = 0;
  // Quality of the encoder, 1..100.
  virtual int32_t SetQuality(int32_t quality) = 0;
  virtual int32_t PutData(const uint8_t* bytes, uint32_t length) = 0;
  virtual int32_t Finish() = 0;

 protected:
  ~IJpgDC() = default;
};

}  // namespace oxajpgdc

extern "C" oxajpgdc::IJpgDC* CreateJpgDCClassObject();
