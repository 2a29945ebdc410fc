// The virtual scanner library's entry points. Until the emulation of the full command set sits
// behind them, every command goes to the device unchanged through the driver's callbacks, and the
// sense the driver hands over for a failed device command is what the driver reads back.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "virtualscan/VSDriverInformation.h"

#define VS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kNullPointer = -4998;
constexpr int32_t kInvalidCommand = -4996;
constexpr int32_t kNoDevice = -1;
constexpr uint32_t kSenseBytes = 14;

struct Scanner {
  VSDriverInformation driver{};
  bool informed = false;
  uint8_t sense[kSenseBytes] = {};
  VSNotifyCallback notify = nullptr;
  void* notifyUser = nullptr;
  int32_t simulation = 0;
};

std::mutex g_Lock;
Scanner* g_Scanner = nullptr;

// A scanner nobody destroyed goes with the library.
struct UnloadCleanup {
  ~UnloadCleanup() {
    delete g_Scanner;
    g_Scanner = nullptr;
  }
} g_UnloadCleanup;

// The driver's record, or null before SetDriverInformation.
bool Driver(VSDriverInformation* out) {
  std::lock_guard<std::mutex> lock(g_Lock);
  if (!g_Scanner || !g_Scanner->informed) return false;
  *out = g_Scanner->driver;
  return true;
}

int32_t Report(int32_t code) {
  VSNotifyCallback notify = nullptr;
  void* user = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_Lock);
    if (g_Scanner) notify = g_Scanner->notify, user = g_Scanner->notifyUser;
  }
  if (notify) notify(code, user);
  return code;
}

}  // namespace

VS_EXPORT int32_t CreateVirtualScan() {
  std::lock_guard<std::mutex> lock(g_Lock);
  if (!g_Scanner) g_Scanner = new (std::nothrow) Scanner();
  return g_Scanner ? 1 : 0;
}

VS_EXPORT int32_t DestroyVirtualScan() {
  std::lock_guard<std::mutex> lock(g_Lock);
  if (!g_Scanner) return 0;
  delete g_Scanner;
  g_Scanner = nullptr;
  return 1;
}

VS_EXPORT int32_t SetDriverInformation(const VSDriverInformation* information) {
  if (!information || !information->write || !information->read || !information->noData || !information->context ||
      information->maxTransferBytes == 0) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_Lock);
  if (!g_Scanner) return 0;
  g_Scanner->driver = *information;
  g_Scanner->informed = true;
  return 1;
}

VS_EXPORT int32_t ExecWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  if (!cdb || !data) return Report(kNullPointer);
  VSDriverInformation driver;
  if (!Driver(&driver)) return kNoDevice;
  return driver.write(cdb, data, length, driver.context);
}

VS_EXPORT int32_t ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  if (!cdb || !data) return Report(kNullPointer);
  VSDriverInformation driver;
  if (!Driver(&driver)) return kNoDevice;
  return driver.read(cdb, data, length, driver.context);
}

VS_EXPORT int32_t ExecNone(const uint8_t* cdb, uint32_t cdbLength) {
  if (!cdb) return kInvalidCommand;
  VSDriverInformation driver;
  if (!Driver(&driver)) return kNoDevice;
  return driver.noData(cdb, cdbLength, driver.context);
}

VS_EXPORT int32_t SetSenseData(const uint8_t* sense, uint32_t length) {
  if (!sense) return 0;
  std::lock_guard<std::mutex> lock(g_Lock);
  if (!g_Scanner) return 0;
  std::memset(g_Scanner->sense, 0, kSenseBytes);
  std::memcpy(g_Scanner->sense, sense, std::min(length, kSenseBytes));
  return 1;
}

VS_EXPORT int32_t GetSenseData(uint8_t* buffer, uint32_t length) {
  if (!buffer) return 0;
  std::lock_guard<std::mutex> lock(g_Lock);
  if (!g_Scanner) return 0;
  const uint32_t copied = std::min(length, kSenseBytes);
  std::memcpy(buffer, g_Scanner->sense, copied);
  // 1 only when every byte asked for was there.
  return copied == length ? 1 : 0;
}

VS_EXPORT void SetNotifyErrorInfo(VSNotifyCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(g_Lock);
  if (!g_Scanner) return;
  g_Scanner->notify = callback;
  g_Scanner->notifyUser = user;
}

VS_EXPORT int32_t SetSimulationMode(int32_t flag) {
  std::lock_guard<std::mutex> lock(g_Lock);
  if (g_Scanner) g_Scanner->simulation = flag;
  return 1;
}

VS_EXPORT int32_t IsSimulationMode() {
  std::lock_guard<std::mutex> lock(g_Lock);
  return g_Scanner ? g_Scanner->simulation : 0;
}

VS_EXPORT int32_t ReserveScanner() { return 1; }

VS_EXPORT int32_t ReleaseScanner() { return 1; }
