// Escape buffers reach the still-image service from every deliverable: any code, any sizes, and any
// request bytes through the service's own entry points to the simulated device, then the reply read
// as the driver reads it. Buffers are exactly as large as their sizes say, so that a write past
// them is caught; the 4-byte value forms get a 4-byte buffer behind a size of 0.
//
// Input: repeated { u8 code choice, u8 forms, u16 in size, u16 out size, in bytes }.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "host/sti/Sti.h"
#include "wire/StiEscape.h"

namespace {

constexpr uint32_t kCodes[] = {
    wire::kStiEscapeScsi,         wire::kStiEscapeLargeTransferQuery, wire::kStiEscapeLargeTransferSet,
    wire::kStiEscapeSetTimeout,   wire::kStiEscapeDeviceStatus,       0x8002,
};

struct Service {
  Service() {
    fuzz::Sysroot();
    fuzz::Check(StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr) == wire::kStiOk);
    uint32_t count = 0;
    const StiDeviceInformation* list = nullptr;
    fuzz::Check(sti->GetDeviceList(STI_DEVICE_TYPE_SCANNER, 0, &count, &list) == wire::kStiOk && count > 0);
    fuzz::Check(sti->CreateDevice(list[0].internalName, STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr) ==
                wire::kStiOk);
  }
  ~Service() {
    device->Release();
    sti->Release();
  }
  IStillImageW* sti = nullptr;
  IStiDevice* device = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Service service;
  fuzz::Input input(data, size);
  for (int escapes = 0; !input.Empty() && escapes < 32; ++escapes) {
    const uint32_t code = kCodes[input.U8() % std::size(kCodes)];
    const uint8_t forms = input.U8();
    const uint32_t inSize = input.U16();
    const uint32_t outSize = input.U16();
    const auto given = input.Bytes(inSize);
    std::vector<uint8_t> in(given.begin(), given.end());
    in.resize(std::max<size_t>(inSize, inSize == 0 ? wire::kStiValueSize : 0));
    std::vector<uint8_t> out(outSize);
    void* inPointer = (forms & 1) && inSize == 0 ? nullptr : in.data();
    void* outPointer = (forms & 2) && outSize == 0 ? nullptr : out.data();
    uint32_t returned = 0;
    const wire::StiResult result = service.device->Escape(code, inPointer, inSize, outPointer, outSize,
                                                          (forms & 4) ? nullptr : &returned);
    fuzz::Check(returned <= outSize);
    if (code == wire::kStiEscapeScsi && wire::StiSucceeded(result)) {
      wire::StiStatusBlock status;
      if (wire::StiDecodeReply(out, returned, &status)) wire::StiReplyData(out, returned - wire::kStiStatusBlockSize);
    }
  }
  return 0;
}
