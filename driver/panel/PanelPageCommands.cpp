// The operator panel page commands: the model's and the common read, the panel-setting send
// between the key-lock commands, the key-lock commands, the paper positioning test and the
// panel-mode hooks of the tag code.
#include <exception>
#include <span>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/PanelBlocks.h"
#include "driver/panel/VedAvaviC.h"

namespace {

// Selects all ten rows of kKeyLockBits: 0xFE0000 covers the seven flags from 0x20000 to 0x800000,
// and 0x7 covers 0x1 and 0x4. Bit 0x2 has no row and selects nothing. A new key row needs its flag
// in here too, or SetPanelSetting will not lock that key.
constexpr uint32_t kEveryKey = 0xFE0007;
constexpr int32_t kPositionLoad = 1;
constexpr int32_t kPositionAbsolute = 2;
constexpr int32_t kPanelStateUp = 1;
constexpr int32_t kPanelStateDown = 4;

// How a panel-setting type changes the page.
enum class SettingRule {
  kSwitch,     // the field becomes 1 for a non-zero value, 0 for zero
  kOneOf,      // a non-zero value sets the field and clears the others of its group
  kByte,       // the field becomes the value
  kCounter,    // PanelCounter becomes the counter argument
};

// One settable field of the panel page. SetPanelSetting finds the row by Type, and Rule decides
// which of its two arguments is used and how.
struct PanelSettingRow {
  uint32_t Type;
  PanelSettingData::Id Field;
  SettingRule Rule;
  std::span<const PanelSettingData::Id> Group;  // the fields a kOneOf row clears
};

// Each group lists the row's own field as well, so the clearing has to come before the chosen
// field is set.
constexpr PanelSettingData::Id kBorderGroup[] = {PanelSettingData::BorderMargin, PanelSettingData::BorderErase,
                                                 PanelSettingData::BorderFraming, PanelSettingData::BorderNone};
constexpr PanelSettingData::Id kNPGroup[] = {PanelSettingData::NPAuto, PanelSettingData::NPPositive,
                                             PanelSettingData::NPNegative};

// Types are compared whole, not as a mask: 0x18 matches neither the 0x8 row nor the 0x10 row, so
// one call changes one setting.
constexpr PanelSettingRow kPanelSettings[] = {
    {.Type = 0x4, .Field = PanelSettingData::AE, .Rule = SettingRule::kSwitch, .Group = {}},
    {.Type = 0x8, .Field = PanelSettingData::BorderMargin, .Rule = SettingRule::kOneOf, .Group = kBorderGroup},
    {.Type = 0x10, .Field = PanelSettingData::BorderErase, .Rule = SettingRule::kOneOf, .Group = kBorderGroup},
    {.Type = 0x20, .Field = PanelSettingData::BorderFraming, .Rule = SettingRule::kOneOf, .Group = kBorderGroup},
    {.Type = 0x40, .Field = PanelSettingData::BorderNone, .Rule = SettingRule::kOneOf, .Group = kBorderGroup},
    {.Type = 0x80, .Field = PanelSettingData::NPAuto, .Rule = SettingRule::kOneOf, .Group = kNPGroup},
    {.Type = 0x100, .Field = PanelSettingData::NPPositive, .Rule = SettingRule::kOneOf, .Group = kNPGroup},
    {.Type = 0x200, .Field = PanelSettingData::NPNegative, .Rule = SettingRule::kOneOf, .Group = kNPGroup},
    {.Type = 0x400, .Field = PanelSettingData::Brightness, .Rule = SettingRule::kByte, .Group = {}},
    {.Type = 0x800, .Field = PanelSettingData::AEIntensity, .Rule = SettingRule::kByte, .Group = {}},
    {.Type = 0x1000000, .Field = PanelSettingData::PanelCounter, .Rule = SettingRule::kCounter, .Group = {}},
};

// Which argument flags select which key of the lock masks.
struct KeyLockRow {
  uint32_t Flag;
  uint32_t Field;  // a KeyLockDataLayout field; both masks share the layout
};
// A flag may stand on several rows: 0x1 takes the start and stop keys together, so neither can be
// locked without the other.
constexpr KeyLockRow kKeyLockBits[] = {
    {.Flag = 0x1, .Field = LockKeyData::StartKey},     {.Flag = 0x1, .Field = LockKeyData::StopKey},
    {.Flag = 0x4, .Field = LockKeyData::AEKey},        {.Flag = 0x20000, .Field = LockKeyData::MinusKey},
    {.Flag = 0x40000, .Field = LockKeyData::PlusKey},  {.Flag = 0x80000, .Field = LockKeyData::BorderKey},
    {.Flag = 0x100000, .Field = LockKeyData::LightenKey}, {.Flag = 0x200000, .Field = LockKeyData::DarkenKey},
    {.Flag = 0x400000, .Field = LockKeyData::NPKey},   {.Flag = 0x800000, .Field = LockKeyData::Rotation},
};

// Adds the chosen keys to a mask and clears none, so the caller starts from a fresh block. It
// serves the lock and the unlock block alike, which keeps both commands on the same keys for the
// same flags.
template <class Data>
void SelectKeys(Data& data, uint32_t flags) {
  for (const KeyLockRow& row : kKeyLockBits) {
    if (flags & row.Flag) data.Set(static_cast<typename Data::Id>(row.Field), 1);
  }
}

// Brings a field of any width to 0 or 1, so that states can be compared and written back as single
// switches.
int32_t Bit(uint32_t value) { return value != 0 ? 1 : 0; }

}  // namespace

// ---- Latches ----

void OxaDriverC::LatchStartKey() { pM->m_Spine.m_StartKeyLatch.store(true); }

// Records a stop press in one of two latches. With ScanAhead on, the stop latch is set at once.
// Otherwise the calling thread decides: the scan thread inside its page loop sets the stop latch,
// any other caller the deferred one, and each leaves its latch alone when the other is already
// set, so the first press noted decides which one counts.
void OxaDriverC::LatchStopKey() {
  ScanSpineC& s = pM->m_Spine;
  std::atomic<bool>& stop = s.m_StopKeyLatch[0];
  std::atomic<bool>& deferred = s.m_StopKeyLatch[1];
  // All three must hold: the thread id alone says nothing once the scan thread has ended, and
  // outside the page loop a press is handled like one from another thread.
  const bool onScanThread = IsScanThreadRunning() && s.m_PageLoopRunning.load() &&
                            std::this_thread::get_id() == GetScanThreadIdValue();
  if (TagLong(*this, "ScanAhead") != 0) {
    stop.store(true);
  } else if (onScanThread) {
    if (!deferred.load()) stop.store(true);
  } else if (!stop.load()) {
    deferred.store(true);
  }
}

// ---- Reads ----

PanelKeyState BrskDriverC::GetReadPanel() {
  WriteTraceLog("GetReadPanel Start");
  if (IsDialogOpen()) TestUnitReady();
  PanelKeyState state{};
  if (!IsDeviceOpen()) return state;
  ReadPanelCDB cdb;
  ModelPanelReadData data;
  cdb.Set(ReadPanelCDB::TransferLength, ModelPanelReadData::kLength);
  ExecRead(&cdb, &data, 0);
  state.StartKey = Bit(data.Get(ModelPanelReadData::StartKey));
  state.StopKey = Bit(data.Get(ModelPanelReadData::StopKey));
  state.MFKey = Bit(data.Get(ModelPanelReadData::MFKey));
  state.CountOnlyKey = Bit(data.Get(ModelPanelReadData::CountOnlyKey));
  state.NewFileKey = Bit(data.Get(ModelPanelReadData::NewFileKey));
  state.StartLED = Bit(data.Get(ModelPanelReadData::StartLED));
  state.PanelCounter = static_cast<int32_t>(data.Get(ModelPanelReadData::PanelCounter));
  // The press is latched as well as returned, so it outlasts this one read even when the caller
  // ignores the state.
  if (state.StartKey) {
    WriteTraceLog("GetReadPanel StartKey Check  StartKey ON");
    LatchStartKey();
  }
  if (state.StopKey) {
    WriteTraceLog("GetReadPanel StopKey Check  StopKey ON");
    LatchStopKey();
  }
  WriteTraceLog("GetReadPanel End");
  return state;
}

// Reads the common panel block, or answers from the timed copy while that is younger than
// kTimeoutMs. PanelCounter is not filled here and keeps its initial value.
PanelKeyState OxaDriverC::GetReadPanel() {
  WriteTraceLog("GetReadPanel Start");
  PanelKeyState state{};
  if (!IsDeviceOpen()) return state;
  PanelStateC& p = pM->m_Panel;
  {
    std::lock_guard lock(p.m_TimedLock);
    // A copy latches nothing: the read that made it has already latched its presses, and doing so
    // again would turn one press into several.
    if (p.m_CommonRead.IsValid()) return p.m_CommonRead.Get();
  }
  ReadPanelCDB cdb;
  CommonPanelReadData data;
  cdb.Set(ReadPanelCDB::TransferLength, CommonPanelReadData::kLength);
  // The lock is not held during the transfer, so other threads can still get at the copy. Two
  // threads that both find it expired will both read the device. A failed read leaves the copy as
  // it was.
  ExecRead(&cdb, &data, 0);
  using D = CommonPanelReadData;
  state.StartKey = Bit(data.Get(D::StartKey));
  state.StopKey = Bit(data.Get(D::StopKey));
  state.AE = Bit(data.Get(D::AE));
  state.NPNegative = Bit(data.Get(D::NPNegative));
  state.NPPositive = Bit(data.Get(D::NPPositive));
  state.NPAuto = Bit(data.Get(D::NPAuto));
  state.BorderNone = Bit(data.Get(D::BorderNone));
  state.BorderFraming = Bit(data.Get(D::BorderFraming));
  state.BorderErase = Bit(data.Get(D::BorderErase));
  state.BorderMargin = Bit(data.Get(D::BorderMargin));
  state.Brightness = static_cast<uint8_t>(data.Get(D::Brightness));
  state.AEIntensity = static_cast<uint8_t>(data.Get(D::AEIntensity));
  state.NumberOfPages = static_cast<uint8_t>(data.Get(D::NumberOfPages));
  state.Rotation = Bit(data.Get(D::Rotation));
  if (state.StartKey) {
    WriteTraceLog("GetReadPanel StartKey Check  StartKey ON");
    LatchStartKey();
  }
  if (state.StopKey) {
    WriteTraceLog("GetReadPanel StopKey Check  StopKey ON");
    LatchStopKey();
  }
  {
    // State, tick and valid flag change together under the lock, so no reader pairs a new state
    // with an old tick.
    std::lock_guard lock(p.m_TimedLock);
    p.m_CommonRead.Set(state);
  }
  WriteTraceLog("GetReadPanel End");
  return state;
}

// ---- The panel-setting send ----

void OxaDriverC::SetPanelSetting(uint32_t type, int32_t value, int32_t counter) {
  if (!IsDeviceOpen()) return;
  // Stands before the try: when locking fails, the error goes straight to the caller and no unlock
  // is sent. Both key commands do nothing while m_KeyLock is off.
  SetLockKey(kEveryKey);
  // Whatever happens between the two, the keys are unlocked again.
  std::exception_ptr failure;
  try {
    // The page goes out whole, so each field that is not being changed must carry what the panel
    // reports now, or the send would reset it. This read can also latch a start or stop press.
    const PanelKeyState current = GetReadPanel();
    SendPanelCDB cdb;
    PanelSettingData data;
    cdb.Set(SendPanelCDB::DataTypeCode, wire::kDataTypePanel);
    cdb.Set(SendPanelCDB::TransferLength, PanelSettingData::kLength);
    using D = PanelSettingData;
    data.Set(D::AE, Bit(current.AE));
    data.Set(D::BorderMargin, Bit(current.BorderMargin));
    data.Set(D::BorderErase, Bit(current.BorderErase));
    data.Set(D::BorderFraming, Bit(current.BorderFraming));
    data.Set(D::BorderNone, Bit(current.BorderNone));
    data.Set(D::NPAuto, Bit(current.NPAuto));
    data.Set(D::NPPositive, Bit(current.NPPositive));
    data.Set(D::NPNegative, Bit(current.NPNegative));
    data.Set(D::Brightness, current.Brightness);
    data.Set(D::AEIntensity, current.AEIntensity);
    data.Set(D::PanelCounter, static_cast<uint32_t>(current.PanelCounter));

    const PanelSettingRow* row = nullptr;
    for (const PanelSettingRow& r : kPanelSettings) {
      if (r.Type == type) row = &r;
    }
    bool send = false;
    if (row && row->Rule == SettingRule::kCounter) {
      send = data.Get(row->Field) != static_cast<uint32_t>(counter);
      if (send) data.Set(row->Field, static_cast<uint32_t>(counter));
    } else if (row) {
      // With a brightness of 128 on the panel, a value of 128 sends nothing, while 200 differs and
      // goes out as 200.
      send = static_cast<uint8_t>(data.Get(row->Field)) != static_cast<uint8_t>(value);
      if (send && row->Rule == SettingRule::kSwitch) {
        data.Set(row->Field, Bit(static_cast<uint32_t>(value)));
      } else if (send && row->Rule == SettingRule::kByte) {
        data.Set(row->Field, static_cast<uint8_t>(value));
      } else if (send && row->Rule == SettingRule::kOneOf && value != 0) {
        // With BorderMargin on, type 0x10 and value 1 find BorderErase at 0, clear all four border
        // fields and then set BorderErase, so exactly one of the group is on.
        for (const PanelSettingData::Id other : row->Group) data.Set(other, 0);
        data.Set(row->Field, 1);
      }
    }
    if (send) {
      WriteTraceLog("before Send");
      try {
        ExecWrite(&cdb, &data, PanelSettingData::kLength);
      } catch (int) {
        WriteTraceLog("Send error");
        throw;
      }
      WriteTraceLog("after Send");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The first error is the one the caller must see, so an error code from the unlock is traced
    // and dropped here. After a successful send, the unlock below reports its own error.
    try {
      SetUnlockKey(kEveryKey);
    } catch (int code) {
      WriteTraceLogF("SetUnlockKey error %d", code);
    }
    std::rethrow_exception(failure);
  }
  SetUnlockKey(kEveryKey);
}

void OxaDriverC::SetLockKey(uint32_t flags) {
  if (!IsDeviceOpen() || !pM->m_Panel.m_KeyLock.load()) return;
  LockKeyCDB cdb;
  LockKeyData data;
  SelectKeys(data, flags);
  WriteTraceLog("before SetLockKey");
  try {
    ExecWrite(&cdb, &data, kKeyMaskBytes);
  } catch (int) {
    WriteTraceLog("error SetLockKey");
    throw;
  }
  WriteTraceLog("after SetLockKey");
}

// Mirrors SetLockKey for the same flags but tries twice, since a lost unlock would leave the
// operator's keys dead.
void OxaDriverC::SetUnlockKey(uint32_t flags) {
  if (!IsDeviceOpen() || !pM->m_Panel.m_KeyLock.load()) return;
  UnlockKeyCDB cdb;
  UnlockKeyData data;
  SelectKeys(data, flags);
  WriteTraceLog("before SetUnlockKey");
  try {
    ExecWrite(&cdb, &data, kKeyMaskBytes);
  } catch (int) {
    // One more try; only its own error reaches the caller.
    WriteTraceLog("SetUnlockKey error");
    ExecWrite(&cdb, &data, kKeyMaskBytes);
  }
  WriteTraceLog("after SetUnlockKey");
}

// ---- Paper and panel-mode hooks ----

bool OxaDriverC::CanPositionPaper() {
  try {
    ObjectPosition(kPositionLoad);
    ObjectPosition(kPositionAbsolute);
  } catch (int code) {
    return code != kErrNoPaper;
  }
  return true;
}

// Gives 0 without panel mode or an open panel window, 2 when bit 4 of the panel state (the value
// of kPanelStateDown) is set, and 1 otherwise.
int32_t OxaDriverC::GetPanelButtonState() {
  VedAvaviC* panel = Panel();
  if (TagLong(*this, "PanelMode") == 0 || !panel || panel->GetWindowHandle(1) == 0) return 0;
  return (panel->GetPanelState(0) & 4) ? 2 : 1;
}

// Takes the numbers GetPanelButtonState gives, under the same conditions: 1 for up, 2 for down.
// Any other kind, 0 included, changes nothing.
void OxaDriverC::SetPanelButtonState(int32_t kind) {
  VedAvaviC* panel = Panel();
  if (TagLong(*this, "PanelMode") == 0 || !panel || panel->GetWindowHandle(1) == 0) return;
  if (kind == 1) SetPanelState(kPanelStateUp, 0);
  if (kind == 2) SetPanelState(kPanelStateDown, 0);
}
