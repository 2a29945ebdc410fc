// The virtual scanner library's entry points. Behind them lives one scanner object, made by the first
// entry point that needs it and deleted by DestroyVirtualScan. Each entry point holds its own share
// of the object, so a DestroyVirtualScan on one thread never pulls the object from under a command on
// another. Nothing thrown leaves an entry point.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "virtualscan/VSDriverInformation.h"
#include "virtualscan/VsError.h"
#include "virtualscan/frame/LibraryLoad.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/brisko/OxaVSBrisko.h"

#define VS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_InstanceLock;
std::shared_ptr<COxaVSBrisko> g_Instance;

// The trace log a user asked for is opened as the library is loaded.
struct LoadTrace {
  LoadTrace() {
    Dl_info info{};
    const bool found = dladdr(reinterpret_cast<const void*>(&OpenTraceLogAtLoad), &info) != 0;
    OpenTraceLogAtLoad(found ? info.dli_fbase : nullptr);
  }
} g_LoadTrace;

// What the library made goes with it when it is unloaded: an object nobody destroyed, and the logger.
struct UnloadCleanup {
  ~UnloadCleanup() {
    {
      std::lock_guard lock(g_InstanceLock);
      g_Instance.reset();
    }
    COxaLog::ClearThreadName();
    COxaLog::Release();
  }
} g_UnloadCleanup;

// The one object, made when there is none; null when it cannot be made.
std::shared_ptr<COxaVSBrisko> GetInstance() {
  std::lock_guard lock(g_InstanceLock);
  if (!g_Instance) {
    try {
      g_Instance = std::make_shared<COxaVSBrisko>();
    } catch (...) {
      return nullptr;
    }
  }
  return g_Instance;
}

// A BOOL-valued entry point: any failure is 0.
template <class Body>
int32_t GuardBool(Body&& body) noexcept {
  try {
    return body() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// A command entry point: a code thrown on the way is the result; anything else is unexpected.
template <class Body>
int32_t GuardCommand(Body&& body) noexcept {
  try {
    return body();
  } catch (int code) {
    return code < 0 ? code : kVsUnexpected;
  } catch (...) {
    return kVsUnexpected;
  }
}

}  // namespace

VS_EXPORT int32_t ExecWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  return GuardCommand([&] {
    const auto scanner = GetInstance();
    return scanner ? scanner->ExecWrite(cdb, data, length) : kVsRefused;
  });
}

VS_EXPORT int32_t ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return GuardCommand([&] {
    const auto scanner = GetInstance();
    return scanner ? scanner->ExecRead(cdb, data, length) : kVsRefused;
  });
}

VS_EXPORT int32_t ExecNone(const uint8_t* cdb, uint32_t cdbLength) {
  return GuardCommand([&] {
    const auto scanner = GetInstance();
    return scanner ? scanner->ExecNone(cdb, cdbLength) : kVsRefused;
  });
}

VS_EXPORT int32_t CreateVirtualScan() {
  return GuardBool([] {
    COxaLog::GetInstance()->WriteLine("CreateVirtualScan");
    return GetInstance() != nullptr;
  });
}

VS_EXPORT int32_t DestroyVirtualScan() {
  return GuardBool([] {
    COxaLog::GetInstance()->WriteLine("DestroyVirtualScan");
    std::shared_ptr<COxaVSBrisko> scanner;
    {
      std::lock_guard lock(g_InstanceLock);
      scanner.swap(g_Instance);
    }
    return scanner != nullptr;
  });
}

VS_EXPORT int32_t SetDriverInformation(const VSDriverInformation* information) {
  return GuardBool([&] {
    if (!information) return false;
    const auto scanner = GetInstance();
    return scanner && scanner->SetDriverInformation(*information);
  });
}

VS_EXPORT int32_t SetSenseData(const uint8_t* sense, uint32_t length) {
  return GuardBool([&] {
    if (!sense) return false;
    const auto scanner = GetInstance();
    return scanner && scanner->SetSenseData(sense, length);
  });
}

VS_EXPORT int32_t GetSenseData(uint8_t* buffer, uint32_t length) {
  return GuardBool([&] {
    if (!buffer) return false;
    const auto scanner = GetInstance();
    return scanner && scanner->GetSenseData(buffer, length);
  });
}

VS_EXPORT void SetNotifyErrorInfo(VSNotifyCallback callback, void* user) {
  GuardBool([&] {
    const auto scanner = GetInstance();
    if (scanner) scanner->SetNotifyErrorInfo(callback, user);
    return true;
  });
}

// The driver binds it with a result; the flag is kept and the call always succeeds.
VS_EXPORT int32_t SetSimulationMode(int32_t flag) {
  GuardBool([&] {
    const auto scanner = GetInstance();
    if (scanner) scanner->SetSimulationMode(flag);
    return true;
  });
  return 1;
}

VS_EXPORT int32_t IsSimulationMode() {
  return GuardBool([] {
    const auto scanner = GetInstance();
    return scanner && scanner->IsSimulationMode() != 0;
  });
}

// The words of the last error that has some (a setting outside its range), cut to the buffer; the
// length written without its terminating zero, 0 for none.
VS_EXPORT int32_t GetErrorText(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  return GuardCommand([&] {
    const auto scanner = GetInstance();
    if (!scanner) return 0;
    const std::string text = scanner->GetErrorText();
    const size_t length = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = '\0';
    return static_cast<int32_t>(length);
  });
}

VS_EXPORT int32_t ReserveScanner() { return 1; }

VS_EXPORT int32_t ReleaseScanner() { return 1; }
