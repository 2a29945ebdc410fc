#pragma once
// Every call into the still-image service runs on one thread of the tool's own: callers on any
// thread hand a request to it and wait for its result. The thread owns the process's one
// still-image instance (CStiInstance, reference counted); each opened device is a CStiDevice that
// keeps the sense data of its last failed command.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/sti/Sti.h"
#include "wire/StiEscape.h"
#include "wire/StiResult.h"

// One still-image call: the request code and its arguments in the order of the call.
struct StiRequest {
  enum Code : uint32_t {
    kCreateInstance = 0,
    kReleaseInstance = 1,
    kGetDeviceList = 2,
    kGetDeviceInfo = 3,
    kCreateDevice = 4,
    kGetDeviceValue = 5,
    kSetDeviceValue = 6,
    kGetLaunchInformation = 7,
    kRegisterLaunchApplication = 8,
    kUnregisterLaunchApplication = 9,
    kRefreshDeviceBus = 10,
    kReleaseDevice = 11,
    kLockDevice = 12,
    kUnLockDevice = 13,
    kEscape = 14,
  };
  uint32_t code = 0;
  IStiDevice* device = nullptr;
  // Arguments: pointers and values as the call takes them.
  void* in = nullptr;
  uint32_t inSize = 0;
  void* out = nullptr;
  uint32_t outSize = 0;
  uint32_t value = 0;  // escape code, lock time-out, device type
  uint32_t* returned = nullptr;
  const char* name = nullptr;
  IStiDevice** deviceOut = nullptr;
  uint32_t* countOut = nullptr;
  const StiDeviceInformation** listOut = nullptr;
  // Device information, device values and launch registration:
  //   3  name, infoOut                          5  name, valueName, typeOut, out, sizeInOut
  //   6  name, valueName, value (type), in, inSize
  //   8  name (the application's), commandLine    9  name (the application's)    10  name
  const char* valueName = nullptr;
  const char* commandLine = nullptr;
  uint32_t* typeOut = nullptr;
  uint32_t* sizeInOut = nullptr;
  StiDeviceInformation* infoOut = nullptr;
};

class CStiWorker {
 public:
  CStiWorker() = default;
  ~CStiWorker();
  CStiWorker(const CStiWorker&) = delete;
  CStiWorker& operator=(const CStiWorker&) = delete;

  // Starts the thread and waits until it runs; true at once when it already runs.
  bool Start();
  // Ends the thread after the requests handed to it.
  void Stop();
  bool IsRunning() const;
  // Runs one request on the thread: kStiErrFail when the thread does not run.
  wire::StiResult Call(StiRequest& request);
  // The instance request 0 made (null before and after).
  IStillImageW* Instance() const { return m_Instance; }

 private:
  struct Holder {
    StiRequest* request = nullptr;
    wire::StiResult result = wire::kStiErrFail;
    bool done = false;
  };
  void Loop();
  wire::StiResult Run(StiRequest& request);

  mutable std::mutex m_Lock;
  std::condition_variable m_Wake;  // the thread: a request or the end
  std::condition_variable m_Done;  // callers: a request finished
  std::deque<Holder*> m_Queue;
  bool m_Quit = false;
  bool m_Running = false;
  std::thread m_Thread;
  IStillImageW* m_Instance = nullptr;  // used on the thread only
};

class CStiDevice;

struct StiDeviceEntry {
  std::string internalName;
  std::string friendlyName;
};

class CStiInstance {
 public:
  // The process's instance with one more reference, made (and its thread started) on first use.
  static wire::StiResult AddRefOrCreate(void* module, CStiInstance** out);
  // One reference less; at the last one the instance is released and its thread ended.
  wire::StiResult Release();
  wire::StiResult GetDeviceList(std::vector<StiDeviceEntry>* entries);
  wire::StiResult CreateDevice(const std::string& internalName, CStiDevice** out);
  CStiWorker& Worker() { return m_Worker; }
  // The process's instance, or null (for tests of the reference counting).
  static CStiInstance* Current();
  uint32_t References() const { return m_Refs.load(); }

 private:
  CStiInstance() = default;
  std::atomic<uint32_t> m_Refs{0};
  CStiWorker m_Worker;
};

class CStiDevice {
 public:
  CStiDevice(IStiDevice* device, CStiWorker* worker) : m_Device(device), m_Worker(worker) {}
  CStiDevice(const CStiDevice&) = delete;
  CStiDevice& operator=(const CStiDevice&) = delete;

  wire::StiResult LockDevice(uint32_t timeoutMs);
  wire::StiResult UnLockDevice();
  wire::StiResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                         uint32_t* returned);
  wire::StiResult ExecuteNoData(std::span<const uint8_t> cdb);
  wire::StiResult ExecuteIn(std::span<const uint8_t> cdb, uint8_t* data, uint32_t length);
  wire::StiResult ExecuteOut(std::span<const uint8_t> cdb, const uint8_t* data, uint32_t length);
  // Copies at most 64 bytes of the last failed command's sense data; the count copied.
  size_t GetSense(uint8_t* buffer, size_t size) const;
  // Escape 2 (the large-transfer answer) into *value; escape 3 with the value; escape 0x8001.
  wire::StiResult GetEscapeMode(uint32_t* value);
  wire::StiResult SetEscapeMode(uint32_t value);
  wire::StiResult GetEscapeStatus(uint32_t* value);
  void AddRef() { m_Refs.fetch_add(1); }
  // At the last reference the device is released and this object deleted.
  wire::StiResult Release();

 private:
  ~CStiDevice() = default;
  std::atomic<uint32_t> m_Refs{1};
  IStiDevice* m_Device;
  CStiWorker* m_Worker;
  std::array<uint8_t, wire::kStiSenseSize> m_Sense{};
};

// ---- One command block through escape 1 -------------------------------------------------------

// The flat request and the zero-filled reply of one command, the reply with its guard bytes
// ('b' at data offsets 0, length - 1 and 256 + 512k below length - 256) when 512 bytes or more
// come in. Empty vectors when the command cannot be expressed (a command block above 10 bytes).
struct StiFlatBuffers {
  std::vector<uint8_t> request;
  std::vector<uint8_t> reply;
};
StiFlatBuffers MakeStiFlatBuffers(std::span<const uint8_t> cdb, wire::StiDirection direction,
                                  const uint8_t* dataOut, uint32_t length);

// Runs one command through the device's escape on the worker thread. The status block decides: on
// success kStiOk; otherwise REQUEST SENSE runs once into `sense` (14 bytes; zeros when it fails
// too) and the result is kStiErrFail, or the escape's own failure when the escape itself failed
// (kStiErrNotConnected: the device is gone). A data-in reply shorter than asked delivers what came and
// fails as a short transfer: `sense` then says so (ILI, the bytes missing as the residue).
wire::StiResult ExecuteScsi(CStiWorker& worker, IStiDevice* device, std::span<const uint8_t> cdb, uint8_t* data,
                            uint32_t length, uint8_t* sense, bool dataOut);
