/*
 * Runs a page's check on a worker thread and brings its outcome back to the window thread by
 * posted messages. Activation clears the page's old results and starts the worker; RunCheck
 * records the outcome and posts the finished message, whose handler joins the worker and may move
 * on. Status texts travel in a locked queue. Stopping is cooperative: the flag is raised, a
 * settling check woken, the thread joined and the flag lowered for the next run.
 */
#include "svctool/checker/CheckTemplatePage.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>

#include "platform/profile/Profile.h"
#include "platform/time/Clock.h"
#include "platform/ui/Resources.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"
#include "svctool/checker/ResultSet.h"
#include "svctool/common/ModulePath.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr int kMarkWidth = 32;
constexpr int kMarkHeight = 16;

// Pixels lie row by row, (x, y) at y * 32 + x: the bottom row starts at 15 * 32 = 480 and the last
// pixel is 511.
ui::ImageResource Mark(uint32_t fill) {
  ui::ImageResource image;
  image.width = kMarkWidth;
  image.height = kMarkHeight;
  image.pixels.assign(static_cast<size_t>(kMarkWidth * kMarkHeight), fill);
  // A dark frame, so that the mark stands out on the dialog's face.
  for (int x = 0; x < kMarkWidth; ++x) {
    image.pixels[static_cast<size_t>(x)] = 0xFF404040;
    image.pixels[static_cast<size_t>((kMarkHeight - 1) * kMarkWidth + x)] = 0xFF404040;
  }
  for (int y = 0; y < kMarkHeight; ++y) {
    image.pixels[static_cast<size_t>(y * kMarkWidth)] = 0xFF404040;
    image.pixels[static_cast<size_t>(y * kMarkWidth + kMarkWidth - 1)] = 0xFF404040;
  }
  return image;
}

const char* BitmapName(int id) { return ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(id)); }

}  // namespace

void AddCheckMarkBitmaps() {
  // Every page that opens calls this, but the two bitmaps go into the module once.
  static std::once_flag added;
  std::call_once(added, [] {
    ui::AddBitmap(ToolModule(), BitmapName(kPassMarkBitmap), Mark(0xFF20C020));
    ui::AddBitmap(ToolModule(), BitmapName(kPendingMarkBitmap), Mark(0xFFA0A0A0));
  });
}

std::filesystem::path CheckerSettingsFile() { return BesideProgram(GetModuleFilePath(), ".INI"); }

CCheckTemplatePropertyPage::CCheckTemplatePropertyPage(int templateId, CResultSet& results)
    : CToolPropertyPage(templateId), m_Results(results), m_SettingsFile(CheckerSettingsFile()) {}

CCheckTemplatePropertyPage::~CCheckTemplatePropertyPage() {
  // Destroying a std::thread that is still joinable ends the program, so the worker is joined
  // first. The flag stays raised because no check follows.
  RequestStop(1);
  if (m_CheckThread.joinable()) m_CheckThread.join();
}

void CCheckTemplatePropertyPage::RequestStop(uint8_t stop) {
  // The flag changes under the lock that WaitSettleTime waits with; otherwise a stop arriving
  // between its test of the flag and its sleep would go unnoticed until the time ran out.
  std::lock_guard lock(m_StopLock);
  m_StopRequested = stop;
  platform::GetClock().NotifyAll(m_StopWake);
}

void CCheckTemplatePropertyPage::StartCheckThread() {
  // Joinable also covers a worker that has finished but was not joined yet. Assigning a new thread
  // over it would end the program.
  if (m_CheckThread.joinable()) return;
  try {
    m_CheckThread = std::thread([this] { RunCheck(); });
  } catch (const std::system_error& error) {
    WriteToolLog("The check of %s could not start: %s\n", GetCheckName().c_str(), error.what());
    if (CToolPropertySheet* sheet = GetSheet()) sheet->Cancel();
  }
}

void CCheckTemplatePropertyPage::WaitCheckThread() {
  // A raised flag means that a stop is already under way, so a nested call must not join a second
  // time.
  if (m_StopRequested.load() != 0) return;
  RequestStop(1);
  if (m_CheckThread.joinable()) m_CheckThread.join();
  // Lowered only after the join: earlier, the worker could miss the request; never, the next check
  // would start out stopped.
  RequestStop(0);
}

// An exception must not leave the worker's function, since that would end the program; it becomes
// a status text and the result stays -1. A result of 0 records OK only where IsOkOnSuccess() says
// so, else nothing is recorded here; any other result records NG.
int CCheckTemplatePropertyPage::RunCheck() {
  int result = -1;
  try {
    result = DoCheck();
  } catch (const CCmdError& error) {
    ShowStatusText(error.GetErrorText());
  } catch (const std::exception& error) {
    ShowStatusText(error.what());
  }
  // Skip pressed during a check: DoCheck gives up with -1, which turns into -2 and NG. A check
  // that still finished with 0 keeps its success.
  if (m_Skipping.load() != 0 && result == -1) {
    result = -2;
    SetResultNG();
  } else if (result == 0) {
    if (IsOkOnSuccess()) SetResultOK();
  } else {
    SetResultNG();
  }
  // Posted, not sent, because the window thread may be blocked in the join. It comes after the
  // result is recorded, so the handler finds the list up to date.
  PostToPage(kCheckFinishedMessage, result);
  return result;
}

void CCheckTemplatePropertyPage::WaitSettleTime() {
  // A negative time in the file is no time, never a wait without end.
  const int ms = std::max(GetIniInt("WaitTime", kSettleDefaultMs), 0);
  std::unique_lock lock(m_StopLock);
  platform::GetClock().WaitFor(lock, m_StopWake, ms, [this] { return m_StopRequested.load() != 0; });
}

void CCheckTemplatePropertyPage::ClearAllResults() {
  m_Results.RemoveAll();
  PostToPage(kResultsChangedMessage);
}

void CCheckTemplatePropertyPage::ClearOwnResults() {
  // Sub-results are stored under the check's name plus a dot and a key, so removing by prefix is
  // meant to take them along.
  m_Results.RemovePrefixed(GetCheckName());
  PostToPage(kResultsChangedMessage);
}

void CCheckTemplatePropertyPage::SetResultOK() {
  m_Results.Record(GetCheckName(), kResultOK);
  PostToPage(kResultsChangedMessage);
}

void CCheckTemplatePropertyPage::SetResultNG() {
  m_Results.Record(GetCheckName(), kResultNG);
  PostToPage(kResultsChangedMessage);
}

void CCheckTemplatePropertyPage::SetSubResult(const std::string& key, const std::string& value) {
  m_Results.Record(GetCheckName() + "." + key, value);
  PostToPage(kResultsChangedMessage);
}

bool CCheckTemplatePropertyPage::IsResultNG() const { return m_Results.ValueOf(GetCheckName()) == kResultNG; }

bool CCheckTemplatePropertyPage::AllChecksPassed() const { return m_Results.AllPassed(); }

void CCheckTemplatePropertyPage::ShowStatusText(const std::string& text) {
  {
    std::lock_guard lock(m_StatusLock);
    m_StatusQueue.push_back(text);
  }
  // Called outside the lock and on the calling thread, so a sink may itself call TakeStatusTexts
  // without a deadlock.
  if (m_StatusSink) m_StatusSink(text);
  PostToPage(kStatusWaitingMessage);
}

std::vector<std::string> CCheckTemplatePropertyPage::TakeStatusTexts() {
  std::lock_guard lock(m_StatusLock);
  std::vector<std::string> texts;
  // The swap empties the queue in the same locked step, so a text queued meanwhile is kept for the
  // next call and none is handed out twice.
  texts.swap(m_StatusQueue);
  return texts;
}

void CCheckTemplatePropertyPage::GoToNextPage() {
  CToolPropertySheet* sheet = GetSheet();
  if (sheet == nullptr) return;
  const int index = sheet->IndexOf(*this);
  // With five pages the last index is 4, and 4 + 1 < 5 fails, so the last page stays.
  if (index >= 0 && index + 1 < sheet->PageCount()) sheet->SetActivePage(index + 1);
}

int CCheckTemplatePropertyPage::GetIniInt(const char* key, int defaultValue) const {
  return static_cast<int>(platform::GetPrivateProfileIntA(GetIniSection().c_str(), key, defaultValue,
                                                                   m_SettingsFile.c_str()));
}

std::string CCheckTemplatePropertyPage::GetIniString(const char* key, const char* defaultValue) const {
  char text[1024] = {};
  platform::GetPrivateProfileStringA(GetIniSection().c_str(), key, defaultValue, text, sizeof text,
                                              m_SettingsFile.c_str());
  return text;
}

int CCheckTemplatePropertyPage::RunHeadless() {
  ClearOwnResults();
  return RunCheck();
}

void CCheckTemplatePropertyPage::PostToPage(platform::UINT message, platform::LPARAM lParam) {
  // A page without a window (the command line) keeps its texts and results for the caller.
  if (m_hWnd != nullptr) ui::PostMessageA(m_hWnd, message, 0, lParam);
}

bool CCheckTemplatePropertyPage::OnInitDialog() {
  AddCheckMarkBitmaps();
  m_PassMark = ui::LoadBitmapA(ToolModule(), BitmapName(kPassMarkBitmap));
  m_PendingMark = ui::LoadBitmapA(ToolModule(), BitmapName(kPendingMarkBitmap));
  // Comes after the loading, since it hands the two bitmaps to the mark controls. Checks that
  // passed on earlier pages show at once.
  RefreshResults();
  return true;
}

bool CCheckTemplatePropertyPage::OnSetActive() {
  if (CToolPropertySheet* sheet = GetSheet(); sheet != nullptr && GetParentSheet() != nullptr) {
    // Of five pages only index 4 gives 4 + 1 == 5 and gets Finish; the others get no wizard
    // button.
    const bool last = sheet->IndexOf(*this) + 1 == sheet->PageCount();
    ui::PropSheet_SetWizButtons(GetParentSheet(), last ? platform::DWORD{ui::PSWIZB_FINISH} : platform::DWORD{0});
  }
  // Cleared before the worker starts, or the clearing could wipe out what the new check has just
  // recorded.
  ClearOwnResults();
  StartCheckThread();
  return true;
}

bool CCheckTemplatePropertyPage::OnKillActive() {
  WaitCheckThread();
  return true;
}

// Raised before the stop, so that RunCheck sees the skip when DoCheck gives up. With a worker
// held, Skip only stops it; the finished message then moves on if the page advances by itself. On
// other pages a second press, with no worker held any more, goes on.
void CCheckTemplatePropertyPage::OnSkip() {
  m_Skipping = 1;
  if (m_CheckThread.joinable()) {
    WaitCheckThread();
  } else {
    GoToNextPage();
  }
  m_Skipping = 0;
}

bool CCheckTemplatePropertyPage::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (notifyCode != ui::BN_CLICKED) return CToolPropertyPage::OnCommand(id, notifyCode, control);
  switch (id) {
    case kSkip:
      OnSkip();
      return true;
    case kRetryAll:
      ClearAllResults();
      if (CToolPropertySheet* sheet = GetSheet()) sheet->SetActivePage(0);
      return true;
    case kRetry:
      // There is no restart of its own here: Retry relies on the activation of this same page,
      // where OnSetActive clears its results and starts the check.
      if (CToolPropertySheet* sheet = GetSheet()) sheet->SetActivePage(sheet->IndexOf(*this));
      return true;
    default:
      return CToolPropertyPage::OnCommand(id, notifyCode, control);
  }
}

void CCheckTemplatePropertyPage::OnDestroy() {
  // The worker posts to the window, so it is joined before the page lets go of its resources.
  WaitCheckThread();
  for (ui::HBITMAP* mark : {&m_PassMark, &m_PendingMark}) {
    if (*mark != nullptr) ui::DeleteObject(*mark);
    *mark = nullptr;
  }
}

bool CCheckTemplatePropertyPage::OnPageMessage(platform::UINT message, platform::WPARAM, platform::LPARAM,
                                               ui::INT_PTR& result) {
  switch (message) {
    case kCheckFinishedMessage:
      // Joins the finished worker; while it stayed joinable, StartCheckThread would refuse the
      // next check.
      WaitCheckThread();
      if (IsAutoAdvance()) GoToNextPage();
      break;
    case kStatusWaitingMessage:
      ShowWaitingStatus();
      break;
    case kResultsChangedMessage:
      RefreshResults();
      break;
    default:
      return false;
  }
  result = 1;
  return true;
}

void CCheckTemplatePropertyPage::ShowWaitingStatus() {
  // One message is posted per text, but the first one handled takes the whole queue, so later ones
  // may find it empty. The newest text is what stays on the line.
  for (const std::string& text : TakeStatusTexts()) SetDlgItemText(kStatusLine, text);
}

void CCheckTemplatePropertyPage::RefreshResults() {
  std::string box;
  for (const std::string& entry : m_Results.Entries()) box += entry + "\n";
  SetDlgItemText(kResultsBox, box);
  const bool sensorPage = TemplateId() == kSensorPageTemplate;
  for (const CheckMark& mark : kCheckMarks) {
    // A failed check and one not run yet look alike: both get the pending mark. The results box
    // tells them apart.
    const ui::HBITMAP picture = m_Results.ValueOf(mark.name) == kResultOK ? m_PassMark : m_PendingMark;
    // The sensor page uses a second set of ids, so Motor Check is 1309 there and 1304 elsewhere. A
    // page without the control is passed over.
    if (const ui::HWND item = GetDlgItem(sensorPage ? mark.sensorMarkId : mark.markId)) {
      ui::SendMessageA(item, ui::STM_SETIMAGE, ui::IMAGE_BITMAP, reinterpret_cast<platform::LPARAM>(picture));
    }
  }
}

void CCheckProcStatusManager::ShowText(const std::string& text) {
  if (m_Page != nullptr) m_Page->ShowStatusText(text);
}

void CCheckProcStatusManager::ShowLines(std::initializer_list<const char*> lines) {
  // The text grows and is sent whole after each line: lines A and B give "A\r\n", then
  // "A\r\nB\r\n". The command line's sink counts on this growth to print only the new part.
  std::string text;
  for (const char* line : lines) {
    text += GetLocString(line) + "\r\n";
    ShowText(text);
  }
}

}  // namespace brisko
