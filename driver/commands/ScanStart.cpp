// OBJECT POSITION, SCAN, STOP BATCH, the TEST UNIT READY of a scanner getting ready, the panel
// snapshot of the scan start, and the shading file and program of the connected scanner; with the
// tag readers the set-up commands share.
#include "driver/commands/ScanStart.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/commands/ScanSetupTags.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/MakerFolder.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/PixProfileC.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageBox.h"

namespace {

// SetLongForWindows: every window.

// One panel read at a time in the process.
std::atomic<bool> g_PanelReadBusy{false};

// Copies at most size - 1 characters and terminates.
void CopyCut(char* target, size_t size, const std::string& text) {
  // With a size of 0, size - 1 below would wrap to a huge count, so this test has to come first.
  if (!target || size == 0) return;
  // Longer text is cut without notice: a 10-character string in an 8-byte buffer leaves 7
  // characters and the terminator.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

}  // namespace

// ---- Common class ----

int32_t OxaDriverC::ObjectPosition(int32_t function) {
  ObjectPositionCDB cdb;
  cdb.Set(ObjectPositionCDB::PositionFunction, static_cast<uint32_t>(function));
  // The return value below is a constant 0, so a failed command reaches the caller only as an
  // exception from here.
  ExecNone(&cdb);
  WriteTraceLog("ObjectPosition");
  return 0;
}

int32_t OxaDriverC::Scan(bool duplex, bool) {
  ScanCDB cdb;
  ScanData windows;
  WriteTraceLog(duplex ? "Scan command Duplex" : "Scan command Simplex");
  // One byte of window data goes out per side, so the same count serves as TransferLength and as
  // the length written.
  const uint32_t count = duplex ? 2 : 1;
  cdb.Set(ScanCDB::TransferLength, count);
  ExecWrite(&cdb, static_cast<const SDKCmdC*>(&windows), count);
  // The batch counts restart only once the command has gone through; if ExecWrite throws, they
  // keep the values of the previous scan.
  pM->m_ScanSetup.m_SheetsReadInBatch = 0;
  pM->m_ScanSetup.m_KeptSheetsInBatch = 0;
  pM->m_ScanSetup.m_SheetDroppedInBatch = false;
  WriteTraceLog("Scan command end");
  return 0;
}

int32_t OxaDriverC::StopBatch() {
  StopBatchCDB cdb;
  ExecNone(&cdb);
  return 0;
}

void OxaDriverC::ScanReadPanel() {
  CommonScanReadPanel();
  SettlePanelChanged(false);
}

// Clears the panel-changed state unless somebody still needs it. It stays set when m_PanelChanged
// was pending or when the caller's own read changed a tag.
void OxaDriverC::SettlePanelChanged(bool readChangedTag) {
  // Only a poll that a dialog asked for consumes the panel's change, so that a scan start's read
  // does not take it from the dialog that shows it.
  if (!IsPanelChanged()) return;
  // The exchange reads and clears the flag in one step, so a change set by another thread cannot
  // slip in between the two.
  const bool applied = pM->m_Panel.m_PanelChanged.exchange(false);
  if (!applied && !readChangedTag) SetPanelChanged(false);
}

const char* OxaDriverC::GetShadingToolCommand(char* program, size_t programSize, char* arguments,
                                              size_t argumentsSize) {
  // Both buffers are emptied, so a caller that looks at them despite the null result finds no
  // leftover text.
  CopyCut(program, programSize, "");
  CopyCut(arguments, argumentsSize, "");
  return nullptr;
}

// ---- Model ----

int32_t BrskDriverC::TestUnitReadyRetry() {
  int32_t result = 0;
  // Each table entry allows one test and the wait after it, so the table sets both the number of
  // tries and the total time. Only kErrNotReady is tried again; success or another error returns
  // at once.
  for (const uint32_t wait : kTestUnitReadyWaitsMs) {
    result = TestUnitReady();
    if (result != kErrNotReady) return result;
    platform::GetClock().SleepMs(wait);
  }
  return result;
}

int32_t BrskDriverC::ObjectPosition(int32_t function) {
  ObjectPositionCDB cdb;
  cdb.Set(ObjectPositionCDB::PositionFunction, static_cast<uint32_t>(function));
  WriteTraceLog("SCSI ObjectPosition Start");
  try {
    ExecNone(&cdb);
  } catch (int code) {
    WriteTraceLogF("ObjectPosition throw %d", code);
    // The code is only logged here; the bare throw passes the same exception on, and the checks
    // below are not reached.
    throw;
  }
  if (function == kPositionLoad || function == kPositionAbsolute) {
    const int32_t windowTag = TagLong(*this, "Window", 1);
    const int32_t front = TagLong(*this, "WindowCountFront", 1);
    const int32_t back = TagLong(*this, "WindowCountBack", 1);
    // A negative Window tag means the back side, and its magnitude is the window number. With
    // Window -2 and two back windows, the last window of that side is reached and the question
    // below is skipped. The position command itself has already been sent by then.
    const int32_t sideCount = windowTag < 0 ? back : front;
    if ((front > 1 || back > 1) && std::abs(windowTag) == sideCount) {
      WriteTraceLog("SCSI_ObjectPosition 2ndWindow Skip");
      return 0;
    }
    // The question is off unless the profile entry is non-zero, and the re-sampling pass never
    // asks. An answer other than Yes ends the call as if no page were there.
    if (pM->m_ReSamplingPass == 0 && PixProfile().GetInt(SDKGetModuleName().c_str(), "ObjectPosition", 0) != 0) {
      const int answer = platform::ui::MessageBoxA(GetWindow(), "Paper is detected. Really?", "ObjectPosition",
                                                   platform::ui::MB_YESNO);
      if (answer != platform::ui::IDYES) IsisThrow(ZIZ_ERR_NOPAGE);
    }
  }
  WriteTraceLog("SCSI ObjectPosition End");
  return 0;
}

int32_t BrskDriverC::Scan(bool duplex, bool front) {
  ScanCDB cdb;
  ScanData windows;
  uint32_t count = 1;
  if (duplex) {
    count = 2;
  } else {
    // The Front field takes 0 for the front and 1 for the back, the reverse of the bool. A duplex
    // scan leaves the window data at its defaults.
    windows.Set(ScanData::Front, front ? 0 : 1);
  }
  cdb.Set(ScanCDB::TransferLength, count);
  ExecWrite(&cdb, static_cast<const SDKCmdC*>(&windows), count);
  pM->m_ScanSetup.m_SheetsReadInBatch = 0;
  pM->m_ScanSetup.m_KeptSheetsInBatch = 0;
  pM->m_ScanSetup.m_SheetDroppedInBatch = false;
  // In duplex, front has no effect on the command but still picks which side's counter restarts.
  if (front) {
    WriteTraceLog("ReSampling Front Counter Clear");
    pM->m_ReSamplingCounters[kSideFront] = 0;
  } else {
    WriteTraceLog("ReSampling Back Counter Clear");
    pM->m_ReSamplingCounters[kSideBack] = 0;
  }
  return 0;
}

void BrskDriverC::ScanReadPanel() {
  WriteTraceLog("ScanReadPanel Start");
  CommonScanReadPanel();
  bool changedTag = false;
  ScanSetupStateC& s = pM->m_ScanSetup;
  // Without a panel to read, the snapshot is zeroed so that keys from an earlier scan do not carry
  // over. If another read is in progress, neither branch runs and the snapshot stays as it was.
  if (!s.m_PanelReadSwitch || StiDevice().IsSimulated()) {
    CCritSecLock lock(s.m_SnapshotSection);
    s.m_PanelSnapshot = PanelKeyState{};
  } else if (!g_PanelReadBusy.exchange(true)) {
    try {
      PanelKeyState state;
      bool read = false;
      {
        // The lock covers the read and the copy, and is released before the tag is written below.
        // A read that returns false leaves the old snapshot and the dialog flag alone.
        CCritSecLock lock(s.m_SnapshotSection);
        read = ReadPanelForScanStart(state);
        if (read) {
          s.m_PanelSnapshot = state;
          s.m_DialogPanelFlag = false;
        }
      }
      if (read && IsDriverStarted()) {
        if (SDKTagBaseC* const tag = FindTagByName("NotSeparateButton")) {
          const int32_t before = tag->GetLong(0);
          SetLongForWindows(tag, 0, state.MFKey != 0 ? 1 : 0, kAllWindows);
          // Compared after the write: a tag going from 0 to 1 makes this true, and
          // SettlePanelChanged then leaves the panel change standing.
          changedTag = tag->GetLong(0) != before;
        }
      }
      // Cleared here and in the handler; a new early return in between must clear it too, or later
      // panel reads in this process would be skipped.
      g_PanelReadBusy.store(false);
    } catch (int) {
      g_PanelReadBusy.store(false);
      WriteTraceLog("ScanReadPanel Error End");
      SettlePanelChanged(changedTag);
      return;
    }
  }
  SettlePanelChanged(changedTag);
  WriteTraceLog("ScanReadPanel End");
}

char* BrskDriverC::GetShadingFilePath(char* buffer, size_t size) {
  if (!buffer) return nullptr;
  std::filesystem::path folder;
  if (GetMakerFolder(folder, static_cast<int32_t>(MakerFolderKind::kMaker)) != 0) {
    // Without the registry's folder the install tree's own still names the scanner's file.
    folder = platform::folders::InstallRoot();
  }
  std::string name = "ShadingSTI.dat";
  // An STI device uses the fixed name; otherwise the target number is part of it, so target 3
  // gives Shading3.dat.
  if (!IsStiDevice()) {
    char text[32];
    std::snprintf(text, sizeof text, "Shading%d.dat", StiDevice().GetAddress().target);
    name = text;
  }
  CopyCut(buffer, size, (folder / SDKGetModuleName() / name).string());
  return buffer;
}

namespace {

// The shading program's integer arguments: adapter, target and the interface language.
struct ShadingArguments {
  int32_t Card;
  int32_t Target;
  int32_t Language;
};

std::filesystem::path ShadingToolPath() {
  return platform::folders::InstallRoot() / SDKGetModuleName() / kShadingToolName;
}

}  // namespace

const char* BrskDriverC::GetShadingToolCommand(char* program, size_t programSize, char* arguments,
                                               size_t argumentsSize) {
  if (!program) return nullptr;
  const ShadingArguments a{.Card = StiDevice().GetAddress().adapter, .Target = StiDevice().GetAddress().target,
                           .Language = Dv1GetLanguage()};
  char text[128];
  // Adapter 1, target 3 and language 9 give "-card 1 -target 3 -lang 9 -ignore_multiple". Three
  // ints of up to 11 characters bring the text to 72 at most, well within the buffer.
  std::snprintf(text, sizeof text, "-card %d -target %d -lang %d -ignore_multiple", a.Card, a.Target, a.Language);
  CopyCut(program, programSize, ShadingToolPath().string());
  CopyCut(arguments, argumentsSize, text);
  return program;
}

bool BrskDriverC::StartShadingTool(platform::process::Process& started) {
  // The path is resolved against the install root before anything is started; a failure ends in
  // false with nothing spawned.
  const auto resolved = platform::process::ResolveUnder(ShadingToolPath(), platform::folders::InstallRoot());
  if (!resolved) {
    WriteTraceLog("Shading tool not found");
    return false;
  }
  const ShadingArguments a{.Card = StiDevice().GetAddress().adapter, .Target = StiDevice().GetAddress().target,
                           .Language = Dv1GetLanguage()};
  // Passes the same switches as GetShadingToolCommand, but as separate arguments, so nothing needs
  // quoting. Keep the two lists alike.
  platform::process::SpawnResult result = platform::process::Process::Spawn(
      *resolved, {"-card", std::to_string(a.Card), "-target", std::to_string(a.Target), "-lang",
                  std::to_string(a.Language), "-ignore_multiple"});
  if (!result) {
    WriteTraceLogF("Shading tool start failed %d", result.Error());
    return false;
  }
  // Assigned only on success; after a false return the caller's object is unchanged.
  started = result.Take();
  return true;
}
