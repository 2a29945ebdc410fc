/*
 * Finds a scanner through the still-image service, asks it for two INQUIRY replies and turns them
 * into printable text. AskDevice runs the sequence: list, choose, open, lock, query, unlock,
 * decode. AskIn wraps each SCSI command in an escape request and reports failures as a phrase that
 * ends up in the text. The vendor query depends on the standard one, whose revision field
 * determines how many bytes to request.
 */
#include "host/isisscan/DeviceInfo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "host/sti/Sti.h"
#include "wire/StiEscape.h"
#include "wire/VendorInquiryPage.h"

namespace isisscan {

namespace {

constexpr uint8_t kInquiryOpcode = 0x12;
constexpr uint8_t kEvpd = 0x01;
// Just long enough to reach the end of the revision field, which starts at byte 32 and takes 4
// bytes.
constexpr uint8_t kStandardSize = 36;
constexpr uint32_t kLockMs = 5000;
constexpr size_t kSuffix = 4;

// Calls Release when the scope ends, so the early returns in AskDevice need no cleanup of their
// own.
template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

std::string Hex(wire::StiResult result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(result));
  return text;
}

// One command with data in; nothing when the escape or the command fails (why in *problem).
std::optional<std::vector<uint8_t>> AskIn(IStiDevice& device, std::array<uint8_t, 6> cdb, uint32_t length,
                                          std::string* problem) {
  wire::StiScsiCommand command;
  command.direction = wire::StiDirection::In;
  std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
  command.cdbLength = static_cast<uint16_t>(cdb.size());
  command.dataLength = length;
  // Both buffers are sized from the same direction and length that go into the command, because
  // encoding and decoding have to agree on the layout.
  std::vector<uint8_t> request(wire::StiRequestSize(wire::StiSizing::Framework, command.direction, length));
  std::vector<uint8_t> reply(wire::StiReplySize(wire::StiSizing::Framework, command.direction, length));
  if (!wire::StiEncodeRequest(command, {}, request)) {
    *problem = "the request cannot be built";
    return std::nullopt;
  }
  uint32_t returned = 0;
  const wire::StiResult r = device.Escape(wire::kStiEscapeScsi, request.data(), static_cast<uint32_t>(request.size()),
                                          reply.data(), static_cast<uint32_t>(reply.size()), &returned);
  wire::StiStatusBlock status;
  // Failures are checked from the outside in: the escape call, then the layout of the reply, then
  // the SCSI status. The status block is filled by the decode, so it must not be read earlier.
  if (!wire::StiSucceeded(r)) {
    *problem = "the device does not answer (" + Hex(r) + ")";
    return std::nullopt;
  }
  if (!wire::StiDecodeReply(reply, returned, &status)) {
    *problem = "the device's answer is malformed";
    return std::nullopt;
  }
  if (!wire::StiStatusPasses(status.status)) {
    char text[64];
    // Fixed-format sense: key in byte 2, additional sense code and qualifier in bytes 12 and 13.
    std::snprintf(text, sizeof text, "the device refuses it (sense key %u, code %02X/%02X)", status.sense[2] & 0x0Fu,
                  status.sense[12], status.sense[13]);
    *problem = text;
    return std::nullopt;
  }
  const std::span<const uint8_t> data = wire::StiReplyData(reply, length);
  return std::vector<uint8_t>(data.begin(), data.end());
}

// Printable text of a blank-padded field, trailing blanks cut.
std::string Field(const std::vector<uint8_t>& bytes, size_t offset, size_t size) {
  // A reply shorter than the field yields a shorter text instead of a read past the end. Bytes
  // outside printable ASCII show as '?', which keeps control characters out of the output.
  std::string text;
  for (size_t i = offset; i < offset + size && i < bytes.size(); ++i) {
    const auto c = static_cast<char>(bytes[i]);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Describe(const std::vector<uint8_t>& standard, const wire::VendorInquiryPage& page) {
  std::string text;
  char line[256];
  std::snprintf(line, sizeof line, "vendor: %s\nproduct: %s\nrevision: %s\n", Field(standard, 8, 8).c_str(),
                Field(standard, 16, 16).c_str(), Field(standard, 32, 4).c_str());
  text += line;
  std::snprintf(line, sizeof line,
                "vendor page: basic resolution %u x %u dpi, %u to %u x %u to %u dpi in steps of %u x %u, "
                "standard %u dpi\n",
                page.basicX, page.basicY, page.minimumX, page.maximumX, page.minimumY, page.maximumY, page.stepX,
                page.stepY, page.standard);
  text += line;
  // The shift turns bytes into whole megabytes, so 268435456 prints as 256 and any remainder is
  // dropped.
  std::snprintf(line, sizeof line,
                "vendor page: window %u x %u pixels at the basic resolution, memory %u MB, ultrasonic double-feed "
                "sensor %s, imprinter %s, flatbed %s\n",
                page.windowWidth, page.windowLength, page.memoryBytes >> 20, page.uss ? "yes" : "no",
                page.imprinter ? "yes" : "no", page.flatbed ? "yes" : "no");
  text += line;
  return text;
}

}  // namespace

DeviceInfo AskDevice(const std::string& name) {
  DeviceInfo info;
  // Declared before the device, so it is destroyed after it and the service object outlives the
  // device it created.
  Released<IStillImageW> sti;
  if (!wire::StiSucceeded(StiCreateInstanceW(nullptr, STI_VERSION, &sti.p, nullptr)) || !sti.p) {
    info.text = "device: the still-image service is not there\n";
    return info;
  }
  uint32_t count = 0;
  const StiDeviceInformation* list = nullptr;
  const wire::StiResult listed = sti.p->GetDeviceList(STI_DEVICE_TYPE_SCANNER, 0, &count, &list);
  if (listed == wire::kStiErrNotConnected) {
    // Not "no scanner": the one the service serves is there but does not answer (a simulator
    // program that went away), and no other stands in for it.
    info.text = "device: the scanner does not answer the still-image service; the connection to it is lost\n";
    return info;
  }
  // Any other listing failure is treated as an empty list and ends in the "no scanner is
  // connected" text.
  if (!wire::StiSucceeded(listed) || !list) count = 0;
  const StiDeviceInformation* chosen = nullptr;
  for (uint32_t i = 0; i < count && !chosen; ++i) {
    // strnlen bounds the read in case a name fills its array without a terminator.
    const std::string internal(list[i].internalName, strnlen(list[i].internalName, STI_MAX_NAME));
    // Only the last four characters are compared: "Tarvo M-470 on STI - 0000" picks the device
    // whose internal name ends in "0000". A non-empty name shorter than four characters matches no
    // device, while an empty one takes the first in the list.
    const bool named = name.size() >= kSuffix && internal.size() >= kSuffix &&
                       internal.compare(internal.size() - kSuffix, kSuffix, name, name.size() - kSuffix, kSuffix) == 0;
    if (name.empty() || named) chosen = &list[i];
  }
  if (!chosen) {
    info.text = name.empty() ? "device: no scanner is connected\n" : "device: no scanner is connected as " + name + "\n";
    return info;
  }
  const std::string internal(chosen->internalName, strnlen(chosen->internalName, STI_MAX_NAME));
  const std::string friendly(chosen->description, strnlen(chosen->description, STI_MAX_NAME));
  info.text = "device: " + friendly + " (" + internal + ")\n";
  Released<IStiDevice> device;
  if (!wire::StiSucceeded(sti.p->CreateDevice(chosen->internalName, 0, &device.p, nullptr)) || !device.p) {
    info.text += "device: it cannot be opened\n";
    return info;
  }
  // The lock is held across both queries, so they are answered as one uninterrupted exchange. If
  // it is not granted, the function returns without an unlock.
  const wire::StiResult locked = device.p->LockDevice(kLockMs);
  if (!wire::StiSucceeded(locked)) {
    info.text += "device: it is in use (" + Hex(locked) + ")\n";
    return info;
  }
  std::string problem;
  const auto standard = AskIn(*device.p, {kInquiryOpcode, 0, 0, 0, kStandardSize, 0}, kStandardSize, &problem);
  std::optional<std::vector<uint8_t>> vendor;
  if (standard) {
    // Byte 32 is the first character of the revision; the vendor page's size depends on it, which
    // is why the standard reply must come first.
    const auto size = static_cast<uint8_t>(wire::VendorInquiryPageSize(static_cast<char>((*standard)[32])));
    vendor = AskIn(*device.p, {kInquiryOpcode, kEvpd, wire::kVendorInquiryPageCode, 0, size, 0}, size, &problem);
  }
  // Unlocks before the results are looked at, so the failure returns below need not do it.
  device.p->UnLockDevice();
  // When the standard query fails the vendor query is skipped, so problem still holds the first
  // failure's reason.
  if (!standard || !vendor) {
    info.text += "device: INQUIRY failed: " + problem + "\n";
    return info;
  }
  const auto page = wire::DecodeVendorInquiryPage(*vendor);
  // Byte 1 of a vital product data page repeats its page code. Comparing it catches a device that
  // answered with some other page.
  if (!page || (*vendor)[1] != wire::kVendorInquiryPageCode) {
    info.text += "device: the vendor page is malformed\n";
    return info;
  }
  info.text += Describe(*standard, *page);
  // Set only after every step has succeeded; on the other paths the text ends with the reason and
  // ok stays false.
  info.ok = true;
  return info;
}

}  // namespace isisscan
