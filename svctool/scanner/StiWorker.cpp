/*
 * Carries still-image calls from any thread to one worker thread and runs SCSI commands through a
 * device's escape call. A caller fills a StiRequest, Call queues it and sleeps, Loop takes
 * requests in order of arrival, and Run makes the matching service call. CStiInstance starts the
 * thread before it creates the service's instance and stops it after the release. CStiDevice hands
 * its commands to ExecuteScsi, which packs them, judges the reply and gathers sense data on
 * failure. Devices keep a pointer to the instance's worker, so they must be released before the
 * instance's last reference.
 */
#include "svctool/scanner/StiWorker.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "wire/Bytes.h"
#include "wire/SenseData.h"

// ---- The thread -------------------------------------------------------------------------------

CStiWorker::~CStiWorker() { Stop(); }

// The lock is held while the thread is made, so Loop cannot look at the queue before m_Running is
// set. Clearing m_Quit lets a stopped worker start again.
bool CStiWorker::Start() {
  std::unique_lock lk(m_Lock);
  if (m_Running) return true;
  m_Quit = false;
  try {
    m_Thread = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    return false;
  }
  m_Running = true;
  return true;
}

// The flag is set under the lock, but the join happens without it, because Loop needs the lock to
// finish. Calling this on the worker thread would make it join itself.
void CStiWorker::Stop() {
  {
    std::lock_guard g(m_Lock);
    if (!m_Running) return;
    m_Quit = true;
  }
  m_Wake.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
  std::lock_guard g(m_Lock);
  m_Running = false;
  // This only forgets the pointer; releasing the instance takes a kReleaseInstance request before
  // the stop.
  m_Instance = nullptr;
}

// False as soon as Stop has begun, even while queued requests are still being run.
bool CStiWorker::IsRunning() const {
  std::lock_guard g(m_Lock);
  return m_Running && !m_Quit;
}

// The queue holds a pointer to this stack object, so the call must not return before its request
// is done. It must not be made on the worker thread, which would then wait for itself.
wire::StiResult CStiWorker::Call(StiRequest& request) {
  Holder holder;
  holder.request = &request;
  std::unique_lock lk(m_Lock);
  // Checked under the same lock as the push, so no request can enter the queue after Loop has
  // taken its last look.
  if (!m_Running || m_Quit) return wire::kStiErrFail;
  m_Queue.push_back(&holder);
  m_Wake.notify_all();
  m_Done.wait(lk, [&] { return holder.done; });
  return holder.result;
}

void CStiWorker::Loop() {
  std::unique_lock lk(m_Lock);
  for (;;) {
    m_Wake.wait(lk, [&] { return m_Quit || !m_Queue.empty(); });
    if (m_Queue.empty()) break;  // quitting with nothing left to run
    Holder* holder = m_Queue.front();
    m_Queue.pop_front();
    // The service call runs without the lock, so other threads can queue requests during a slow
    // one.
    lk.unlock();
    const wire::StiResult result = Run(*holder->request);
    lk.lock();
    // Written under the lock, with the caller unable to return until it is free again. After that
    // the holder may be gone and must not be touched.
    holder->result = result;
    holder->done = true;
    // All callers share one condition, so waking just one could reach a caller whose request is
    // not the finished one.
    m_Done.notify_all();
  }
}

// Codes are grouped by range: 1 to 10 need the instance, 11 to 14 a device, and an unknown code
// fails. A new code has to be numbered inside its group and given its own case, or the default of
// that group would run for it.
wire::StiResult CStiWorker::Run(StiRequest& r) {
  using namespace wire;
  if (r.code == StiRequest::kCreateInstance) {
    IStillImageW* instance = nullptr;
    const StiResult result = StiCreateInstanceW(r.in, STI_VERSION, &instance, nullptr);
    if (StiSucceeded(result)) m_Instance = instance;
    return result;
  }
  if (r.code >= StiRequest::kReleaseInstance && r.code <= StiRequest::kRefreshDeviceBus) {
    if (!m_Instance) return kStiErrFail;
    switch (r.code) {
      case StiRequest::kReleaseInstance:
        m_Instance->Release();
        // Cleared so that later instance requests fail instead of using a released object.
        m_Instance = nullptr;
        return kStiOk;
      case StiRequest::kGetDeviceList:
        return m_Instance->GetDeviceList(r.value, 0, r.countOut, r.listOut);
      case StiRequest::kCreateDevice:
        return m_Instance->CreateDevice(r.name, STI_DEVICE_MODE_STATUS_AND_DATA, r.deviceOut, nullptr);
      case StiRequest::kGetLaunchInformation:
        return m_Instance->GetSTILaunchInformation(static_cast<char*>(r.out), r.outSize, r.returned);
      case StiRequest::kGetDeviceInfo:
        return m_Instance->GetDeviceInfo(r.name, r.infoOut);
      case StiRequest::kGetDeviceValue:
        return m_Instance->GetDeviceValue(r.name, r.valueName, r.typeOut, static_cast<uint8_t*>(r.out), r.sizeInOut);
      case StiRequest::kSetDeviceValue:
        return m_Instance->SetDeviceValue(r.name, r.valueName, r.value, static_cast<const uint8_t*>(r.in), r.inSize);
      case StiRequest::kRegisterLaunchApplication:
        return m_Instance->RegisterLaunchApplication(r.name, r.commandLine);
      case StiRequest::kUnregisterLaunchApplication:
        return m_Instance->UnregisterLaunchApplication(r.name);
      default:
        return m_Instance->RefreshDeviceBus(r.name);
    }
  }
  if (r.code >= StiRequest::kReleaseDevice && r.code <= StiRequest::kEscape) {
    if (!r.device) return kStiErrFail;
    switch (r.code) {
      case StiRequest::kReleaseDevice:
        r.device->Release();
        return kStiOk;
      case StiRequest::kLockDevice:
        return r.device->LockDevice(r.value);
      case StiRequest::kUnLockDevice:
        return r.device->UnLockDevice();
      default:
        return r.device->Escape(r.value, r.in, r.inSize, r.out, r.outSize, r.returned);
    }
  }
  return kStiErrFail;
}

// ---- The process's instance -------------------------------------------------------------------

namespace {
CStiInstance* g_Instance = nullptr;
}

CStiInstance* CStiInstance::Current() { return g_Instance; }

// A new instance starts with no references and gets its first from the increment that later
// callers share: the first call makes 1, the second 2. It becomes the process's instance only once
// creation has succeeded, so a failed attempt leaves nothing behind and the next call tries again.
wire::StiResult CStiInstance::AddRefOrCreate(void* module, CStiInstance** out) {
  if (!out) return wire::kStiErrPointer;
  *out = nullptr;
  if (!g_Instance) {
    auto* instance = new (std::nothrow) CStiInstance;
    if (!instance) return wire::kStiErrOutOfMemory;
    if (!instance->m_Worker.Start()) {
      delete instance;
      return wire::kStiErrFail;
    }
    StiRequest request;
    request.code = StiRequest::kCreateInstance;
    request.in = module;
    const wire::StiResult result = instance->m_Worker.Call(request);
    if (!wire::StiSucceeded(result)) {
      // Deleting the object also ends its thread, through the worker's destructor.
      delete instance;
      return result;
    }
    g_Instance = instance;
  }
  g_Instance->m_Refs.fetch_add(1);
  *out = g_Instance;
  return wire::kStiOk;
}

wire::StiResult CStiInstance::Release() {
  // fetch_sub returns the count before the decrement: 2 means one reference remains, 1 means this
  // was the last.
  if (m_Refs.fetch_sub(1) > 1) return wire::kStiOk;
  StiRequest request;
  request.code = StiRequest::kReleaseInstance;
  const wire::StiResult result = m_Worker.Call(request);
  if (!wire::StiSucceeded(result)) {
    // The reference is given back, so the caller still owns the instance and may try again.
    m_Refs.fetch_add(1);
    return result;
  }
  if (g_Instance == this) g_Instance = nullptr;
  // The thread is stopped while the object still exists; after the delete no member may be used.
  m_Worker.Stop();
  delete this;
  return wire::kStiOk;
}

wire::StiResult CStiInstance::GetDeviceList(std::vector<StiDeviceEntry>* entries) {
  // Cleared first, so a failed listing leaves an empty vector rather than old entries.
  entries->clear();
  uint32_t count = 0;
  const StiDeviceInformation* list = nullptr;
  StiRequest request;
  request.code = StiRequest::kGetDeviceList;
  request.value = STI_DEVICE_TYPE_ALL;
  request.countOut = &count;
  request.listOut = &list;
  const wire::StiResult result = m_Worker.Call(request);
  if (!wire::StiSucceeded(result)) return result;
  // The list is the instance's until its next listing; keep our own copy.
  for (uint32_t i = 0; list && i < count; ++i) {
    // The name fields have a fixed size, so strnlen keeps the copy inside a field that has no
    // terminator.
    entries->push_back({std::string(list[i].internalName, strnlen(list[i].internalName, STI_MAX_NAME)),
                        std::string(list[i].description, strnlen(list[i].description, STI_MAX_NAME))});
  }
  return result;
}

wire::StiResult CStiInstance::CreateDevice(const std::string& internalName, CStiDevice** out) {
  *out = nullptr;
  IStiDevice* device = nullptr;
  StiRequest request;
  request.code = StiRequest::kCreateDevice;
  request.name = internalName.c_str();
  request.deviceOut = &device;
  const wire::StiResult result = m_Worker.Call(request);
  // Success without a device counts as a failure, so a successful result comes with a usable *out.
  if (!wire::StiSucceeded(result) || !device) return wire::StiSucceeded(result) ? wire::kStiErrFail : result;
  *out = new (std::nothrow) CStiDevice(device, &m_Worker);
  if (!*out) {
    // Without a wrapper nobody else would release the device, so it goes back through the worker
    // here.
    StiRequest release;
    release.code = StiRequest::kReleaseDevice;
    release.device = device;
    m_Worker.Call(release);
    return wire::kStiErrOutOfMemory;
  }
  return result;
}

// ---- One device -------------------------------------------------------------------------------

wire::StiResult CStiDevice::LockDevice(uint32_t timeoutMs) {
  StiRequest request;
  request.code = StiRequest::kLockDevice;
  request.device = m_Device;
  request.value = timeoutMs;
  return m_Worker->Call(request);
}

wire::StiResult CStiDevice::UnLockDevice() {
  StiRequest request;
  request.code = StiRequest::kUnLockDevice;
  request.device = m_Device;
  return m_Worker->Call(request);
}

// The buffers are used on the worker thread, but Call waits for the result, so a caller may pass
// its own stack memory.
wire::StiResult CStiDevice::Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                   uint32_t* returned) {
  StiRequest request;
  request.code = StiRequest::kEscape;
  request.device = m_Device;
  request.value = code;
  request.in = in;
  request.inSize = inSize;
  request.out = out;
  request.outSize = outSize;
  request.returned = returned;
  return m_Worker->Call(request);
}

wire::StiResult CStiDevice::ExecuteNoData(std::span<const uint8_t> cdb) {
  // Null data means no transfer, whatever the last argument says.
  return ExecuteScsi(*m_Worker, m_Device, cdb, nullptr, 0, m_Sense.data(), false);
}

wire::StiResult CStiDevice::ExecuteIn(std::span<const uint8_t> cdb, uint8_t* data, uint32_t length) {
  return ExecuteScsi(*m_Worker, m_Device, cdb, data, length, m_Sense.data(), false);
}

wire::StiResult CStiDevice::ExecuteOut(std::span<const uint8_t> cdb, const uint8_t* data, uint32_t length) {
  // The cast is for the shared signature: in the out direction the data is only read into the
  // request.
  return ExecuteScsi(*m_Worker, m_Device, cdb, const_cast<uint8_t*>(data), length, m_Sense.data(), true);
}

// A command that succeeds does not touch the sense data, so ask for it only after a failure.
size_t CStiDevice::GetSense(uint8_t* buffer, size_t size) const {
  const size_t n = std::min(size, m_Sense.size());
  std::copy_n(m_Sense.begin(), n, buffer);
  return n;
}

wire::StiResult CStiDevice::GetEscapeMode(uint32_t* value) {
  uint8_t bytes[wire::kStiValueSize] = {};
  uint32_t returned = 0;
  const wire::StiResult result =
      Escape(wire::kStiEscapeLargeTransferQuery, nullptr, 0, bytes, sizeof bytes, &returned);
  // On failure *value keeps what the caller had in it.
  if (wire::StiSucceeded(result)) *value = wire::LoadLE32(bytes);
  return result;
}

wire::StiResult CStiDevice::SetEscapeMode(uint32_t value) {
  auto bytes = wire::StiEncodeValue(value);
  return Escape(wire::kStiEscapeLargeTransferSet, bytes.data(), wire::kStiValueSize, nullptr, 0, nullptr);
}

wire::StiResult CStiDevice::GetEscapeStatus(uint32_t* value) {
  uint8_t bytes[wire::kStiValueSize] = {};
  uint32_t returned = 0;
  const wire::StiResult result = Escape(wire::kStiEscapeDeviceStatus, nullptr, 0, bytes, sizeof bytes, &returned);
  if (wire::StiSucceeded(result)) *value = wire::LoadLE32(bytes);
  return result;
}

// Works like CStiInstance::Release: a failed release restores the reference and keeps the object.
// The worker must still be running, since Call fails otherwise.
wire::StiResult CStiDevice::Release() {
  if (m_Refs.fetch_sub(1) > 1) return wire::kStiOk;
  StiRequest request;
  request.code = StiRequest::kReleaseDevice;
  request.device = m_Device;
  const wire::StiResult result = m_Worker->Call(request);
  if (!wire::StiSucceeded(result)) {
    m_Refs.fetch_add(1);
    return result;
  }
  delete this;
  return result;
}

// ---- One command ------------------------------------------------------------------------------

namespace {

// REQUEST SENSE; 0x0E asks for 14 bytes, the size of the buffer that receives them.
constexpr uint8_t kRequestSenseCdb[6] = {0x03, 0x00, 0x00, 0x00, 0x0E, 0x00};

}  // namespace

StiFlatBuffers MakeStiFlatBuffers(std::span<const uint8_t> cdb, wire::StiDirection direction, const uint8_t* dataOut,
                                  uint32_t length) {
  using namespace wire;
  StiFlatBuffers buffers;
  if (cdb.empty() || cdb.size() > kStiCdbMax) return buffers;
  if (direction == StiDirection::None) length = 0;
  buffers.request.assign(StiRequestSize(StiSizing::Service, direction, length), 0);
  buffers.reply.assign(StiReplySize(StiSizing::Service, direction, length), 0);
  const StiScsiCommand command = StiCommandFor(cdb, direction, length);
  const std::span<const uint8_t> out =
      direction == StiDirection::Out ? std::span<const uint8_t>(dataOut, length) : std::span<const uint8_t>();
  // Empty buffers tell ExecuteScsi that there is nothing to send.
  if (!StiEncodeRequest(command, out, buffers.request)) return {};
  if (direction == StiDirection::In && length >= 512) {
    // The guard belongs to the data area, which begins behind the status block.
    StiWriteGuard(std::span(buffers.reply).subspan(kStiStatusBlockSize, length));
  }
  return buffers;
}

wire::StiResult ExecuteScsi(CStiWorker& worker, IStiDevice* device, std::span<const uint8_t> cdb, uint8_t* data,
                            uint32_t length, uint8_t* sense, bool dataOut) {
  using namespace wire;
  const StiDirection direction =
      (!data || length == 0) ? StiDirection::None : (dataOut ? StiDirection::Out : StiDirection::In);
  if (direction == StiDirection::None) length = 0;
  StiFlatBuffers buffers;
  try {
    buffers = MakeStiFlatBuffers(cdb, direction, data, length);
  } catch (const std::bad_alloc&) {
    // Running out of memory takes the same path as a command that cannot be expressed.
    buffers = {};
  }
  if (buffers.request.empty()) {
    // Nothing sent, no sense fetched.
    if (sense) std::fill_n(sense, kSenseDataSize, uint8_t{0});
    return kStiErrFail;
  }

  StiRequest request;
  request.code = StiRequest::kEscape;
  request.device = device;
  request.value = kStiEscapeScsi;
  request.in = buffers.request.data();
  request.inSize = static_cast<uint32_t>(buffers.request.size());
  request.out = buffers.reply.data();
  request.outSize = static_cast<uint32_t>(buffers.reply.size());
  uint32_t returned = 0;
  request.returned = &returned;
  const StiResult escaped = worker.Call(request);

  // The status block decides, and it counts only when the escape answered at least all of it.
  const bool answered = StiSucceeded(escaped) && returned >= kStiStatusBlockSize && returned <= buffers.reply.size();
  const bool good = answered && LoadLE32(buffers.reply.data()) == kStiStatusGood;
  uint32_t delivered = 0;
  if (direction == StiDirection::In && answered) {
    // What came back beyond the status block, at most what was asked for: with 512 asked and 500
    // data bytes returned, 500 are delivered and the residue is 12.
    delivered = std::min<uint32_t>(length, returned - static_cast<uint32_t>(kStiStatusBlockSize));
    std::copy_n(buffers.reply.begin() + kStiStatusBlockSize, delivered, data);
  }
  if (good && (direction != StiDirection::In || delivered == length)) return kStiOk;
  if (good) {
    // A reply that holds less than was asked for: a short transfer, not data.
    if (sense) {
      // The device reported success and has no sense to give, so it is made up here.
      const auto bytes = EncodeSense(MakeShortTransferSense(length - delivered));
      std::copy(bytes.begin(), bytes.end(), sense);
    }
    return kStiErrFail;
  }
  // Zeroed first, so a failed REQUEST SENSE does not leave an earlier command's sense behind.
  if (sense) std::fill_n(sense, kSenseDataSize, uint8_t{0});
  if (sense) {
    // Without a sense buffer of its own, a failing REQUEST SENSE asks for no sense again.
    uint8_t fetched[kSenseDataSize] = {};
    // The null sense argument keeps this recursion one level deep. An answer shorter than 14 bytes
    // counts as failed and is dropped.
    const StiResult senseResult = ExecuteScsi(worker, device, kRequestSenseCdb, fetched, kSenseDataSize, nullptr, false);
    if (StiSucceeded(senseResult)) std::copy_n(fetched, kSenseDataSize, sense);
  }
  // A transport that failed (the device gone) says so: the caller tells it from a device's refusal.
  return StiSucceeded(escaped) ? kStiErrFail : escaped;
}
