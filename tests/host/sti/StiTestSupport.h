/*
 * Helpers that let a socket test go from a still-image instance to a device and a decoded reply in
 * a few calls. CreateImage comes first, List and Open work through its result, and Command runs on
 * the opened device. Failures are recorded as gtest expectations, and the helper still returns.
 */
#pragma once
// Owning handles for the still-image objects, and a command runner over IStiDevice::Escape.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/sti/Sti.h"
#include "wire/StiEscape.h"

namespace stitest {

// Ownership ends with a Release call on the object, not with delete.
template <class T>
struct Releaser {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
using Image = std::unique_ptr<IStillImageW, Releaser<IStillImageW>>;
using Device = std::unique_ptr<IStiDevice, Releaser<IStiDevice>>;

inline Image CreateImage() {
  IStillImageW* image = nullptr;
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void; after a failure the
  // handle holds whatever pointer the call left.
  EXPECT_EQ(StiCreateInstanceW(nullptr, STI_VERSION, &image, nullptr), wire::kStiOk);
  return Image(image);
}

inline std::vector<StiDeviceInformation> List(IStillImageW& image) {
  uint32_t count = 0;
  const StiDeviceInformation* list = nullptr;
  EXPECT_EQ(image.GetDeviceList(STI_DEVICE_TYPE_ALL, 0, &count, &list), wire::kStiOk);
  return std::vector<StiDeviceInformation>(list, list + count);
}

inline Device Open(IStillImageW& image, const char* name) {
  IStiDevice* device = nullptr;
  const wire::StiResult r = image.CreateDevice(name, STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr);
  EXPECT_EQ(r, wire::kStiOk) << name;
  return Device(device);
}

struct Result {
  wire::StiResult result = wire::kStiOk;
  uint32_t status = 0;
  std::vector<uint8_t> data;
};

// One command block in the flat form, data in when dataInLength is given, else data out.
inline Result Command(IStiDevice& device, std::vector<uint8_t> cdb, uint32_t dataInLength,
                      std::vector<uint8_t> dataOut = {}) {
  using namespace wire;
  StiScsiCommand c;
  // A nonzero dataInLength wins over dataOut: 8 gives In with length 8, 0 with 128 bytes to send
  // gives Out with length 128, and 0 with nothing to send gives None.
  c.direction = dataInLength ? StiDirection::In : dataOut.empty() ? StiDirection::None : StiDirection::Out;
  std::copy(cdb.begin(), cdb.end(), c.cdb.begin());
  c.cdbLength = static_cast<uint16_t>(cdb.size());
  c.dataLength = dataInLength ? dataInLength : static_cast<uint32_t>(dataOut.size());
  std::vector<uint8_t> request(StiRequestSize(StiSizing::Framework, c.direction, c.dataLength));
  std::vector<uint8_t> reply(StiReplySize(StiSizing::Framework, c.direction, c.dataLength));
  EXPECT_TRUE(StiEncodeRequest(c, dataOut, request));
  uint32_t returned = 0;
  Result out;
  out.result = device.Escape(kStiEscapeScsi, request.data(), static_cast<uint32_t>(request.size()), reply.data(),
                             static_cast<uint32_t>(reply.size()), &returned);
  StiStatusBlock status;
  // When Escape fails or the reply does not decode, status stays 0 and data empty, so look at
  // result before either.
  if (out.result == kStiOk && StiDecodeReply(reply, returned, &status)) {
    out.status = status.status;
    const auto data = StiReplyData(reply, dataInLength);
    out.data.assign(data.begin(), data.end());
  }
  return out;
}

}  // namespace stitest
