// The entry points of libwnaspi32. Each is one error boundary: nothing thrown inside leaves it.

#include <new>

#include "host/sti/Aspi.h"
#include "host/sti/AspiBus.h"

namespace {

// Runs f and returns its result, or the given failure value if anything is thrown. The callers
// fetch Bus::Instance inside f, so an exception from constructing the bus is caught as well.
template <class R, class F>
R Guard(R failure, F&& f) {
  try {
    return f();
  } catch (...) {
    return failure;
  }
}

// A host hook that answers nothing.
template <class F>
void Guard(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

// Returns the status byte widened to 32 bits. For a stalled command that is ASPI_STATUS_PENDING,
// and the final status appears later in the block itself.
ASPI_EXPORT uint32_t SendASPI32Command(void* request) {
  return Guard(uint32_t{ASPI_STATUS_INVALID_BLOCK}, [&] { return uint32_t{aspi::Bus::Instance().Send(request)}; });
}

// The failure value has the same layout as a normal answer: the status in bits 8 to 15 and an
// adapter count of 0.
ASPI_EXPORT uint32_t GetASPI32SupportInfo(void) {
  return Guard(uint32_t{ASPI_STATUS_NO_ADAPTERS} << 8, [] { return aspi::Bus::Instance().SupportInfo(); });
}

// Returns 1 on success and 0 for a null block, a refused length or failed allocation.
ASPI_EXPORT int32_t GetASPI32Buffer(AspiBuffer* buffer) {
  return Guard(int32_t{0}, [&] { return int32_t{aspi::Bus::Instance().GetBuffer(buffer)}; });
}

ASPI_EXPORT int32_t FreeASPI32Buffer(AspiBuffer* buffer) {
  return Guard(int32_t{0}, [&] { return int32_t{aspi::Bus::Instance().FreeBuffer(buffer)}; });
}

ASPI_EXPORT uint64_t AspiFileVersion(void) {
  return Guard(uint64_t{0}, [] { return aspi::Bus::Instance().FileVersion(); });
}

ASPI_EXPORT void AspiHostReset(void) {
  Guard([] { aspi::Bus::Instance().Reset(); });
}

ASPI_EXPORT void AspiHostSetAdapters(uint32_t count, const AspiHostAdapter* adapters) {
  Guard([&] { aspi::Bus::Instance().SetAdapters(count, adapters); });
}

ASPI_EXPORT int32_t AspiHostPlaceDevice(uint8_t adapter, uint8_t target, uint8_t lun, const char* internalName) {
  return Guard(int32_t{0}, [&] {
    // The null test must come first, because building the std::string argument from a null pointer
    // is undefined behaviour.
    return int32_t{internalName && aspi::Bus::Instance().PlaceDevice({adapter, target, lun}, internalName)};
  });
}

ASPI_EXPORT void AspiHostSetFileVersion(uint64_t version) {
  Guard([&] { aspi::Bus::Instance().SetFileVersion(version); });
}

ASPI_EXPORT void AspiHostSetBufferLimit(uint32_t bytes) {
  Guard([&] { aspi::Bus::Instance().SetBufferLimit(bytes); });
}

ASPI_EXPORT void AspiHostStallCommands(int32_t on) {
  Guard([&] { aspi::Bus::Instance().Stall(on != 0); });
}

// Blocks until the waiting commands have run on the calling thread.
ASPI_EXPORT uint32_t AspiHostCompleteStalled(void) {
  return Guard(uint32_t{0}, [] { return aspi::Bus::Instance().CompleteStalled(); });
}

ASPI_EXPORT uint32_t AspiHostPendingCount(void) {
  return Guard(uint32_t{0}, [] { return aspi::Bus::Instance().PendingCount(); });
}

ASPI_EXPORT uint32_t AspiHostTargetTimeout(uint8_t adapter, uint8_t target, uint8_t lun) {
  return Guard(uint32_t{0}, [&] { return aspi::Bus::Instance().TargetTimeout({adapter, target, lun}); });
}

// Counts accepted rescan requests since the last reset; scans made for other reasons are not
// included.
ASPI_EXPORT uint32_t AspiHostRescanCount(uint8_t adapter) {
  return Guard(uint32_t{0}, [&] { return aspi::Bus::Instance().RescanCount(adapter); });
}
