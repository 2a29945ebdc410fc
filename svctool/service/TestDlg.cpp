/*
 * Runs the service test window, whose buttons restart the scanner, send it single commands, and
 * read or write its stored values. OnCommand is the hub: it finds the button in a table of methods
 * or in the table of reconnections, checks the click and the user's level, and then runs the
 * handler. The handlers share the one scanner connection and catch device errors themselves, so a
 * failed command leaves the window open. They run on the dialog's own thread, while RunTest moves
 * its device calls to the waiting dialog's worker. The power LED's blink state is kept outside the
 * class.
 */
#include "svctool/service/TestDlg.h"

#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/time/Clock.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/UpDown.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/common/FileFilters.h"
#include "svctool/common/ReplacementFile.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/TestCommands.h"
#include "svctool/service/ServiceDialogs.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"
#include "svctool/ui/WaitDeviceArrival.h"
#include "svctool/ui/WaitDialog.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// Lives outside the dialog, so the state survives closing it, and a test dialog opened later
// carries on from it. Being atomic, it can be read through PowerLEDBlinking() from another thread.
std::atomic<bool> g_PowerLEDBlink{false};

constexpr platform::DWORD kPush = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
constexpr platform::DWORD kEdit = ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL;
// ES_NUMBER stops other characters from being typed but not from being pasted, so ReadBuffer still
// parses and checks the text.
constexpr platform::DWORD kNumberEdit = kEdit | ui::ES_NUMBER;
// UDS_AUTOBUDDY attaches a spin control to the control created just before it. In TestTemplate
// each spin item must therefore directly follow its edit.
constexpr platform::DWORD kSpin =
    ui::UDS_AUTOBUDDY | ui::UDS_SETBUDDYINT | ui::UDS_ALIGNRIGHT | ui::UDS_ARROWKEYS | ui::UDS_NOTHOUSANDS;
constexpr platform::DWORD kReadOnly = kEdit | ui::ES_READONLY;

constexpr const char* kWaveFilter = "Dat File(*.dat)|*.dat|All Files(*.*)|*.*||";
constexpr size_t kSerialKept = 15;
constexpr size_t kInquiryTextFrom = 8;
// The sense key and additional sense code that KarayomiScan takes as its normal end.
constexpr uint8_t kNoPaperKey = 0x05;
constexpr uint8_t kNoPaperAsc = 0x3A;
constexpr uint16_t kKarayomiResolution = 300;
constexpr uint8_t kKarayomiFilter = 3;
constexpr size_t kImageBlockSize = 0x100000;

// The restarts and reconnections: what goes to the device, then how the tool waits, then the
// connection's flags (3: the device runs its boot loader, not identified again).
struct Reconnection {
  int id;
  bool reselect;
  bool boot;
  unsigned sleepMs;
  const char* box;
  // When set, Reconnect runs the arrival dialog and looks at none of reselect, boot, sleepMs and
  // box. In the other rows a sleepMs of 0 means no pause and a null box means no message.
  bool arrivalWait;
  uint32_t connectFlags;
};

constexpr uint32_t kBootConnect = CScanner::kConnectNoIdentify | CScanner::kConnectBootMode;

// clang-format off
constexpr Reconnection kReconnections[] = {
    {.id = CTestDlg::kReselectWait,     .reselect = true,  .boot = false, .sleepMs = CTestDlg::kReconnectWaitMs, .box = nullptr,    .arrivalWait = false, .connectFlags = 0},
    {.id = CTestDlg::kBootWait,         .reselect = false, .boot = true,  .sleepMs = CTestDlg::kReconnectWaitMs, .box = nullptr,    .arrivalWait = false, .connectFlags = kBootConnect},
    {.id = CTestDlg::kReselectConfirm,  .reselect = true,  .boot = false, .sleepMs = 0,                          .box = "reset",    .arrivalWait = false, .connectFlags = 0},
    {.id = CTestDlg::kBootConfirm,      .reselect = false, .boot = true,  .sleepMs = 0,                          .box = "boot",     .arrivalWait = false, .connectFlags = kBootConnect},
    {.id = CTestDlg::kUnload,           .reselect = false, .boot = false, .sleepMs = 0,                          .box = "Unloaded", .arrivalWait = false, .connectFlags = 0},
    {.id = CTestDlg::kResetAndProbe,    .reselect = false, .boot = false, .sleepMs = 0,                          .box = nullptr,    .arrivalWait = true,  .connectFlags = 0},
};
// clang-format on

const Reconnection* FindReconnection(int id) {
  // A null result means the id is no reconnection button; OnCommand uses this to tell which ids
  // are its own.
  for (const Reconnection& r : kReconnections) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

ui::DialogTemplate TestTemplate() {
  std::vector<ui::DialogItem> items = {
      // Restarts and reconnections.
      Item("BUTTON", "&Test", CTestDlg::kTest, 7, 7, 76, 14, kPush),
      Item("STATIC", "", CTestDlg::kTestCountdown, 90, 9, 30, 10, ui::SS_LEFT),
      Item("BUTTON", "&Reselect 4[sec]", CTestDlg::kReselectWait, 7, 25, 76, 14, kPush),
      Item("BUTTON", "&Boot 4[sec]", CTestDlg::kBootWait, 7, 43, 76, 14, kPush),
      Item("BUTTON", "R&eselect", CTestDlg::kReselectConfirm, 7, 61, 76, 14, kPush),
      Item("BUTTON", "B&oot", CTestDlg::kBootConfirm, 7, 79, 76, 14, kPush),
      Item("BUTTON", "Unload", CTestDlg::kUnload, 7, 97, 76, 14, kPush),
      Item("BUTTON", "Reset and probe", CTestDlg::kResetAndProbe, 7, 115, 76, 14, kPush),
      // Single commands.
      Item("BUTTON", "TestUnitReady", CTestDlg::kTestUnitReady, 7, 141, 76, 14, kPush),
      Item("STATIC", "", CTestDlg::kTestUnitReadyText, 90, 143, 60, 10, ui::SS_LEFT),
      Item("BUTTON", "Inquiry", CTestDlg::kInquiry, 7, 159, 76, 14, kPush),
      Item("STATIC", "", CTestDlg::kInquiryText, 90, 161, 150, 10, ui::SS_LEFT),
      Item("BUTTON", "ReadBuffer", CTestDlg::kReadBuffer, 7, 181, 76, 14, kPush),
      Item("EDIT", "", CTestDlg::kReadBytes, 90, 181, 50, 13, kNumberEdit),
      Item(ui::UPDOWN_CLASSA, "", CTestDlg::kReadBytesSpin, 140, 181, 10, 13, kSpin),
      Item("STATIC", "Bytes", ui::IDC_STATIC, 144, 183, 24, 10, ui::SS_LEFT),
      Item("EDIT", "", CTestDlg::kReadCount, 90, 197, 50, 13, kNumberEdit),
      Item(ui::UPDOWN_CLASSA, "", CTestDlg::kReadCountSpin, 140, 197, 10, 13, kSpin),
      Item("BUTTON", "TempDescirptorID", CTestDlg::kTempDescriptorID, 7, 221, 76, 14, kPush),
      Item("BUTTON", "Regist Data", CTestDlg::kRegistData, 90, 221, 76, 14, kPush),
      Item("BUTTON", "Blink Power LED", CTestDlg::kBlinkPowerLED, 7, 239, 76, 14, kPush),
      Item("BUTTON", "DFD &Wave", CTestDlg::kDFDWave, 90, 239, 76, 14, kPush),
      Item("BUTTON", "Karayomi Scan", CTestDlg::kKarayomiScan, 7, 261, 76, 14, kPush),
      // Serial number.
      Item("STATIC", "Serial Number : ", ui::IDC_STATIC, 180, 9, 60, 10, ui::SS_LEFT),
      Item("EDIT", "", CTestDlg::kSerialEdit, 244, 7, 110, 13, kEdit),
      Item("BUTTON", "Get", CTestDlg::kSerialGet, 244, 24, 50, 14, kPush),
      Item("BUTTON", "Set", CTestDlg::kSerialSet, 304, 24, 50, 14, kPush),
      // The six-byte value: colour at 150, 200, 300 and 600, gray at 300 and 600.
      Item("STATIC", "Deray SP Count :", ui::IDC_STATIC, 180, 48, 62, 10, ui::SS_LEFT),
      Item("BUTTON", "Get", CTestDlg::kDeraySpCountGet, 244, 46, 50, 14, kPush),
      Item("BUTTON", "Set", CTestDlg::kDeraySpCountSet, 304, 46, 50, 14, kPush),
      Item("STATIC", "Color", ui::IDC_STATIC, 244, 66, 50, 10, ui::SS_CENTER),
      Item("STATIC", "Gray", ui::IDC_STATIC, 304, 66, 50, 10, ui::SS_CENTER),
      // Flash checksums.
      Item("BUTTON", "CheckSum!", CTestDlg::kCheckSum, 180, 150, 60, 14, kPush),
      // Close.
      Item("BUTTON", "Close", CTestDlg::kClose, 304, 289, 50, 14, ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON),
  };
  struct Row {
    const char* label;
    int colour;
    int gray;
  };
  // A gray id of 0 means the row has no gray edit, so four colour and two gray edits hold the six
  // bytes. The ids must agree with kDeraySpCountEdits, through which GetDeraySpCount and
  // SetDeraySpCount reach the edits.
  constexpr Row kRows[] = {{"150", 1167, 0}, {"200", 1169, 0}, {"300", 1171, 1170}, {"600", 1173, 1172}};
  int y = 78;
  for (const Row& row : kRows) {
    items.push_back(Item("STATIC", row.label, ui::IDC_STATIC, 180, y + 2, 40, 10, ui::SS_LEFT));
    items.push_back(Item("EDIT", "", row.colour, 244, y, 50, 13, kEdit));
    if (row.gray != 0) items.push_back(Item("EDIT", "", row.gray, 304, y, 50, 13, kEdit));
    y += 16;
  }
  y = 170;
  // Row i ties checksum range i to kCheckSumEdits[i], the same pairing CheckSum uses to show its
  // results. A new range therefore needs an edit id at the same index.
  for (size_t i = 0; i < std::size(kFlashChecksumRanges); ++i) {
    const std::string label(kFlashChecksumRanges[i].label);
    items.push_back(ToolItem("STATIC", label, ui::IDC_STATIC, 180, y + 2, 60, 10, ui::SS_LEFT));
    items.push_back(Item("EDIT", "", CTestDlg::kCheckSumEdits[i], 244, y, 60, 13, kReadOnly));
    y += 16;
  }
  return ModalDialog("Test", 361, 310, std::move(items));
}

// Text past 255 characters is cut. The values go through a C variadic call, so each must have
// exactly the type its format asks for; this is why callers cast to int for %d.
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

// Reads leading spaces, an optional sign and then digits up to the first other character, and
// accepts any text. "300" gives 44, "-1" gives 255, "12ab" gives 12, and an empty text gives 0.
uint8_t LowByteOfDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Only the low byte is kept, so the sum is kept modulo 256 and never overflows.
  uint32_t low = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) low = (low * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFF;
  // The mask matters when low is 0: 256 - 0 does not fit a byte and must come out as 0.
  return static_cast<uint8_t>(negative ? (256 - low) & 0xFF : low);
}

CTestDlg::CTestDlg(CScanner& scanner, int32_t level, ui::HWND owner) : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, TestTemplate());
}

bool CTestDlg::PowerLEDBlinking() { return g_PowerLEDBlink.load(); }

void CTestDlg::Tell(const std::string& text, const char* caption) const {
  ui::MessageBoxA(m_hWnd, text.c_str(), caption, ui::MB_OK);
}

bool CTestDlg::OnInitDialog() {
  // The byte limit of 2097152 does not fit the 16-bit halves of UDM_SETRANGE, so this spin needs
  // the 32-bit message, with the minimum in wParam and the maximum in lParam. The read count fits,
  // and there the maximum goes into the low word.
  ui::SendMessageA(GetDlgItem(kReadBytesSpin), ui::UDM_SETRANGE32, 0, static_cast<platform::LPARAM>(kReadBytesMax));
  ui::SendMessageA(GetDlgItem(kReadCountSpin), ui::UDM_SETRANGE, 0, ui::MAKELPARAM(kReadCountMax, 0));
  // Both calls show their own device errors, so the dialog still opens when the device does not
  // answer.
  GetSerialNumber();
  GetDeraySpCount();
  return true;
}

bool CTestDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  // Ties a button to the method that runs it. A new command needs a row here, its control in
  // TestTemplate and leave from the command table, or MayRunCommand refuses it.
  struct Command {
    int id;
    void (CTestDlg::*run)();
  };
  static constexpr Command kCommands[] = {
      {kTest, &CTestDlg::RunTest},
      {kTestUnitReady, &CTestDlg::TestUnitReady},
      {kInquiry, &CTestDlg::Inquiry},
      {kReadBuffer, &CTestDlg::ReadBuffer},
      {kSerialGet, &CTestDlg::GetSerialNumber},
      {kSerialSet, &CTestDlg::SetSerialNumber},
      {kDeraySpCountGet, &CTestDlg::GetDeraySpCount},
      {kDeraySpCountSet, &CTestDlg::SetDeraySpCount},
      {kCheckSum, &CTestDlg::CheckSum},
      {kDFDWave, &CTestDlg::SaveDFDWave},
      {kBlinkPowerLED, &CTestDlg::BlinkPowerLED},
      {kKarayomiScan, &CTestDlg::KarayomiScan},
  };
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (c.id == id) command = &c;
  }
  const bool known = command != nullptr || FindReconnection(id) != nullptr || id == kClose || id == kTempDescriptorID ||
                     id == kRegistData;
  // Ids that are not this dialog's own go to the base class before the level check, so they cause
  // no refusal in the log.
  if (!known) return CServiceDialog::OnCommand(id, notifyCode, control);
  // The click is tested first, so other notifications from a button end here without a level
  // check. A refused command also counts as handled.
  if (notifyCode != ui::BN_CLICKED || !MayRunCommand(id)) return true;
  if (command != nullptr) {
    (this->*command->run)();
  } else if (id == kClose) {
    EndDialog(ui::IDOK);
  } else if (id == kTempDescriptorID) {
    RunTempDescriptorIDDialog(m_hWnd, m_Scanner);
  } else if (id == kRegistData) {
    RunRegistDataDialog(m_hWnd, m_Scanner);
  } else {
    // What is left here can only be a reconnection id, because known was true and the other cases
    // are used up.
    Reconnect(id);
  }
  return true;
}

// ---- Restarts and reconnections ------------------------------------------------------------------

void CTestDlg::Reconnect(int id) {
  // Dereferenced without a test: OnCommand calls this just for ids that FindReconnection has
  // found.
  const Reconnection& r = *FindReconnection(id);
  try {
    if (r.arrivalWait) {
      CWaitDeviceArrival arrival(m_hWnd, &m_Scanner);
      arrival.DoModal();
    } else {
      // The order matters: the restart command needs the open connection, the connection is closed
      // next, and the pause or the box gives the device time before Connect. The Unload row sends
      // no command; it closes, shows its box and connects again.
      if (r.reselect) m_Scanner.Reselect();
      if (r.boot) m_Scanner.Boot();
      m_Scanner.Close();
      if (r.sleepMs != 0) platform::GetClock().SleepMs(r.sleepMs);
      // The box blocks until the user closes it, so here the user decides when the tool connects
      // again.
      if (r.box != nullptr) Tell(r.box);
    }
    // No device found leaves the tool without a connection; nothing is shown then.
    if (m_Scanner.Connect(r.connectFlags) == 0) WriteToolLog("Test: no device after the restart.\n");
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

// The restart and the tries run on the waiting dialog's worker; their error is shown here, after
// the waiting dialog has ended.
void CTestDlg::RunTest() {
  // Written on the worker and read after RunModal has returned, so the two threads do not touch it
  // at the same time.
  std::optional<CCmdError> failure;
  const ui::HWND dialog = m_hWnd;
  CWaitDialog wait(m_hWnd);
  wait.SetMessage(GetLocString("Wait..."), false);
  wait.RunModal([this, dialog, &failure] {
    try {
      m_Scanner.Reselect();
      m_Scanner.Close();
    } catch (const CCmdError& error) {
      failure = error;
      // A restart that fails ends the test at once, without any try to connect.
      return 0;
    }
    platform::GetClock().SleepMs(kTestSettleMs);
    for (int tryNumber = 1; tryNumber <= kTestTries; ++tryNumber) {
      // Shows the tries still left, down to 0 on the last. The call comes from the worker and
      // waits for the dialog's thread to handle the message, so that thread must keep processing
      // messages while the worker runs.
      ui::SetDlgItemTextA(dialog, kTestCountdown, std::to_string(kTestTries - tryNumber).c_str());
      try {
        if (m_Scanner.Connect(0) != 0) return 0;
      } catch (const CCmdError& error) {
        // Errors are expected while the device is still starting, so those of earlier tries are
        // dropped and the last try's error is kept for the user.
        if (tryNumber == kTestTries) failure = error;
      }
      if (tryNumber < kTestTries) platform::GetClock().SleepMs(kTestRetryMs);
    }
    return 0;
  });
  if (failure) ShowDeviceError(*failure);
}

// ---- Single commands ----------------------------------------------------------------------------

void CTestDlg::TestUnitReady() {
  // Cleared before the command, so that an "OK" from an earlier click does not stand beside a
  // failure.
  SetDlgItemText(kTestUnitReadyText, "");
  try {
    m_Scanner.TestUnitReady();
    SetDlgItemText(kTestUnitReadyText, "OK");
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

void CTestDlg::Inquiry() {
  SetDlgItemText(kInquiryText, "");
  try {
    const std::vector<uint8_t> reply = m_Scanner.Inquiry(CScanner::kInquirySize);
    std::string text;
    // Takes the reply's text from kInquiryTextFrom up to the first zero byte or the end of the
    // reply. A reply that is too short gives an empty text.
    for (size_t i = kInquiryTextFrom; i < reply.size() && reply[i] != 0; ++i) text.push_back(static_cast<char>(reply[i]));
    SetDlgItemText(kInquiryText, text);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

// The reads are timed by the high-resolution counter; the buffer is made once for all of them.
void CTestDlg::ReadBuffer() {
  const std::optional<uint32_t> count = ParseUnsigned(GetDlgItemText(kReadCount));
  const std::optional<uint32_t> size = ParseUnsigned(GetDlgItemText(kReadBytes));
  // Zero is allowed for both numbers: with a count of 0 the loop does not run and the time shown
  // is that of an empty loop.
  if (!count || !size || *count > kReadCountMax || *size > kReadBytesMax) {
    ShowEntryError("Enter the bytes per read (0 to 2097152) and the number of reads (0 to 10000).");
    return;
  }
  platform::Clock& clock = platform::GetClock();
  const uint64_t frequency = clock.HighResFrequency();
  // Without a counter frequency there is nothing to measure with, and the conversion below would
  // divide by zero.
  if (frequency == 0) return;
  std::vector<uint8_t> buffer(*size);
  try {
    const uint64_t start = clock.HighResCounter();
    for (uint32_t i = 0; i < *count; ++i) ReadMemoryInto(m_Scanner, kReadAddress, buffer);
    const uint64_t ticks = clock.HighResCounter() - start;
    // Whole seconds and the remainder are converted separately, so that a large tick count is not
    // multiplied by 1000 and cannot overflow that way. At 10000000 ticks per second, 25000000
    // ticks give 2000 + 500 = 2500 ms.
    const uint64_t ms = ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    const std::string text = ms > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                                 ? std::string("Cannot display")
                                 : Format("%d [msec]", static_cast<int>(ms));
    Tell(text, Format("ReadBuffer %d[Bytes] x %d", static_cast<int>(*size), static_cast<int>(*count)).c_str());
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

void CTestDlg::GetSerialNumber() {
  try {
    SetDlgItemText(kSerialEdit, m_Scanner.GetSerialNumber());
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

// At most 15 characters: the 16th byte stays 0, so the field always ends.
void CTestDlg::SetSerialNumber() {
  try {
    m_Scanner.SetSerialNumber(GetDlgItemText(kSerialEdit).substr(0, kSerialKept));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

void CTestDlg::GetDeraySpCount() {
  try {
    const DeraySpCount value = ReadDeraySpCount(m_Scanner);
    // The bytes are shown as decimal numbers, in the order of kDeraySpCountEdits, which
    // SetDeraySpCount uses too.
    for (size_t i = 0; i < value.size(); ++i) SetDlgItemText(kDeraySpCountEdits[i], std::to_string(value[i]));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

void CTestDlg::SetDeraySpCount() {
  DeraySpCount value{};
  // No entry is refused here: each is reduced to its low byte, and an empty edit is sent as 0.
  for (size_t i = 0; i < value.size(); ++i) value[i] = LowByteOfDecimal(GetDlgItemText(kDeraySpCountEdits[i]));
  try {
    WriteDeraySpCount(m_Scanner, value);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
    return;
  }
  // Read back so that the edits show the device's bytes: a typed 300, which was sent as 44, does
  // not stay on the screen.
  GetDeraySpCount();
}

void CTestDlg::CheckSum() {
  try {
    // The first error ends the loop. Rows already done show their new sums, and the later ones
    // keep the text they had.
    for (size_t i = 0; i < std::size(kFlashChecksumRanges); ++i) {
      const FlashChecksumRange& range = kFlashChecksumRanges[i];
      const uint32_t sum = m_Scanner.GetFlashChecksum(range.start, range.length);
      SetDlgItemText(kCheckSumEdits[i], Format("%08" PRIx32, sum));
    }
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

// The wave goes into a new file that takes the chosen one's place: an older, longer file keeps no
// stale tail, and a link at the name is replaced, not followed.
void CTestDlg::SaveDFDWave() {
  // In boot mode the button does nothing and shows nothing.
  if (m_Scanner.IsBootMode()) return;
  std::array<uint8_t, kDFDWaveSize> wave{};
  try {
    // Read before the user is asked for a name, so a device error comes up first and no file is
    // touched for a wave that could not be read.
    ReadDFDWave(m_Scanner, wave);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
    return;
  }
  ui::FileDialogRequest request;
  request.owner = m_hWnd;
  request.initialDir = platform::folders::TempDir().string();
  request.defaultExt = "dat";
  request.filters = BarredFileFilters(kWaveFilter);
  const ui::FileDialogResult chosen = ui::GetSaveFileNameA(request);
  // A cancelled file dialog drops the wave without a message.
  if (!chosen || chosen.paths.empty()) return;
  const std::string& path = chosen.paths.front();
  CReplacementFile file;
  // The steps stop at the first failure, so a file that was not written in full is not committed.
  if (!file.Begin(path) || !file.Write(wave.data(), wave.size()) || !file.Commit()) {
    WriteToolLog("DFD Wave: %s was not written.\n", path.c_str());
    Tell("Cannot write " + path + ".", CBriskoToolApp::kAppName);
  }
}

// The flag turns whether or not the device took the command.
void CTestDlg::BlinkPowerLED() {
  const bool blink = !g_PowerLEDBlink.load();
  try {
    m_Scanner.BlinkPowerLED(blink);
  } catch (const CCmdError& error) {
    // A refusal goes to the log alone, unlike in the other single commands, which show a box.
    WriteToolLog("Blink Power LED: %s\n", error.GetErrorText().c_str());
  }
  g_PowerLEDBlink.store(blink);
}

// ---- Feed speed -------------------------------------------------------------------------------------

// Pages are read block by block into one buffer and thrown away until the device has no more paper.
void CTestDlg::KarayomiScan() {
  platform::Clock& clock = platform::GetClock();
  uint64_t start = 0;
  int pages = 0;
  try {
    CScanner& s = m_Scanner;
    // These fields belong to the scanner the whole tool shares, and nothing here puts them back.
    // Other code that scans must set its own values and not rely on earlier ones.
    s.batchFlag = 0;
    s.WriteAdjustData(static_cast<const CSetting*>(nullptr));
    s.AdjustLampAnapro();
    s.sideCode = 0;
    s.duplex = 1;
    s.SetResolution(kKarayomiResolution, kKarayomiResolution);
    s.bitsPerSample = 8;
    s.samplesPerPixel = 1;
    s.SetWidth(s.GetMaxWidth());
    s.SetLength(s.GetMaxLength());
    s.filterMode = kKarayomiFilter;
    s.windowVendorFlag = 0;
    s.stopFlag = 1;
    s.batchFlag = 1;
    s.DefineScanMode();
    s.DefineFilterScanMode();
    s.DefineAddScanMode(true);
    s.SetWindow(0, nullptr);
    s.SetWindow(1, nullptr);
    s.Scan(s.duplex != 0, static_cast<uint32_t>(s.sideCode));
    // Taken after Scan has returned, so the setup commands above are not part of the measured
    // time.
    start = clock.HighResCounter();
    std::vector<uint8_t> block;
    block.reserve(kImageBlockSize);
    // The loop has no exit of its own: it ends when a device call throws. The no-paper error is
    // the normal way out, and the handler below turns it into the result.
    for (;;) {
      do {
        // Brings the block back to full size before each read, in case the last one changed it.
        // The capacity was reserved above, so this does not allocate again.
        block.resize(kImageBlockSize);
        s.ReadImage(block);
      } while (!s.IsEndOfPage());
      // Counted once the end of the page has been seen, so a page broken off by an error is left
      // out.
      ++pages;
    }
  } catch (const CCmdError& error) {
    // Any other device error is shown as it is, and no result is given for the pages already read.
    if (!error.IsSense(kNoPaperKey, kNoPaperAsc, 0)) {
      ShowDeviceError(error);
      return;
    }
    const uint64_t frequency = clock.HighResFrequency();
    // The time runs until the device has reported that the paper is out, so it includes the wait
    // after the last page.
    const uint64_t ticks = clock.HighResCounter() - start;
    // Worked out in floating point, so the multiplication by 1000000 cannot overflow an integer.
    const double us = frequency == 0 ? 0.0 : static_cast<double>(ticks) * 1000000.0 / static_cast<double>(frequency);
    // No page: an infinite time per page, 0 pages per minute.
    const double ppm = pages == 0 ? 0.0 : 60.0 / ((us / 1000000.0) / pages);
    Tell(Format("Page Count : %d\r\nTime : %f[msec]\r\n\r\n%f[ppm]", pages, us / 1000.0, ppm));
  } catch (const std::exception& error) {
    // Catches what is not a device error, such as a failed allocation of the block. The details go
    // to the log and the user sees a general message.
    WriteToolLog("Karayomi Scan: %s\n", error.what());
    Tell("Unknown Error");
  }
}

}  // namespace brisko
