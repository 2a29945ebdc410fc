// The scan panel's pre-scan: the panel library shows the sheet in its view and calls back with four
// events; the sheet is read once into the page buffers, and its view image is made again from the
// buffer while the user moves brightness and contrast (a black-and-white page, whose bytes keep
// their levels, is re-scanned from the sheet the device keeps instead). Where the device keeps the
// sheet, its page pass (the hole images) comes before the window's read. Started, the scan takes
// the sheet from the buffer at the levels the user chose; cancelled, the sheet is discharged.
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/filter/MultiScanList.h"
#include "driver/panel/OperatorPanel.h"
#include "driver/panel/PageImageBuffer.h"
#include "driver/panel/PanelSettingsFiles.h"
#include "driver/panel/PrescanRefusal.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/scan/ScanSpineState.h"
#include "framework/SDKErrors.h"
#include "framework/driver/WorkingThreadScope.h"

namespace {

constexpr int32_t kErrUnknownEvent = -4403;
constexpr int32_t kErrBadValue = -4501;
constexpr int32_t kErrNoMemory = -4500;
constexpr int32_t kErrEmptyImage = -4463;
constexpr int32_t kErrNoViewImage = -4433;
constexpr int32_t kErrCancelled = -4526;
constexpr int32_t kErrSettingsBack = -4704;
constexpr int32_t kWholePageMode = 5;
constexpr intptr_t kViewFinishScan = 2;
constexpr int32_t kPanelStateWaiting = 4;
constexpr int32_t kNoCompression = 1;
constexpr int32_t kProcessedLines = 0;
constexpr int32_t kWhiteIsZero = 0;
constexpr int32_t kCompressionJpeg = 6;
// A page held on the flatbed, which panel feeding re-samples into the pre-scan's page.
constexpr int32_t kScanTypeHeldPage = 2;
constexpr int32_t kManualFeedPanel = 2;

// The driver whose pre-scan runs: the panel's events are answered for it alone.
std::atomic<OxaDriverC*> g_PrescanDriver{nullptr};

const char* EventName(int32_t event) {
  switch (event) {
    case kPanelPrescanReadImage: return "OXA_PRESCAN_READIMAGE";
    case kPanelPrescanFilterImage: return "OXA_PRESCAN_FILTERIMAGE";
    case kPanelPrescanTimer: return "OXA_PRESCAN_TIMER";
    case kPanelPrescanViewFinish: return "OXA_PRESCAN_VIEWFINISH";
    default: return nullptr;
  }
}

// Traces an event's start and, on every way out, its end.
class EventTraceC {
 public:
  explicit EventTraceC(const char* name) : m_Name(name) {
    WriteTraceLogF("DriverPrescanProc(%s) Start", m_Name);
  }
  ~EventTraceC() { WriteTraceLogF("DriverPrescanProc(%s) End", m_Name); }
  EventTraceC(const EventTraceC&) = delete;
  EventTraceC& operator=(const EventTraceC&) = delete;

 private:
  const char* m_Name;
};

// The pre-scan's settings file goes on every way out of the pre-scan: it holds the user's settings
// only while the pre-scan runs. Removing never follows a link.
class SettingsFileC {
 public:
  explicit SettingsFileC(std::string path) : m_Path(std::move(path)) { Remove(); }
  ~SettingsFileC() { Remove(); }
  SettingsFileC(const SettingsFileC&) = delete;
  SettingsFileC& operator=(const SettingsFileC&) = delete;
  bool IsOurs() const { return IsOwnSettingsFile(m_Path); }
  void Remove() const { RemoveSettingsFile(m_Path); }
  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};

// The pre-scan's run: the driver the events belong to, the running flag and the event thread,
// given back on every way out.
class PrescanRunC {
 public:
  explicit PrescanRunC(OxaDriverC& driver, PrescanStateC& state) : m_State(state) {
    OxaDriverC* expected = nullptr;
    m_Owner = g_PrescanDriver.compare_exchange_strong(expected, &driver);
    if (!m_Owner) return;
    m_State.m_NoticesDone = false;
    m_State.m_Running.store(true);
  }
  ~PrescanRunC() {
    if (!m_Owner) return;
    m_State.m_PageList.reset();
    m_State.m_Running.store(false);
    m_State.m_ThreadId.store(std::thread::id{});
    g_PrescanDriver.store(nullptr);
  }
  PrescanRunC(const PrescanRunC&) = delete;
  PrescanRunC& operator=(const PrescanRunC&) = delete;
  // Another driver's pre-scan runs in this process.
  bool Refused() const { return !m_Owner; }

 private:
  PrescanStateC& m_State;
  bool m_Owner = false;
};

PageImageBufferC* HeldBuffer(DriverMembersC& m) {
  for (PageImageBufferC* buffer : {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()}) {
    if (buffer && buffer->HoldsData()) return buffer;
  }
  return nullptr;
}

// The levels the view and the scan ask for now.
PrescanViewKeyC CurrentViewKey(const OxaDriverC& driver, const DriverMembersC& m) {
  PrescanViewKeyC key;
  key.Brightness = TagLong(driver, "BrightnessManual");
  key.Contrast = TagLong(driver, "ContrastManual");
  if (m.m_AEAdjustmentOn) key.AEAdjustment = TagLong(driver, "AEAdjustment");
  return key;
}

// The levels the device read the buffered page with.
PrescanViewKeyC ReadViewKey(const TIP& page, const PrescanViewKeyC& current) {
  PrescanViewKeyC key = current;
  key.Brightness = page.Brightness > 0 ? page.Brightness : current.Brightness;
  key.Contrast = page.Contrast > 0 ? page.Contrast : current.Contrast;
  return key;
}

ToneMapC ToneFor(const TIP& page, const PrescanViewKeyC& wanted) {
  const PrescanViewKeyC read = ReadViewKey(page, wanted);
  return ToneMapC(wanted.Brightness - read.Brightness, wanted.Contrast - read.Contrast,
                  page.PhotometricInterpretation == kWhiteIsZero);
}

// A black-and-white or JPEG page keeps the levels it was read with: the tone map cannot move them.
bool KeepsItsLevels(const OxaDriverC& driver) {
  return TagLong(driver, "BitsPerSample", 8) == 1 || TagLong(driver, "Compression") == kCompressionJpeg;
}

// What the pre-scan cannot make on this device, for the window selected: a folded sheet's two
// halves are merged by a folded-sheet unit the M-470 does not have. Empty when the pre-scan can run.
std::string PrescanRefusalOfWindow(const OxaDriverC& driver) {
  if (TagOn(driver, "TagSpreadSize")) return "a folded sheet";
  return {};
}

std::string PrescanRefusalOfDriver(OxaDriverC& driver) {
  // A page held on a flatbed and fed from the panel: the M-470 has neither.
  if (TagLong(driver, "ScanType") == kScanTypeHeldPage && TagLong(driver, "ManualFeedEx") == kManualFeedPanel) {
    return "a held page re-sampled with panel feeding";
  }
  WindowGuardC guard(driver, 1);
  if (std::string why = PrescanRefusalOfWindow(driver); !why.empty()) return why;
  if (!IsDuplexScan(driver)) return {};
  guard.Select(-1);
  return PrescanRefusalOfWindow(driver);
}

}  // namespace

bool PrescanRemakesFromKeptSheet(OxaDriverC& driver) {
  if (!TagOn(driver, "TagPreScan")) return false;
  VedAvaviC* const panel = driver.Panel();
  if (!panel || panel->GetWindowHandle(1) == 0) return false;
  WindowGuardC guard(driver, 1);
  if (KeepsItsLevels(driver)) return true;
  if (!IsDuplexScan(driver)) return false;
  guard.Select(-1);
  return KeepsItsLevels(driver);
}

void RefuseUnshownPrescan(OxaDriverC& driver) {
  if (const std::string why = PrescanRefusalOfDriver(driver); !why.empty()) {
    WriteTraceLogF("PanelPrescan: the device cannot make a pre-scan of %s; refused", why.c_str());
    TraceAndThrow("PanelPrescan.cpp", __LINE__, kErrBadValue);
  }
}

// ---- The page buffer's view ----

const CImageInfo* PageImageBufferC::FindViewImage(const PrescanViewKeyC& key) {
  if (m_View[0] && m_ViewKey[0] == key) return m_View[0].get();
  if (!m_View[1] || !(m_ViewKey[1] == key)) return nullptr;
  std::swap(m_View[0], m_View[1]);
  std::swap(m_ViewKey[0], m_ViewKey[1]);
  return m_View[0].get();
}

void PageImageBufferC::KeepViewImage(std::unique_ptr<CImageInfo> image, const PrescanViewKeyC& key) {
  m_View[1] = std::move(m_View[0]);
  m_ViewKey[1] = m_ViewKey[0];
  m_View[0] = std::move(image);
  m_ViewKey[0] = key;
}

void PageImageBufferC::ClearPageKeepingViews() {
  std::unique_ptr<CImageInfo> views[2] = {std::move(m_View[0]), std::move(m_View[1])};
  const PrescanViewKeyC keys[2] = {m_ViewKey[0], m_ViewKey[1]};
  const bool busy = m_Busy;
  Clear();
  for (int k : {0, 1}) {
    m_View[k] = std::move(views[k]);
    m_ViewKey[k] = keys[k];
  }
  m_Busy = busy;
}

void PageImageBufferC::DropViewImage() {
  for (int k : {0, 1}) {
    m_View[k].reset();
    m_ViewKey[k] = PrescanViewKeyC{};
  }
}

// ---- Filter scope and tone map ----

FilterProcessScopeC::FilterProcessScopeC(OxaDriverC& driver, CTIP* tip) : m_Driver(driver) {
  m_Driver.BeginFilterProcess(tip);
}

FilterProcessScopeC::~FilterProcessScopeC() { m_Driver.EndFilterProcess(); }

ToneMapC::ToneMapC(int32_t brightnessStep, int32_t contrastStep, bool whiteIsZero) {
  m_Identity = brightnessStep == 0 && contrastStep == 0;
  // Contrast has seven levels (1..7): each step steepens the slope by a quarter.
  const double slope = std::clamp(std::pow(1.25, contrastStep), 0.0, 4.0);
  for (int level = 0; level < 256; ++level) {
    // A page whose white is 0 gets lighter towards 0.
    const int source = whiteIsZero ? 255 - level : level;
    const long mapped = std::lround((source - 128) * slope + 128 + brightnessStep);
    const auto value = static_cast<uint8_t>(std::clamp<long>(mapped, 0, 255));
    m_Table[static_cast<size_t>(level)] = whiteIsZero ? static_cast<uint8_t>(255 - value) : value;
  }
}

void ToneMapC::Apply(uint8_t* samples, size_t count) const {
  if (m_Identity) return;
  for (size_t i = 0; i < count; ++i) samples[i] = m_Table[samples[i]];
}

void ToneMapC::Apply(CImageInfo& image) const {
  if (m_Identity || image.Bps() != 8 || !image.GetPtr()) return;
  // Every plane of a line, with its padding: a line at a time.
  const auto pitch = static_cast<size_t>(image.LinePitch());
  for (int32_t y = 0; y < image.Height(); ++y) Apply(image.GetPtr() + int64_t{image.LinePitch()} * y, pitch);
}

bool ToneMapC::Apply(CLargeBuffer& buffer) const {
  if (m_Identity) return true;
  constexpr uint32_t kBlock = 256 * 1024;
  const uint32_t size = buffer.GetSize();
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[std::min(size, kBlock) + 1]);
  if (!block) return false;
  try {
    for (uint32_t at = 0; at < size; at += kBlock) {
      const uint32_t n = std::min(kBlock, size - at);
      buffer.SetPointer(static_cast<int32_t>(at), nullptr, 0);
      buffer.Read(block.get(), n);
      Apply(block.get(), n);
      buffer.SetPointer(static_cast<int32_t>(at), nullptr, 0);
      if (!buffer.Write(block.get(), n)) return false;
    }
    buffer.SetPointer(0, nullptr, 0);
  } catch (int32_t) {
    buffer.SetPointer(0, nullptr, 0);
    return false;
  }
  return true;
}

bool CanToneBufferedPage(const TIP& page) {
  return page.BitsPerSample == 8 && (page.Compression == kNoCompression || page.Compression == kProcessedLines);
}

// ---- The pre-scan ----

int32_t OxaDriverC::PanelPrescan() {
  DriverMembersC& m = *pM;
  SettingsFileC settings(m.m_PrescanSettingsPath);
  int32_t result = 0;
  if (VedAvaviC* const panel = Panel()) {
    // Refused before the sheet is read: a view that ignores a setting would show another page
    // than the scan delivers.
    RefuseUnshownPrescan(*this);
    PrescanRunC run(*this, m.m_Prescan);
    if (run.Refused()) TraceAndThrow("PanelPrescan.cpp", __LINE__, kErrBadValue);
    WriteTraceLog("m_pVedAvavi->Prescan start");
    result = panel->Prescan(&OxaDriverC::DriverPrescanProc, true);
    WriteTraceLog("m_pVedAvavi->Prescan finish");
  }
  m.m_Prescan.m_ReadActive = false;
  PageImageBufferC* const buffers[] = {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()};
  // The values the user last saw the sheet with, set on the panel's thread.
  const bool viewMade = std::exchange(m.m_Prescan.m_ViewMade, false);
  const PrescanViewKeyC chosen = m.m_Prescan.m_ViewKey;
  for (PageImageBufferC* buffer : buffers) {
    if (!buffer) continue;
    buffer->Buffer().SetPointer(0, nullptr, 0);
    buffer->DropViewImage();
    buffer->SetBusy(false);
  }

  if (result == kErrSettingsBack) {
    // The settings the view was last made with come back.
    if (settings.IsOurs()) TagRestoreFile(nullptr, settings.Path().c_str());
    return 1;
  }
  if (result == 0) {
    // The scan takes the sheet as the view showed it last.
    for (PageImageBufferC* buffer : buffers) {
      if (!viewMade || !buffer || !buffer->HoldsData() || !CanToneBufferedPage(buffer->PageParameters())) continue;
      const ToneMapC tone = ToneFor(buffer->PageParameters(), chosen);
      if (!tone.Apply(buffer->Buffer())) {
        WriteTraceLogF("PanelPrescan.cpp(%d) : lpScanDataPointer->Write throw %d (LastError = %d)", __LINE__,
                       ERR_WRITE_FAILED, errno);
        ResetPageRecords();
        DataErase(false, true, true);
        TraceAndThrow("PanelPrescan.cpp", __LINE__, ERR_WRITE_FAILED);
      }
      // The page now holds the chosen levels: a later view starts from them.
      buffer->PageParameters().Brightness = chosen.Brightness;
      buffer->PageParameters().Contrast = chosen.Contrast;
    }
    return 1;
  }
  ResetPageRecords();
  m.m_ScannerSeparation.SetNone();
  if (result == kErrCancelled) {
    // The sheet goes out; a discharge that fails does not hide the user's cancel.
    try {
      ObjectPosition(0);
    } catch (int32_t code) {
      WriteTraceLogF("PanelPrescan: ObjectPosition throw %d", code);
    }
    const bool front = buffers[0] && buffers[0]->HoldsData();
    const bool back = buffers[1] && buffers[1]->HoldsData();
    DataErase(false, front, back);
    m.m_Prescan.m_Request = 0;
    WriteTraceLogF("PanelPrescan.cpp(%d) : throw %d", 257, kErrPrescanCancelled);
    IsisThrow(kErrPrescanCancelled);
  }
  // A sheet already read stays in the buffers: the page start that follows delivers it.
  WriteTraceLogF("PanelPrescan.cpp(%d) : throw %d", 268, result);
  IsisThrow(result);
}

int32_t OxaDriverC::DriverPrescanProc(void* context, int32_t event, intptr_t word, int32_t* result, intptr_t) {
  auto* const driver = static_cast<OxaDriverC*>(context);
  if (!driver || g_PrescanDriver.load() != driver) return kErrBadValue;
  const char* const name = EventName(event);
  if (!name) return kErrUnknownEvent;
  VedAvaviC* const panel = driver->Panel();
  if (!panel) return kErrBadValue;
  std::lock_guard lock(panel->PanelLock());
  DriverMembersC& m = *driver->pM;
  EventTraceC trace(name);
  // Nothing may unwind through the panel library.
  try {
    switch (event) {
      case kPanelPrescanReadImage:
        m.m_Prescan.m_ThreadId.store(std::this_thread::get_id());
        return 0;
      case kPanelPrescanFilterImage: {
        m.m_Prescan.m_ThreadId.store(std::this_thread::get_id());
        {
          // The notices read the sheet's settings as the scan thread would.
          const WorkingThreadScopeC scanThread(driver);
          driver->PrescanSheetNotices();
        }
        if (TagOn(*driver, "TagDeleteHole") || TagOn(*driver, "TagSpreadSize")) {
          // The pass reads the page's settings as the scan thread would.
          const WorkingThreadScopeC scanThread(driver);
          driver->PrescanPagePass();
        }
        if (const int32_t read = driver->PrescanReadImage(); read != 0) return read;
        if (PageImageBufferC* const front = m.m_pPageFrontImageBuffer.get()) front->SetBusy(true);
        if (result) *result = 0;
        return driver->PrescanMakeImage(reinterpret_cast<IMAGEINFO*>(word), m.m_Prescan.m_PageList.get());
      }
      case kPanelPrescanTimer: {
        uint32_t keys = 0;
        const int32_t answer = driver->CheckPrescanCancel(&keys);
        if (result) *result = static_cast<int32_t>(keys);
        return answer;
      }
      default:
        if ((word & kViewFinishScan) != 0) {
          driver->SetPanelState(kPanelStateWaiting, 1);
          // The rest of the sheet (its back, its other windows) is scanned at the values the view
          // was left with: they go to the scan thread from here, the thread the panel set them on.
          driver->PutSettingToNextPage();
        }
        return 0;
    }
  } catch (int32_t code) {
    return code;
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    return kErrControlSoftware;
  }
}

void OxaDriverC::PrescanPagePass() {
  DriverMembersC& m = *pM;
  if (m.m_Prescan.m_PageList || HeldBuffer(m)) return;
  for (const PageImageBufferC* buffer : {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()}) {
    if (buffer && buffer->IsBusy()) return;
  }
  if (IsScanCancelRequested() || IsDriverTerminated()) IsisThrow(kErrCancelled);
  // The pass re-scans the sheet the device keeps: it must have been scanned first.
  if (!IsScanStateSet(kScanStatePageProcessing)) ScanAheadControl();
  if (!CanReScanKeptSheet()) return;
  std::unique_ptr<CMultiScanList> list;
  PrescanMultiScan(list);
  m.m_Prescan.m_PageList.reset(list.release());
}

void OxaDriverC::PrescanSheetNotices() {
  constexpr int32_t kNoticeSize = 200;
  constexpr int32_t kNoticeDirection = 7;
  DriverMembersC& m = *pM;
  if (m.m_Prescan.m_NoticesDone || m.m_Prescan.m_PageList || HeldBuffer(m)) return;
  for (const PageImageBufferC* buffer : {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()}) {
    if (buffer && buffer->IsBusy()) return;
  }
  m.m_Prescan.m_NoticesDone = true;
  const bool front = m.m_Spine.m_bFrontSide;
  const bool sizeWanted = TagOn(*this, "TagAutoSize") && !m.m_PageState[front ? 0 : 1].Size.IsValid();
  const bool directionWanted = TagOn(*this, "RecognizeDirection") && !m.m_Direction.Valid;
  if (!sizeWanted && !directionWanted) return;
  if (IsScanCancelRequested() || IsDriverTerminated()) IsisThrow(kErrCancelled);
  // Both re-scan the sheet the device keeps: it must have been scanned first.
  if (!IsScanStateSet(kScanStatePageProcessing)) ScanAheadControl();
  if (!CanReScanKeptSheet()) return;
  if (ReScanNotice(nullptr, kNoticeSize, 1)) {
    RestoreScanArea(CurrentAreaWindow(), TagDpi(*this, "XResolution"), TagDpi(*this, "YResolution"));
    DataErase(false, front, !front);
  }
  ReScanNotice(nullptr, kNoticeDirection, 0);
}

int32_t OxaDriverC::PrescanReadImage() {
  DriverMembersC& m = *pM;
  for (const PageImageBufferC* buffer : {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()}) {
    if (buffer && buffer->IsBusy()) return 0;
  }
  if (IsScanCancelRequested() || IsDriverTerminated()) return kErrCancelled;
  m.m_Prescan.m_Resolution = TagDpi(*this, "XResolution");
  m.m_Prescan.m_ReadActive = true;
  try {
    // The page start has scanned the sheet already; a second SCAN would start the device anew.
    if (!IsScanStateSet(kScanStatePageProcessing)) ScanAheadControl();
    // A sheet the device keeps gives the window's image only on a re-scan of it.
    ReScanWindowImage();
    // The page's parameters as the sheet is read: the view is filtered as the scan filters it
    // (hole removal with the page pass's images once the device keeps the sheet).
    const bool front = m.m_Spine.m_bFrontSide;
    PageImageBufferC* const target = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
    if (target && !target->HoldsData()) {
      SetPageOffsets(!front, front);
      FillPageParams(target->PageParameters(), false, 0, true, 0, 0);
    }
    ReadPageToBuffers(kWholePageMode);
  } catch (int32_t code) {
    if (code != ZIZ_ERR_ENDZONE) return code;
  }
  m.m_Prescan.m_ReadKey = CurrentViewKey(*this, m);
  return 0;
}

void OxaDriverC::PrescanReadKeptSheet() {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  WriteTraceLog("PrescanReadKeptSheet");
  for (PageImageBufferC* buffer : {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()}) {
    if (buffer) buffer->ClearPageKeepingViews();
  }
  s.m_Replay[0].Clear();
  s.m_Replay[1].Clear();
  const bool front = s.m_bFrontSide;
  PageImageBufferC* const target = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!target) TraceAndThrow("PanelPrescan.cpp", __LINE__, kErrBadValue);
  SetPageOffsets(!front, front);
  FillPageParams(target->PageParameters(), false, 0, true, 0, 0);
  // The window's image once more, from the sheet the device keeps, at the values set now.
  s.m_WindowReScanned = false;
  ReScanWindowImage();
  try {
    ReadPageToBuffers(kWholePageMode);
  } catch (int32_t code) {
    if (code != ZIZ_ERR_ENDZONE) throw;
  }
  m.m_Prescan.m_ReadKey = CurrentViewKey(*this, m);
}

int32_t OxaDriverC::PrescanMakeImage(IMAGEINFO* record, CMultiScanList* pageList) {
  DriverMembersC& m = *pM;
  // The settings the view is made with, for the panel's "settings back"; only while the pre-scan
  // runs, whose end takes the file away. The file is written anew beside its place and renamed
  // over it: whatever lay there, a link too, is replaced, never written through.
  if (m.m_Prescan.m_Running.load() && !m.m_PrescanSettingsPath.empty()) {
    TagSaveFile(nullptr, m.m_PrescanSettingsPath.c_str());
  }
  if (!record || record->dwSize < sizeof(IMAGEINFO)) return kErrBadValue;
  PageImageBufferC* buffer = HeldBuffer(m);
  if (!buffer) return kErrBadValue;
  const PrescanViewKeyC key = CurrentViewKey(*this, m);
  // A page that keeps its levels is read again from the kept sheet at the values asked, also for
  // a view made before: the scan takes the buffered page as the view shows it.
  if (!CanToneBufferedPage(buffer->PageParameters()) && !(m.m_Prescan.m_ReadKey == key)) {
    if (!CanReScanKeptSheet()) {
      WriteTraceLog("PrescanMakeImage: the sheet is not kept; its page cannot be made at other values");
      return kErrBadValue;
    }
    PrescanReadKeptSheet();
    buffer = HeldBuffer(m);
    if (!buffer) return kErrBadValue;
  }
  if (const CImageInfo* view = buffer->FindViewImage(key)) {
    *record = view->GetImageInfo();
    record->dwSize = sizeof(IMAGEINFO);
    m.m_Prescan.m_ViewKey = key;
    m.m_Prescan.m_ViewMade = true;
    return 0;
  }
  const TIP& page = buffer->PageParameters();
  if (page.ImageWidth <= 0 || page.ImageLength <= 0) return kErrEmptyImage;
  CTIP tip;
  static_cast<TIP&>(tip) = page;
  // The blocks stay the member block's.
  struct Lent {
    TIP& tip;
    ~Lent() { OxaDriverC::FreePageParams(tip); }
  } lent{tip};
  std::unique_ptr<CImageInfo> image;
  try {
    image = CreateImageInfoFromBuffer(buffer->Buffer(), &tip);
  } catch (int32_t) {
    image.reset();
  }
  buffer->Buffer().SetPointer(0, nullptr, 0);
  if (!image) return kErrNoMemory;
  if (tip.ImageLength <= 0 || tip.ImageLength > image->Height()) tip.ImageLength = image->Height();
  ToneFor(page, key).Apply(*image);
  {
    FilterProcessScopeC scope(*this, &tip);
    image = PreFilterProcess(std::move(image), &tip, nullptr);
    image = PageFilterProcess(std::move(image), &tip, nullptr, pageList);
  }
  if (!image || !image->GetPtr()) return kErrNoViewImage;
  m.m_Prescan.m_ImageParameters = page;
  FreePageParams(m.m_Prescan.m_ImageParameters);
  *record = image->GetImageInfo();
  record->dwSize = sizeof(IMAGEINFO);
  buffer->KeepViewImage(std::move(image), key);
  buffer->SetBusy(true);
  m.m_Prescan.m_ViewKey = key;
  m.m_Prescan.m_ViewMade = true;
  return 0;
}

int32_t OxaDriverC::CheckPrescanCancel(uint32_t* keys) {
  if (IsScanCancelRequested() || IsScanStopRequested() || IsDriverTerminated()) {
    if (keys) *keys = kPanelKeyStop;
    return kErrCancelled;
  }
  return 0;
}

int32_t BrskDriverC::CheckPrescanCancel(uint32_t* keys) {
  if (const int32_t cancelled = OxaDriverC::CheckPrescanCancel(keys); cancelled != 0) return cancelled;
  // A press of the scanner's Start scans the sheet shown, its Stop cancels the pre-scan.
  uint32_t flags = 0;
  const int32_t checked = CheckPanelKeysDuringPrescan(flags);
  if (keys) *keys = flags & (kPanelKeyStart | kPanelKeyStop);
  return checked;
}

void OxaDriverC::ResetPageRecords() {
  DriverMembersC& m = *pM;
  for (int32_t side : {0, 1}) {
    m.m_PageState[side] = PageStateC{};
    m.m_DeskewInfo[side] = DESKEW_INFO{};
    m.m_DetectedArea[side] = DetectedArea{};
  }
  m.m_LastDetectedSize = DetectedSizeC{};
  m.m_Direction.Clear();
}
