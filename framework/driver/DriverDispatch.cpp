// The ISIS message dispatch: restricted state, the dispatch table, error results, and the small
// handlers that only call a driver operation.
#include <algorithm>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SDKMessage.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/time/Clock.h"

namespace {

// The only messages an instance in the restricted state accepts.
constexpr uint16_t kAcceptedWhenRestricted[] = {
    ZIZ_DRV_EDRIVER,     ZIZ_DRV_GET_STRING, ZIZ_DRV_MODULE_INSTANCE, ZIZ_DRV_EXTRADRIVER,
    ZIZ_DRV_EXTRASTACK,  ZIZ_DRV_EXTRAPAGE,  ZIZ_DRV_EXTRAZONE,
};

// The list lets a restricted instance still be ended and still ask for the text of the error it
// was given.
bool AcceptedWhenRestricted(uint16_t id) {
  for (uint16_t accepted : kAcceptedWhenRestricted) {
    if (accepted == id) return true;
  }
  return false;
}

}  // namespace

int32_t SDKDriverBaseC::ErrorResult(int32_t code) const noexcept {
  // Zero or a positive code would read as success at the caller, so it becomes the general
  // software error.
  if (code >= 0) code = ZIZ_ERR_SOFTWARE;
  return IsisErrorResult(code, m_ModuleId);
}

// Entry point of the messages. A code thrown by the checks or a handler is turned into an error
// result by ErrorResult(), while a returned value goes back unchanged. The block may be null; the
// state checks are then left out.
int32_t SDKDriverBaseC::HandleMessage(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2) {
  return IsisGuard(
      [&] {
        // Taken before the checks, so a message that is refused or fails counts as well.
        m_LastMessageTick = platform::GetClock().TickCount();
        // Routing uses the low 16 bits, but the full number is kept for forwarding: 0x12345 is
        // looked up as 0x2345 and passed on as 0x12345.
        const SDKMessage m{block, message, static_cast<uint16_t>(message), arg1, arg2};
        if (block) {
          // The clear goes down before the driver's own start is dispatched, and only while the
          // block is still in its new state. Its answer is not used.
          if (m.id == ZIZ_DRV_SDRIVER && block->state == SDK_INSTANCE_STATE_NEW) {
            Dv1PassDown(block, ZIZ_DRV_SCANAHEADCLEAR, 0, 0);
          }
          if (block->state == SDK_INSTANCE_STATE_RESTRICTED && !AcceptedWhenRestricted(m.id)) {
            IsisThrow(ERR_RESTRICTED);
          }
        }
        return Dispatch(m);
      },
      [this](int32_t code) noexcept { return ErrorResult(code); });
}

int32_t SDKDriverBaseC::Dispatch(const SDKMessage& m) {
  // Both ends of the range are included; a row for a single message has the same id twice.
  struct Route {
    uint16_t first;
    uint16_t last;
    int32_t (SDKDriverBaseC::*handler)(const SDKMessage&);
    bool stackTick;  // the message counts as the last stack-level message
  };
  // The first row that holds the id wins, so a row overlapping an earlier one is not reached for
  // the ids they share. A handler with a range, or with several rows, has to tell its messages
  // apart by m.id.
  static constexpr Route kRoutes[] = {
      {ZIZ_DRV_PERMS, ZIZ_DRV_PERMS, &SDKDriverBaseC::OnPermissions, false},
      {ZIZ_DRV_SETNEXT, ZIZ_DRV_SETNEXT, &SDKDriverBaseC::OnSetNext, false},
      {ZIZ_DRV_GETNEXT, ZIZ_DRV_GETNEXT, &SDKDriverBaseC::OnGetNext, false},
      {ZIZ_DRV_SET_DIALOG, ZIZ_DRV_SET_DIALOG, &SDKDriverBaseC::OnSettingsDialog, false},
      {ZIZ_DRV_ABOUT_DIALOG, ZIZ_DRV_ABOUT_DIALOG, &SDKDriverBaseC::OnAboutDialog, false},
      {ZIZ_DRV_CONFIGURE, ZIZ_DRV_CONFIGURE, &SDKDriverBaseC::OnConfigure, false},
      {ZIZ_DRV_SET_MORE, ZIZ_DRV_SET_MORE, &SDKDriverBaseC::OnMoreDialog, false},
      {ZIZ_DRV_AREA_DIALOG, ZIZ_DRV_AREA_DIALOG, &SDKDriverBaseC::OnAreaDialog, false},
      {ZIZ_DRV_EXTENDED_DIALOG, ZIZ_DRV_EXTENDED_DIALOG, &SDKDriverBaseC::OnExtendedDialog, false},
      {ZIZ_DRV_STATUS_CALLBACK, ZIZ_DRV_STATUS_CALLBACK, &SDKDriverBaseC::OnStatusCallback, false},
      {ZIZ_DRV_WIA_DIALOG, ZIZ_DRV_WIA_DIALOG, &SDKDriverBaseC::OnWiaDialog, false},
      {ZIZ_DRV_SET_ERROR, ZIZ_DRV_SET_ERROR, &SDKDriverBaseC::OnSetError, false},
      {ZIZ_DRV_GET_STRING, ZIZ_DRV_GET_STRING, &SDKDriverBaseC::OnGetString, false},
      {ZIZ_DRV_GET_EXTENDED_ERROR_LENGTH, ZIZ_DRV_GET_EXTENDED_ERROR_LENGTH,
       &SDKDriverBaseC::OnExtendedErrorLength, false},
      {ZIZ_DRV_GET_EXTENDED_ERROR, ZIZ_DRV_GET_EXTENDED_ERROR, &SDKDriverBaseC::OnExtendedError, false},
      {ZIZ_TAG_GET_LONG, ZIZ_TAG_GET_ASCII, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_TAG_GET_LENGTH, ZIZ_TAG_GET_TWAIN_CAP, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_TAG_SET_ASCII, ZIZ_TAG_SET_LENGTH, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_TAG_GET_LONG_DEF, ZIZ_TAG_GET_LENGTH_DEF, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_TAG_SET_DEFAULT, ZIZ_TAG_SET_DEFAULT, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_TAG_GET_TYPE, ZIZ_TAG_RESTORE_FILEEX, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_TAG_MSG_866, ZIZ_TAG_MSG_867, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_CHOICE_GET_COUNT, ZIZ_CHOICE_GET_FLAGS, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_CHOICE_MODIFY_LONG, ZIZ_CHOICE_MODIFY_ASCII, &SDKDriverBaseC::OnTagMessage, false},
      {ZIZ_DRV_NDRIVER, ZIZ_DRV_NDRIVER, &SDKDriverBaseC::OnNewDriver, false},
      {ZIZ_DRV_NSTACK, ZIZ_DRV_NZONE, &SDKDriverBaseC::OnStackStart, false},
      {ZIZ_DRV_SDRIVER, ZIZ_DRV_SDRIVER, &SDKDriverBaseC::OnStartDriver, false},
      {ZIZ_DRV_SSTACK, ZIZ_DRV_SSTACK, &SDKDriverBaseC::OnStackLevelStart, true},
      {ZIZ_DRV_SPAGE, ZIZ_DRV_SPAGE, &SDKDriverBaseC::OnStartPage, true},
      {ZIZ_DRV_SZONE, ZIZ_DRV_SZONE, &SDKDriverBaseC::OnStackLevelStart, true},
      {ZIZ_DRV_EDRIVER, ZIZ_DRV_EDRIVER, &SDKDriverBaseC::OnEndDriver, false},
      {ZIZ_DRV_ESTACK, ZIZ_DRV_EZONE, &SDKDriverBaseC::OnStackEnd, true},
      {ZIZ_DRV_NDATA, ZIZ_DRV_NDATA, &SDKDriverBaseC::OnDataStart, true},
      {ZIZ_DRV_DATA, ZIZ_DRV_DATA, &SDKDriverBaseC::OnData, true},
      {ZIZ_DRV_FORWARD, ZIZ_DRV_FORWARD, &SDKDriverBaseC::OnForward, false},
      {ZIZ_DRV_STACK, ZIZ_DRV_STACK, &SDKDriverBaseC::OnStack, true},
      {ZIZ_DRV_SCANAHEADCLEAR, ZIZ_DRV_SCANAHEADCLEAR, &SDKDriverBaseC::OnScanAheadClear, false},
      {ZIZ_DRV_SENDGAMMA, ZIZ_DRV_SENDGAMMA, &SDKDriverBaseC::OnSendGammaMessage, false},
      {ZIZ_DRV_SENDDITHER, ZIZ_DRV_SENDDITHER, &SDKDriverBaseC::OnSendDitherMessage, false},
      {ZIZ_DRV_READGAMMAFILE, ZIZ_DRV_READGAMMAFILE, &SDKDriverBaseC::OnReadGammaMessage, false},
      {ZIZ_DRV_READDITHERFILE, ZIZ_DRV_READDITHERFILE, &SDKDriverBaseC::OnReadDitherMessage, false},
      {ZIZ_DRV_GET_COUNTERS, ZIZ_DRV_SET_COUNTERS, &SDKDriverBaseC::OnCounters, false},
      {ZIZ_DRV_NETWORK_RESPOND, ZIZ_DRV_NETWORK_OPEN, &SDKDriverBaseC::OnNetwork, false},
      {ZIZ_DRV_MESSAGE_1642, ZIZ_DRV_MESSAGE_1642, &SDKDriverBaseC::OnMessage1642, false},
      {ZIZ_DRV_NETWORK_OPENDIALOG, ZIZ_DRV_NETWORK_1647, &SDKDriverBaseC::OnNetwork, false},
      {ZIZ_DRV_SAVE_PRESET, ZIZ_DRV_IMPORT_PRESET, &SDKDriverBaseC::OnPresets, false},
  };
  for (const Route& route : kRoutes) {
    if (m.id < route.first || m.id > route.last) continue;
    // Set before the handler runs, so that a handler that throws has still moved the tick.
    if (route.stackTick) m_LastStackTick = platform::GetClock().TickCount();
    // A negative value returned here reaches the caller without the module id; handlers that want
    // the driver's error result have to throw the code.
    return (this->*route.handler)(m);
  }
  // An id without a row is no error: the message goes on with its full number and both arguments.
  return ForwardMessage(m.message, m.arg1, m.arg2);
}

// ---- Small handlers ----

int32_t SDKDriverBaseC::OnSetError(const SDKMessage& m) {
  // Only the low 16 bits are kept. ErrorResult() puts this id into later errors, and GetString()
  // compares with it to tell the driver's own errors from those of other modules.
  m_ModuleId = static_cast<uint16_t>(m.arg1);
  return 0;
}

int32_t SDKDriverBaseC::OnPermissions(const SDKMessage& m) {
  SetPermissions(reinterpret_cast<const char*>(m.arg1), m.arg2);
  return 0;
}

int32_t SDKDriverBaseC::OnNewDriver(const SDKMessage&) {
  NewDriver();
  return 0;
}

int32_t SDKDriverBaseC::OnStartDriver(const SDKMessage&) {
  // The tags are numbered only after a start that succeeded; if StartDriver() throws, NumberTags()
  // is not reached.
  StartDriver();
  NumberTags();
  return 0;
}

int32_t SDKDriverBaseC::OnEndDriver(const SDKMessage&) {
  EndDriver();
  return 0;
}

int32_t SDKDriverBaseC::OnGetString(const SDKMessage& m) {
  auto* buffer = reinterpret_cast<char*>(m.arg2);
  if (!buffer) IsisThrow(ERR_BAD_ARGUMENT);
  // The message carries no buffer size, so the caller has to provide ISIS_STRING_SIZE characters.
  GetString(static_cast<int32_t>(m.arg1), buffer, ISIS_STRING_SIZE);
  return 0;
}

int32_t SDKDriverBaseC::OnExtendedErrorLength(const SDKMessage&) { return GetExtendedErrorLength(); }

// The caller's buffer has to hold as many characters as GetExtendedErrorLength() answers, since
// that length is the limit given to GetExtendedError().
int32_t SDKDriverBaseC::OnExtendedError(const SDKMessage& m) {
  auto* buffer = reinterpret_cast<char*>(m.arg2);
  if (!buffer) IsisThrow(ERR_BAD_ARGUMENT);
  const auto value = static_cast<int32_t>(m.arg1);
  // The driver's own text is looked up by the bare code, but the whole value is kept for
  // GetString(), which also needs the module id. It splits 0xFFFB0007 into code -5 and module 7.
  const int32_t code = IsisErrorCode(value);
  const int32_t length = GetExtendedErrorLength();
  const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  // A driver without its own text falls back on the code's text.
  int32_t result = IsisGuard([&] { return GetExtendedError(code, buffer, size); });
  // The base class takes this path each time: its GetExtendedError() empties the buffer and
  // answers an error. An empty text counts as none even when the call succeeded, and after the
  // fallback the answer is 0.
  if (result < 0 || buffer[0] == '\0') {
    GetString(value, buffer, std::min(size, ISIS_STRING_SIZE));
    result = 0;
  }
  return result;
}

int32_t SDKDriverBaseC::OnSendGammaMessage(const SDKMessage& m) { return OnSendGamma(static_cast<uint32_t>(m.arg1)); }

int32_t SDKDriverBaseC::OnSendDitherMessage(const SDKMessage& m) {
  return OnSendDither(static_cast<uint32_t>(m.arg1));
}

int32_t SDKDriverBaseC::OnReadGammaMessage(const SDKMessage& m) {
  // A cancelled dialog is answered, not thrown: it leaves as the driver's error result all the same.
  const int32_t result = OnReadGammaFile(static_cast<uint32_t>(m.arg1), reinterpret_cast<platform::ui::HWND>(m.arg2));
  if (result < 0) IsisThrow(result);
  return result;
}

int32_t SDKDriverBaseC::OnReadDitherMessage(const SDKMessage& m) {
  return OnReadDitherFile(static_cast<uint32_t>(m.arg1), reinterpret_cast<platform::ui::HWND>(m.arg2));
}

// Without the mode tag the message is an error; with the mode at 0 it is answered with 0 and no
// counter is read or set.
int32_t SDKDriverBaseC::OnCounters(const SDKMessage& m) {
  SDKTagBaseC* mode = FindTag(ISIS_TAG_COUNTERS_MODE);
  if (!mode) IsisThrow(ERR_BAD_ARGUMENT);
  if (mode->GetValidLong(0, false) == 0) return 0;
  // The row in the table spans the ids from get to set, so whatever is not a get is handled as a
  // set, which uses only the second argument.
  return m.id == ZIZ_DRV_GET_COUNTERS ? GetCounters(m.arg1, m.arg2) : SetCounters(m.arg2);
}

// Two rows of the table lead here, so the id goes along to tell the messages apart. The base class
// answers 0 to all of them.
int32_t SDKDriverBaseC::OnNetwork(const SDKMessage& m) { return NetworkMessage(m.id, m.arg1, m.arg2); }

int32_t SDKDriverBaseC::OnMessage1642(const SDKMessage& m) { return DriverMessage1642(m.arg2); }

// The second argument depends on the message: a number for saving, a pointer to text for deleting
// and importing. A result of zero or more is returned as it is.
int32_t SDKDriverBaseC::OnPresets(const SDKMessage& m) {
  int32_t result;
  switch (m.id) {
    case ZIZ_DRV_SAVE_PRESET:
      result = SavePreset(static_cast<int32_t>(m.arg2));
      break;
    case ZIZ_DRV_DELETE_PRESET:
      result = DeletePresetNamed(reinterpret_cast<const char*>(m.arg2));
      break;
    // The table admits the ids from save to import, so anything that is neither a save nor a
    // delete is taken as an import. A message added inside that range needs its own case.
    default:
      result = ImportPresetFile(reinterpret_cast<const char*>(m.arg2));
      break;
  }
  // The operations answer their codes; they leave as the driver's error results.
  if (result < 0) IsisThrow(result);
  return result;
}
