// TEST UNIT READY, INQUIRY with its process-wide copy, RESERVE UNIT, and the keep-alive command.
#include "driver/commands/BasicCommands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/PixProfileC.h"
#include "platform/time/Clock.h"

namespace {

// The standard INQUIRY data, read once per process; never invalidated while the library is loaded.
struct InquiryCache {
  // Zero until the first successful INQUIRY; Inquiry hands out a pointer to this array itself, not
  // to a copy.
  uint8_t data[kInquiryCacheSize] = {};
  // Set once the whole answer is in data, so a caller that sees true may use the bytes without
  // asking the device.
  std::atomic<bool> valid{false};
};
// The function-local static is built at the first call, whichever thread makes it; Inquiry and
// ForgetInquiryCache work on this one object.
InquiryCache& Cache() {
  static InquiryCache cache;
  return cache;
}

constexpr size_t kVendorOffset = 8;
constexpr size_t kVendorLength = 8;
constexpr size_t kProductOffset = 16;
constexpr size_t kProductLength = 16;
constexpr size_t kRevisionOffset = 32;
constexpr size_t kRevisionLength = 4;

// Copies at most size - 1 characters and terminates; a null or empty target takes nothing.
void CopyText(char* target, size_t size, std::string_view text) {
  if (!target || size == 0) return;
  // One byte is kept for the terminator: a 5-byte target takes "Simu" from "Simulation Mode".
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
  CutTrailingBlanks(target);
}

// INQUIRY text fields are padded with blanks and not terminated, so the view carries the length.
std::string_view Field(const uint8_t* data, size_t offset, size_t length) {
  return {reinterpret_cast<const char*>(data + offset), length};
}

}  // namespace

void CutTrailingBlanks(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

int32_t OxaDriverC::TestUnitReady() {
  // A code thrown as int becomes the return value; an exception of another type still reaches the
  // caller.
  try {
    TestUnitReadyCDB cdb;
    WriteTraceLog("SCSI TestUnitReady Start");
    ExecNone(&cdb);
    WriteTraceLog("SCSI TestUnitReady End");
    return 0;
  } catch (int code) {
    return code;
  }
}

int32_t OxaDriverC::WaitTestUnitReady(int32_t delayBefore, int32_t delayAfter) {
  if (delayBefore < 0) delayBefore = 0;
  // A negative delayAfter asks for the TestUnitReadyTime setting, whereas a negative delayBefore
  // just counts as no delay.
  if (delayAfter < 0) delayAfter = PixProfile().GetInt("Options", "TestUnitReadyTime", 0);
  platform::Clock& clock = platform::GetClock();
  if (delayBefore > 0) clock.SleepMs(delayBefore);
  const int32_t result = TestUnitReady();
  // The pause follows a failed command too; the result returned is that of the command.
  if (delayAfter > 0) clock.SleepMs(delayAfter);
  return result;
}

const uint8_t* OxaDriverC::Inquiry() {
  InquiryCache& cache = Cache();
  if (cache.valid.load()) return cache.data;
  InquiryCDB cdb;
  try {
    ExecRead(&cdb, cache.data, cdb.Get(InquiryCDB::AllocationLength));
  } catch (int) {
    // A failed read may leave part of an answer behind. It is wiped, and valid stays false, so the
    // next call sends the command again.
    std::memset(cache.data, 0, sizeof(cache.data));
    throw;
  }
  cache.valid.store(true);
  return cache.data;
}

int32_t OxaDriverC::ReserveUnit() {
  try {
    ReserveUnitCDB cdb;
    WriteTraceLog("SCSI ReserveUnit Start");
    ExecNone(&cdb);
    WriteTraceLog("SCSI ReserveUnit End");
    return 0;
  } catch (int code) {
    return code;
  }
}

void OxaDriverC::GetInquiryStrings(char* vendor, size_t vendorSize, char* product, size_t productSize,
                                   char* revision, size_t revisionSize) {
  if (!IsDeviceOpen()) return;
  // Runs before the simulation test as well, so a failing INQUIRY throws while the three targets
  // are still untouched.
  const uint8_t* data = Inquiry();
  if (StiDevice().IsSimulated()) {
    CopyText(vendor, vendorSize, "TARVO");
    CopyText(product, productSize, GetProfileName());
    CopyText(revision, revisionSize, "Simulation Mode");
    return;
  }
  CopyText(vendor, vendorSize, Field(data, kVendorOffset, kVendorLength));
  CopyText(product, productSize, Field(data, kProductOffset, kProductLength));
  CopyText(revision, revisionSize, Field(data, kRevisionOffset, kRevisionLength));
}

// The result code is dropped: a device that is not ready causes no error here.
void OxaDriverC::KeepAlive() { TestUnitReady(); }

void ForgetInquiryCache() {
  InquiryCache& cache = Cache();
  // The flag is cleared before the bytes, so a call starting from here on reads the device again.
  // Pointers handed out earlier still point at the array and then show zeros.
  cache.valid.store(false);
  std::memset(cache.data, 0, sizeof(cache.data));
}
