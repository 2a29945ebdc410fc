#pragma once
// libsti.so: our stand-in of the still-image service the deliverables call (sti.dll on the
// original platform): list the imaging devices, open one, lock it against other users, and send
// it escapes.
//
// The device behind it is the simulated M-470. When an m470-simulator program serves the
// sysroot's socket, every process reaches that one device through it; otherwise each process runs
// the simulator in-process on the sysroot's state. A host (a test) may put its own back end in.
//
// Locking is exclusive across processes and across device objects of one process: a lock file per
// device in the sysroot's run directory, held with flock; a waiting lock polls it through the
// process clock. An escape on a device that another holder has locked fails with kStiErrLocked.
//
// Escapes take their buffers in the forms the callers use (wire/StiEscape.h):
//   1       the flat request and reply; the pointer form (in-size 0) cannot be honoured with 64-bit
//           addresses and is refused (kStiErrInvalidArg)
//   2, 0x8001  the answer into a 4-byte out buffer; or, with no out buffer, into the in buffer
//           (in-size 4, or 0 for the pointer form)
//   3       the value in a 4-byte in buffer; or, with in-size 0, the in pointer itself is the value
//   0x8000  the time-out in a 4-byte in buffer
// Objects are reference counted; each starts with one reference that Release gives back.
//
// Each listed device has a device key below HKEY_LOCAL_MACHINE: the class key and the device's
// place in the list ("0000" for the first). Its "DeviceData" subkey holds the device values
// (GetDeviceValue, SetDeviceValue), its "Events\ScanButton" subkey the program the device event
// service starts on the scan button ("LaunchApplications", an absolute path) and the name it was
// registered under (RegisterLaunchApplication, UnregisterLaunchApplication).

#include <cstddef>
#include <cstdint>

#include "wire/StiResult.h"

#define STI_EXPORT extern "C" __attribute__((visibility("default")))

namespace m470sim {
class Access;
}

inline constexpr uint32_t STI_VERSION = 2;
inline constexpr uint32_t STI_DEVICE_TYPE_ALL = 0;
inline constexpr uint32_t STI_DEVICE_TYPE_SCANNER = 1;
inline constexpr uint32_t STI_DEVICE_MODE_STATUS_AND_DATA = 3;
inline constexpr size_t STI_MAX_NAME = 128;

// The environment variable through which whoever starts a program on a device event names the
// device (its internal name) to GetSTILaunchInformation.
inline constexpr const char* STI_LAUNCH_DEVICE_VARIABLE = "M470_STI_LAUNCH_DEVICE";

#define STI_DEVICE_CLASS_KEY "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}"
inline constexpr const char* STI_DEVICE_DATA_KEY = "DeviceData";
inline constexpr const char* STI_SCAN_BUTTON_KEY = "Events\\ScanButton";
inline constexpr const char* STI_LAUNCH_VALUE = "LaunchApplications";
inline constexpr const char* STI_LAUNCH_NAME_VALUE = "LaunchApplicationName";
inline constexpr size_t STI_MAX_VALUE_SIZE = 0x10000;

struct StiDeviceInformation {
  uint32_t deviceType;               // STI_DEVICE_TYPE_SCANNER
  char internalName[STI_MAX_NAME];   // unique; its last four characters name the device to the driver
  char description[STI_MAX_NAME];    // the friendly name, e.g. "TARVO M-470 USB"
};

class IStiDevice {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // kStiOk when locked (also when this object already holds the lock), kStiErrTimeout when another
  // holder kept it for timeoutMs.
  virtual wire::StiResult LockDevice(uint32_t timeoutMs) = 0;
  // kStiErrNotLocked when this object does not hold the lock.
  virtual wire::StiResult UnLockDevice() = 0;
  // `returned` (may be null) gets the bytes written to the out buffer.
  virtual wire::StiResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                 uint32_t* returned) = 0;
  // Escape 1 with its reply in two places: what Escape would write to an out buffer of
  // headSize + dataSize bytes, its start in `head` and the rest in `data`, placed only when the
  // escape succeeds and the reply fills both exactly (otherwise neither is written). False when
  // the device cannot place a reply apart: then nothing was sent, and the caller uses Escape.
  virtual bool EscapeApart(uint32_t code, const void* in, uint32_t inSize, void* head, uint32_t headSize, void* data,
                           uint32_t dataSize, uint32_t* returned, wire::StiResult* result) {
    (void)code, (void)in, (void)inSize, (void)head, (void)headSize, (void)data, (void)dataSize, (void)returned,
        (void)result;
    return false;
  }

 protected:
  ~IStiDevice() = default;
};

class IStillImageW {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The devices of a type (STI_DEVICE_TYPE_ALL: all). The list belongs to this object and stays
  // valid until its next GetDeviceList or its end.
  virtual wire::StiResult GetDeviceList(uint32_t type, uint32_t flags, uint32_t* count,
                                        const StiDeviceInformation** list) = 0;
  // Opens a device by internal name; kStiErrNoDevice when there is none of that name.
  virtual wire::StiResult CreateDevice(const char* internalName, uint32_t mode, IStiDevice** device,
                                       void* outer) = 0;
  // The device whose event started this process (its internal name), or kStiErrFail when the
  // process was not started by a device event. eventCode gets 0.
  virtual wire::StiResult GetSTILaunchInformation(char* deviceName, uint32_t size, uint32_t* eventCode) = 0;
  // The listed device's record; kStiErrNoDevice when it is not listed.
  virtual wire::StiResult GetDeviceInfo(const char* internalName, StiDeviceInformation* info) = 0;
  // A device value: `size` in: the buffer's bytes, out: the value's bytes; data null asks for type
  // and size only. kStiErrMoreData (with the size) when the buffer is too small, kStiErrNotFound
  // when there is no such value.
  virtual wire::StiResult GetDeviceValue(const char* internalName, const char* valueName, uint32_t* type,
                                         uint8_t* data, uint32_t* size) = 0;
  // Sets a device value (REG_SZ, REG_BINARY or REG_DWORD of 4 bytes; at most STI_MAX_VALUE_SIZE).
  virtual wire::StiResult SetDeviceValue(const char* internalName, const char* valueName, uint32_t type,
                                         const uint8_t* data, uint32_t size) = 0;
  // Makes `commandLine` (the absolute path of an executable file, nothing else) the program every
  // listed device's scan button starts, under `appName`.
  virtual wire::StiResult RegisterLaunchApplication(const char* appName, const char* commandLine) = 0;
  // Removes the registration of `appName` wherever it is; kStiErrNotFound when there was none.
  virtual wire::StiResult UnregisterLaunchApplication(const char* appName) = 0;
  // Reads the devices again: kStiOk when the device is (still) listed, else kStiErrNoDevice.
  virtual wire::StiResult RefreshDeviceBus(const char* internalName) = 0;

 protected:
  ~IStillImageW() = default;
};

// module is not used; version must be STI_VERSION; outer must be null.
STI_EXPORT wire::StiResult StiCreateInstanceW(void* module, uint32_t version, IStillImageW** out, void* outer);

// ---- Host hooks (not part of the still-image interface) ------------------------------------------

enum : int32_t {
  STI_BACKEND_HOST = 0,        // the one a host put in
  STI_BACKEND_SOCKET = 1,      // the sysroot's m470-simulator
  STI_BACKEND_IN_PROCESS = 2,  // a simulator in this process
};

// Puts a back end in for instances created from now on (null: choose by what exists again). The
// caller keeps it alive while instances made with it live.
STI_EXPORT void StiHostSetAccess(m470sim::Access* access);
// The back end an instance created now would use.
STI_EXPORT int32_t StiHostBackendKind(void);
