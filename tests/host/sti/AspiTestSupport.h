#pragma once
// The ASPI stand-in as its callers reach it: loaded by name from the install tree of a test
// sysroot, with its host hooks for shaping the bus. The bus is reset when the object is made and
// when it goes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/sti/Aspi.h"
#include "platform/library/Library.h"
#include "tests/support/TestSysroot.h"

namespace aspitest {

// A fresh sysroot with the staged install tree in it, to be made before an AspiHost.
struct StagedSysroot {
  StagedSysroot() { root.InstallStage(); }
  m470test::TestSysroot root;
};

class AspiHost {
 public:
  AspiHost() {
    auto loaded = platform::library::Library::Load("", "wnaspi32.dll");
    EXPECT_TRUE(loaded) << loaded.Error();
    m_Library = loaded.Take();
    Resolve(send, "SendASPI32Command");
    Resolve(supportInfo, "GetASPI32SupportInfo");
    Resolve(getBuffer, "GetASPI32Buffer");
    Resolve(freeBuffer, "FreeASPI32Buffer");
    Resolve(reset, "AspiHostReset");
    Resolve(setAdapters, "AspiHostSetAdapters");
    Resolve(placeDevice, "AspiHostPlaceDevice");
    Resolve(setFileVersion, "AspiHostSetFileVersion");
    Resolve(setBufferLimit, "AspiHostSetBufferLimit");
    Resolve(stall, "AspiHostStallCommands");
    Resolve(completeStalled, "AspiHostCompleteStalled");
    Resolve(pendingCount, "AspiHostPendingCount");
    Resolve(targetTimeout, "AspiHostTargetTimeout");
    Resolve(rescanCount, "AspiHostRescanCount");
    if (reset) reset();
  }
  ~AspiHost() {
    if (reset) reset();
  }
  AspiHost(const AspiHost&) = delete;
  AspiHost& operator=(const AspiHost&) = delete;

  static AspiHostAdapter Adapter(const char* identifier, uint16_t alignmentMask, uint32_t transferUnits,
                                 uint8_t scsiId = 7) {
    AspiHostAdapter a{};
    a.scsiId = scsiId;
    std::memcpy(a.identifier, identifier, strnlen(identifier, sizeof(a.identifier)));
    a.alignmentMask = alignmentMask;
    a.transferUnits = transferUnits;
    return a;
  }

  SendASPI32CommandFn* send = nullptr;
  GetASPI32SupportInfoFn* supportInfo = nullptr;
  GetASPI32BufferFn* getBuffer = nullptr;
  FreeASPI32BufferFn* freeBuffer = nullptr;
  void (*reset)() = nullptr;
  void (*setAdapters)(uint32_t, const AspiHostAdapter*) = nullptr;
  int32_t (*placeDevice)(uint8_t, uint8_t, uint8_t, const char*) = nullptr;
  void (*setFileVersion)(uint64_t) = nullptr;
  void (*setBufferLimit)(uint32_t) = nullptr;
  void (*stall)(int32_t) = nullptr;
  uint32_t (*completeStalled)() = nullptr;
  uint32_t (*pendingCount)() = nullptr;
  uint32_t (*targetTimeout)(uint8_t, uint8_t, uint8_t) = nullptr;
  uint32_t (*rescanCount)(uint8_t) = nullptr;

 private:
  template <class F>
  void Resolve(F*& to, const char* name) {
    to = m_Library.Resolve<F>(name);
    EXPECT_NE(to, nullptr) << name;
  }

  platform::library::Library m_Library;
};

}  // namespace aspitest
