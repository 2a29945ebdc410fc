// The common driver's operations on windows, pages and image parameters: window counts and tests,
// the heaviest image of a page, the gamma and shading copies a page carries, the end of a side of a
// page, the page counters and offsets, and flags and defaults of the member block.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaMsgPointerC.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/behaviours/TextEnhanceBehaviours.h"
#include "framework/queue/SDKMsgC.h"

namespace {

constexpr const char kUnit[] = "OxaPage";
// A mask with the low sixteen bits set; FinishPageSide passes it where the page flow of a sheet
// has come to its end and no page processing or batch goes on.
constexpr int32_t kAllStateBits = 0xFFFF;
constexpr uint32_t kStateReread = 0xB21;
constexpr uint32_t kStateAutoSizeReread = 0x8000;
constexpr uint32_t kStatePageBits = 0x3000;
// Contains the two kStatePageBits (0x3000) as well, so a change of one mask has to be weighed
// against the other.
constexpr uint32_t kStateReSampling = 0x3300;
constexpr uint32_t kStateCountPending = 0x4000;
constexpr int32_t kReadModeOneLine = 4;
constexpr int32_t kMicronsPerInch = 25400;

int32_t WindowCountFront(const OxaDriverC& d) { return TagLong(d, "WindowCountFront", 1); }
int32_t WindowCountBack(const OxaDriverC& d) { return TagLong(d, "WindowCountBack", 1); }

// The windows of the page: the back ones (when duplex) from the lowest up, then the front ones.
template <class F>
void ForEachWindow(OxaDriverC& driver, bool includeZero, F&& visit) {
  // A one-sided read gives a back count of 0, so the loop starts at window 0. With two front
  // windows and one back window in duplex it passes -1, 0, 1, 2, and visits 0 only when
  // includeZero is set.
  const int32_t front = WindowCountFront(driver);
  const int32_t back = IsDuplexScan(driver) ? WindowCountBack(driver) : 0;
  WindowGuardC guard(driver);
  for (int32_t w = -back; w <= front; ++w) {
    if (w == 0 && !includeZero) continue;
    // The selection has to come before the visit, because the visitors read their tags without
    // naming a window.
    guard.Select(w);
    visit(w);
  }
}

// Code 0 means that no usable direction is known, so an upright page needs a code of its own: 0
// degrees gives 1 and 270 gives 4. An angle between the quarter turns also ends as 0.
int32_t AngleCode(int32_t angle) {
  switch (angle) {
    case 0: return 1;
    case 90: return 2;
    case 180: return 3;
    case 270: return 4;
    default: return 0;
  }
}

// The tag item is wrapped in a driver message here, so that PutPageItem can take it as a plain
// SDKMsgC.
std::unique_ptr<SDKMsgC> TagItem(int32_t tag, int32_t value) {
  return std::make_unique<OxaMsgPointerC>(std::make_unique<SDKMsgTagLongC>(tag, value));
}

// Adds to a counter tag, past the checks an application's set would meet.
void AddToCounter(OxaDriverC& driver, const char* name, int32_t amount) {
  SDKTagBaseC* const tag = driver.FindTagByName(name);
  // A driver without the counter tag counts nothing and raises no error. Callers therefore can't
  // tell from here whether the count was kept.
  if (!tag || amount == 0) return;
  // The busy scope must be open before SetLong and stay open until it returns; it is what lets the
  // driver write a counter of its own.
  SDKTagBusyScopeC busy(&driver);
  tag->SetLong(0, tag->GetLong(0) + amount);
}

// Copies raw bytes, so T has to be trivially copyable. No source, or a count of 0 or less, gives
// null, which the table sets use for an absent table; lack of memory throws instead of returning
// null.
template <class T>
std::unique_ptr<T[]> CopyOf(const T* from, int32_t count) {
  if (!from || count <= 0) return nullptr;
  std::unique_ptr<T[]> copy(new (std::nothrow) T[static_cast<size_t>(count)]);
  if (!copy) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  std::memcpy(copy.get(), from, sizeof(T) * static_cast<size_t>(count));
  return copy;
}

}  // namespace

// ---- Windows ----

bool OxaDriverC::IsMultiWindowSelected() { return WindowCountFront(*this) > 1 || WindowCountBack(*this) > 1; }

bool OxaDriverC::IsReSamplingWindow(int32_t window) {
  // Window 0 stands for the currently selected window, and for window 1 when the selection is 0
  // itself.
  if (window == 0) {
    window = TagLong(*this, "Window");
    if (window == 0) window = 1;
  }
  const bool front = !pM->m_ReadingBackSide;
  // With blank skipping on, the sign is turned when the front is read with ReverseScanType set, or
  // the back with it clear. In duplex that is the same condition as IsLastSide, so the side read
  // last looks up the slot of the opposite side.
  if (TagOn(*this, "TagBlankSkip") && (TagLong(*this, "ReverseScanType") != 0) == front) window = -window;
  // Front windows use the slot of their own number and back windows follow behind them. With two
  // front windows, window 2 is slot 2 and window -1 is slot 1 + 2 = 3, so the slots move when the
  // front count changes.
  const int64_t index = window > 0 ? int64_t{window} : -int64_t{window} + WindowCountFront(*this);
  // A window number or count the table does not cover is no re-sampling window.
  if (index < 0 || index >= DriverMembersC::kReSamplingWindowSlots) return false;
  return pM->m_ReSamplingWindows[static_cast<size_t>(index)] != 0;
}

int32_t OxaDriverC::DivideByWindowCount(int32_t n, bool duplex) {
  // Zero stays zero; every other n gives at least 1. The division rounds up: n = 5 over two front
  // windows and one back window in duplex is (5 + 3 - 1) / 3 = 2. A negative n also ends as 1.
  if (n == 0) return 0;
  int64_t windows = int64_t{WindowCountFront(*this)} + (duplex ? WindowCountBack(*this) : 0);
  // Window counts come from tags, so a sum below 1 is raised before it is used as the divisor.
  if (windows < 1) windows = 1;
  const int64_t share = (int64_t{n} + windows - 1) / windows;
  return static_cast<int32_t>(std::max<int64_t>(share, 1));
}

void OxaDriverC::CountActiveWindows() {
  if (TagOn(*this, "ScanAhead")) {
    // With ScanAhead on, the field holds -1 instead of a count, so code that reads it must test
    // for that before calculating with it.
    pM->m_ActiveWindows = -1;
    return;
  }
  pM->m_ActiveWindows = WindowCountFront(*this) + (IsDuplexScan(*this) ? WindowCountBack(*this) : 0);
}

bool OxaDriverC::HasTextEnhanceMode2() {
  bool found = false;
  ForEachWindow(*this, false, [&](int32_t) {
    // Both tags have to match in the same window; one window with the filter on and another with
    // mode 2 don't add up to a match.
    if (TagOn(*this, "FilterTextEnhancedEx") && TagLong(*this, "FilterTextEnhancedMode") == 2) found = true;
  });
  return found;
}

void OxaDriverC::GetMaxResolutions(std::array<int32_t, 2>& record) {
  record = {0, 0};
  ForEachWindow(*this, false, [&](int32_t) {
    // The two maxima are taken separately and may come from different windows: 300 x 600 and 600 x
    // 300 together give 600 x 600, a pair that no window has.
    record[0] = std::max(record[0], TagDpi(*this, "XResolution"));
    record[1] = std::max(record[1], TagDpi(*this, "YResolution"));
  });
}

bool OxaDriverC::IsLastSide() {
  // A one-sided read has just one side, so it is the last one whichever side it is.
  if (!IsDuplexScan(*this)) return true;
  const bool front = !pM->m_ReadingBackSide;
  // In duplex the back ends the sheet, unless ReverseScanType is set, when the front does.
  // FinishPageSide relies on this to know when a whole sheet is over.
  return TagLong(*this, "ReverseScanType") != 0 ? front : !front;
}

bool OxaDriverC::KeptSheetBatchGoesOn() {
  ScanSetupStateC& batch = pM->m_ScanSetup;
  if (!batch.m_LastBatchBit) return false;
  // Asking also counts, so this may be called once per finished sheet only; the two calls in
  // FinishPageSide exclude each other through m_LastSide. With a batch count of 3 and the counter
  // at 0, the answers are true, true, false. A batch count of 0 or less sets no limit.
  ++batch.m_KeptSheetsInBatch;
  return batch.m_BatchCount <= 0 || batch.m_KeptSheetsInBatch < batch.m_BatchCount;
}

bool OxaDriverC::IsFrontBackSameCondition() {
  // Automatic size, direction recognition and several windows can each make the sides differ
  // whatever their tags say, so they answer false even before the one-sided case is considered.
  if (TagOn(*this, "TagAutoSize") || TagOn(*this, "RecognizeDirection") || IsMultiWindowSelected()) return false;
  if (!IsDuplexScan(*this)) return true;
  auto values = [&](int32_t window) {
    // The guard is local to the lambda, so the selection of window 1 has ended before window -1 is
    // selected.
    WindowGuardC guard(*this, window);
    return std::array<int32_t, 3>{TagLong(*this, "ModeEx"), TagDpi(*this, "XResolution"),
                                  TagDpi(*this, "YResolution")};
  };
  // Only the mode and both resolutions are compared; a difference in brightness, for example,
  // still counts as the same condition.
  return values(1) == values(-1);
}

// ---- Image parameters ----

void OxaDriverC::GetHeavistImageOne(HEAVY_IMAGE& image) {
  // Starting from a fresh record keeps the valid flags of an earlier window from passing for this
  // one's.
  image = HEAVY_IMAGE{};
  const int32_t window = TagLong(*this, "Window");
  WriteTraceLogF("Window = %d", window);
  image.valid = 1;
  image.positionValid = 1;
  image.lXpos = TagLong(*this, "XPosition");
  image.lYpos = TagLong(*this, "YPosition");
  image.lWidth = TagLong(*this, "ImageWidth");
  image.lHeight = TagLong(*this, "ImageLength");
  image.lBps = TagLong(*this, "BitsPerSample", 1);
  image.lSpp = TagLong(*this, "SamplesPerPixel", 1);
  image.lXResolution = TagDpi(*this, "XResolution");
  image.lYResolution = TagDpi(*this, "YResolution");
  // The valid flag tells the merge whether the value means anything: a driver without an available
  // Dither tag is not the same as one whose Dither is 0.
  if (const SDKTagBaseC* dither = FindTagByName("Dither"); dither && dither->IsAvailable()) {
    image.ditherValid = 1;
    image.lDither = dither->GetLong(0);
  }
  if (const SDKTagBaseC* ex = FindTagByName("FilterTextEnhancedEx"); ex && ex->IsAvailable()) {
    image.aeValid = 1;
    // The mode counts only while the Ex filter is on and the plain FilterTextEnhanced is off.
    // Otherwise the value is 0, but it is still marked valid.
    image.AE_mode = ex->GetLong(0) != 0 && !TagOn(*this, "FilterTextEnhanced") ? TagLong(*this, "FilterTextEnhancedMode")
                                                                               : 0;
  }
  // Drop-out and emphasis are taken for one-sample images only; for the others their valid flags
  // stay as the fresh record has them.
  if (image.lSpp == 1) {
    // Windows -1, 0 and 1 can always supply the value of their side, with 0 counted as front. A
    // further window such as 2 or -2 does so only when the member block says that the setting
    // exists per window.
    const bool ownWindow = window >= -1 && window <= 1;
    const bool back = window < 0;
    if (pM->m_DropOutPerWindow || ownWindow) {
      (back ? image.dropOutBackValid : image.dropOutFrontValid) = 1;
      (back ? image.lDropOutBack : image.lDropOutFront) = TagLong(*this, "DropOut");
    }
    if (pM->m_EmphasisPerWindow || ownWindow) {
      (back ? image.emphasisBackValid : image.emphasisFrontValid) = 1;
      (back ? image.lColorEmphasisBack : image.lColorEmphasisFront) = TagLong(*this, "ColorEmphasis");
    }
  }
  WriteTraceLog("GetHeavistImageOne returns");
  TraceHeavyImage(image);
}

void OxaDriverC::GetHeavistImageMulti(HEAVY_IMAGE& image) {
  HEAVY_IMAGE merged;
  // Window 0 is included here, unlike in the other window loops, so its values take part in the
  // result too.
  ForEachWindow(*this, true, [&](int32_t) {
    HEAVY_IMAGE one;
    GetHeavistImageOne(one);
    // The running result is both the first input and the output, so MergeHeavyImage must go on
    // accepting the same record in both places.
    MergeHeavyImage(merged, one, merged);
  });
  image = merged;
  WriteTraceLog("GetHeavistImageMulti returns");
  TraceHeavyImage(image);
}

// ---- Gamma and shading tables ----

std::unique_ptr<ShadingTableSet> OxaDriverC::CopyShadingSet(const ShadingTableSet* set) {
  if (!set) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  std::unique_ptr<ShadingTableSet> copy(new (std::nothrow) ShadingTableSet);
  if (!copy) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  // One entry count serves every table of a shading set. A table that is absent in the source
  // stays null in the copy.
  for (int32_t k = 0; k < ShadingTableSet::kTables; ++k) copy->Tables[k] = CopyOf(set->Tables[k].get(), set->Entries);
  copy->Entries = set->Entries;
  copy->Value1 = set->Value1;
  copy->Value2 = set->Value2;
  return copy;
}

void OxaDriverC::FreeShadingSet(ShadingTableSet* set) {
  if (!set) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  // Only the tables go; the set object and its Entries value stay. Whether a table exists must
  // therefore be read from its pointer, not from Entries.
  for (auto& table : set->Tables) table.reset();
}

std::unique_ptr<GammaTableSet> OxaDriverC::CopyGammaSet(const GammaTableSet* set) {
  if (!set) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  // The first two tables share the gray length tag; the order of the names has to match the order
  // of the tables in the set.
  static constexpr const char* kLengthTags[GammaTableSet::kTables] = {
      "GammaGrayLength", "GammaGrayLength", "GammaRedLength", "GammaGreenLength", "GammaBlueLength"};
  // A set without a single table yields no copy, so callers must expect null here although a null
  // argument throws.
  if (std::none_of(set->Tables.begin(), set->Tables.end(), [](const auto& t) { return t != nullptr; })) {
    return nullptr;
  }
  std::unique_ptr<GammaTableSet> copy(new (std::nothrow) GammaTableSet);
  if (!copy) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  for (int32_t k = 0; k < GammaTableSet::kTables; ++k) {
    // A table never copies beyond what its set holds, whatever the length tag says.
    const int32_t length = std::min(TagLong(*this, kLengthTags[k]), set->Lengths[k]);
    copy->Tables[k] = CopyOf(set->Tables[k].get(), length);
    // The stored length follows the copy that was really made. A tag of 1024 over a table of 256
    // entries stores 256, and a missing table or a negative tag stores 0.
    copy->Lengths[k] = copy->Tables[k] ? length : 0;
  }
  return copy;
}

void OxaDriverC::FreeGammaSet(GammaTableSet* set) {
  if (!set) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  for (auto& table : set->Tables) table.reset();
  // Lengths go together with the tables, so that none of them describes a table that is gone.
  set->Lengths = {};
}

bool OxaDriverC::SendGammaTables() {
  // The result is false on each path, whether or not tables were sent; a failure reaches the
  // caller as an exception.
  if (!pM->m_GammaDownload) return false;
  std::vector<uint16_t> tables;
  // Duplex sends the tables of both sides. A one-sided read sends the four of the side that
  // ReverseScanType names: front for 0, back otherwise.
  if (IsDuplexScan(*this)) {
    tables = {TAG_GAMMA_GRAY_FRONT, TAG_GAMMA_GRAY_BACK,  TAG_GAMMA_RED_FRONT,  TAG_GAMMA_GREEN_FRONT,
              TAG_GAMMA_BLUE_FRONT, TAG_GAMMA_RED_BACK,   TAG_GAMMA_GREEN_BACK, TAG_GAMMA_BLUE_BACK};
  } else if (TagLong(*this, "ReverseScanType") == 0) {
    tables = {TAG_GAMMA_GRAY_FRONT, TAG_GAMMA_RED_FRONT, TAG_GAMMA_GREEN_FRONT, TAG_GAMMA_BLUE_FRONT};
  } else {
    tables = {TAG_GAMMA_GRAY_BACK, TAG_GAMMA_RED_BACK, TAG_GAMMA_GREEN_BACK, TAG_GAMMA_BLUE_BACK};
  }
  for (uint16_t number : tables) {
    int32_t error = 0;
    // An error counts only when WriteGammaTable returns true and has filled in a code. A false
    // return is passed over and the next table follows.
    if (WriteGammaTable(number, &error) && error != 0) TraceAndThrow(kUnit, __LINE__, error);
  }
  return false;
}

bool OxaDriverC::SendIdentityTables() {
  if (!pM->m_GammaDownload) return false;
  std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[256]);
  if (!table) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  // Each level maps to itself, 128 to 128 for example, so the table leaves the image levels
  // unchanged.
  for (int32_t k = 0; k < 256; ++k) table[k] = static_cast<uint8_t>(k);
  // The same table goes out twice, once under each type; as in SendGammaTables, only a true return
  // with a non-zero code throws.
  for (uint16_t type : {uint16_t{0x8200}, uint16_t{0xC200}}) {
    int32_t error = 0;
    if (SendGammaData(type, table.get(), &error) && error != 0) TraceAndThrow(kUnit, __LINE__, error);
  }
  return false;
}

// ---- Page bookkeeping ----

void OxaDriverC::PutPageItem(std::unique_ptr<SDKMsgC> item) {
  // A null item is reported as lack of memory, so callers may pass on the result of an allocation
  // without testing it.
  if (!item) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  PutBuffer(&ScanQueue(), item);
}

int32_t OxaDriverC::ReSamplingEnd(bool front) {
  WriteTraceLog("ReSamplingEnd Start");
  // Without a kept image there is nothing to drop. The early return also keeps such a call from
  // reaching the page counters.
  if (!pM->m_ReSampling.IsFull()) {
    WriteTraceLog("Not Resampling Mode");
    return 0;
  }
  // The fifth byte is the transfer length of the six-byte command and has to agree with the single
  // side byte that is sent: 0 for front, 1 for back.
  const uint8_t cdb[6] = {0xC4, 0, 0, 0, 1, 0};
  const uint8_t side = front ? 0 : 1;
  ExecWrite(cdb, &side, 1);
  // The driver's own record is cleared after the command has gone out. FinishPageSide looks at the
  // side's counter to see whether that side is still kept.
  pM->m_ReSampling.m_Value = 0;
  pM->m_ReSamplingCounters[side] = 0;
  WriteTraceLog(front ? "ReSampling Front Counter Clear" : "ReSampling Back Counter Clear");
  UpdateScannerState(0, kStateReSampling);
  CountDroppedSide(front);
  WriteTraceLog("ReSamplingEnd End");
  return 0;
}

void OxaDriverC::FinishPageSide(bool withTags) {
  // Without tags the whole end of the side is skipped, the state changes below included, not just
  // the queued items.
  if (!withTags) return;
  DriverMembersC& m = *pM;
  const bool back = m.m_ReadingBackSide;
  const int32_t side = back ? 1 : 0;
  const bool autoSize = TagOn(*this, "TagAutoSize");
  const int32_t autoSizeOption = TagLong(*this, "TagAutoSizeOption");
  const bool recognize = TagOn(*this, "RecognizeDirection");
  const bool deleteHole = TagOn(*this, "TagDeleteHole");
  const bool spread = TagOn(*this, "TagSpreadSize");
  const bool blankSkip = TagOn(*this, "TagBlankSkip");
  const bool duplex = IsDuplexScan(*this);
  const int32_t windowCountFront = WindowCountFront(*this);

  // 1, 2: the side's items. The side named is the one the page delivered (a page may take the side
  // of a later sheet when a blank one is skipped), with the feed count of its sheet beside it:
  // read in turn with the pages, they name each page's sheet, also when sheets are fed ahead.
  const int32_t delivered = m.m_DeliveredSide == 0 || m.m_DeliveredSide == 1 ? m.m_DeliveredSide : side;
  // The delivered side is used up here. Until it is set again, -1 makes the next call fall back to
  // the side being read.
  m.m_DeliveredSide = -1;
  PutPageItem(TagItem(TAG_LAST_PAGE_SIDE, delivered));
  if (const int32_t sheet = m.m_SideSheet[static_cast<size_t>(delivered)]; sheet > 0) {
    PutPageItem(TagItem(TAG_FEED_COUNT, sheet));
  }
  if (recognize && (m.m_Direction.Valid || m.m_Direction.Recognised)) {
    // A result that is valid but found no direction is still announced, as 0; a recognised 90
    // degrees goes out as 2.
    PutPageItem(TagItem(TAG_RECOGNIZED_ANGLE, m.m_Direction.Recognised ? AngleCode(m.m_Direction.Angle) : 0));
  }

  // 3: the deskew records.
  if (spread) {
    m.m_DeskewInfo[0] = DESKEW_INFO{};
    m.m_DeskewInfo[1] = DESKEW_INFO{};
  } else {
    // The deskew step has to run before the record is reset, and only when no precise result is
    // there already.
    if (!m.m_DeskewInfo[side].isPrecise) ImageRotDeskewProccess(true);
    m.m_DeskewInfo[side] = DESKEW_INFO{};
  }

  // 4: sizes and re-sampling.
  const bool fr = m.m_ReSampling.m_Value != 2;
  const bool last = IsLastSide();
  const int32_t window = TagLong(*this, "Window");
  // The last window of the side read ends that side: its own side's count, whichever side is the
  // sheet's last.
  const int32_t sideWindows = back ? WindowCountBack(*this) : windowCountFront;
  // Window 0 counts as the last one. Otherwise the number is compared without its sign, so window
  // -2 ends a back side that has two windows.
  const bool lastWindow = window == 0 || std::abs(window) == sideWindows;
  const bool twoSided = m.m_TwoSidedProcessing != 0;
  auto endOne = [&] { ReSamplingEnd(fr); };
  auto endBoth = [&] {
    ReSamplingEnd(fr);
    ReSamplingEnd(!fr);
  };
  // Does nothing without either a re-sampling request or automatic size with option 1, and a hold
  // blocks both.
  auto requestReread = [&] {
    const bool autoReread = autoSize && autoSizeOption == 1;
    if ((m.m_ReSamplingRequest == 0 && !autoReread) || m.m_ReSamplingHold != 0) return;
    m.m_ReSampling.Clear();
    UpdateScannerState(0, kStateReread);
    if (autoReread) UpdateScannerState(kStateAutoSizeReread, 0);
  };
  // Automatic size with a non-zero option hands both sides' sizes to MirrorDetectedSize. In every
  // other case this side's size is cleared so that the next page can't take it over; the counters
  // stay.
  auto settleSizes = [&] {
    if (autoSize && autoSizeOption != 0) MirrorDetectedSize(m.m_PageState[0].Size, m.m_PageState[1].Size);
    else m.m_PageState[side].ClearInfo();
  };
  // Tag and record are reset together. A record left valid would keep UpdatePageScannerState from
  // asking for a direction search on the next page.
  auto resetDirection = [&] {
    if (!recognize) return;
    if (SDKTagBaseC* angle = FindTagByName("RecognizedAngle")) SetLongForWindows(angle, 0, 1, 3);
    m.m_Direction.Clear();
  };
  auto clearBothCounters = [&] {
    m.m_PageState[0].ClearCounters();
    m.m_PageState[1].ClearCounters();
  };
  auto zeroFurtherSizes = [&] {
    // Back windows have negative numbers and never match, so the further sizes last until window 0
    // or the last front window is through.
    if (window == 0 || window == windowCountFront) m.m_FurtherSizes[0].Clear(), m.m_FurtherSizes[1].Clear();
  };

  // The end of a size pass. It clears its own flag below, and the ordinary end of a side may still
  // follow in the same call. With spread alone on a duplex or blank-skip read no branch applies
  // and only the flags change.
  if (m.m_SizePass) {
    m.m_PendingSides.Reset();
    if (!deleteHole && !spread) {
      endOne();
    } else if (!duplex && !blankSkip) {
      if (twoSided) {
        endBoth();
        if (autoSize) clearBothCounters();
        zeroFurtherSizes();
      }
      requestReread();
    } else if (deleteHole) {
      if (autoSize) clearBothCounters();
      if (!last) {
        if (twoSided) endBoth();
        requestReread();
      }
    }
    m.m_SizePass = 0;
    m.m_PageStart = 0;
    m.m_BlankSkip[side].Done = 0;
  }

  // A side marked as done skips all of this, the choice of the page-processing sides in step 5
  // included.
  if (!m.m_SideDone) {
    m.m_PendingSides.Reset();
    // A kept side with windows still to read takes neither this branch nor the one for sides not
    // kept, so its size and direction last until its final window.
    if (m.m_ReSampling.IsFull() && lastWindow) {
      if (!deleteHole && !spread) {
        endOne();
        settleSizes();
      }
      m.m_BlankSkip[side].Done = 0;
      UpdateScannerState(0, kStatePageBits);
      m.m_PageStart = 0;
      resetDirection();
      if (last) {
        // A one-sided kept sheet ends with its side: after its batch's count the next sheet needs
        // its own SCAN.
        if (m.m_ScanSetup.m_LastBatchBit && !m.m_LastSide && !duplex && !KeptSheetBatchGoesOn()) {
          UpdateScannerState(0, kAllStateBits);
        }
        if (m.m_LastSide) {
          // Cleared first and set again below only if the batch goes on, so that it never outlives
          // the sheet by accident.
          m.m_LastSide = 0;
          // With holes or folded sheets the side was not ended above, so its drop is made up for
          // here.
          if (deleteHole || spread) ReSamplingEnd(fr);
          // The side read first is dropped here only when it is still kept (holes and folded sheets
          // keep it for this side): one that ended at its own last window is gone from the device,
          // and a second DISCARD of it would fail the sheet and count it twice.
          if (m.m_ReSamplingCounters[fr ? 1 : 0] != 0) ReSamplingEnd(!fr);
          m.m_BlankSkip[1 - side].Done = 0;
          UpdateScannerState(0, kStatePageBits);
          settleSizes();
          resetDirection();
          if (KeptSheetBatchGoesOn()) {
            // The device's batch goes on to the next sheet, which it may have read already: a new
            // SCAN would start a new batch and lose it. The next sheet is kept as this one was.
            m.m_PageProcessingRequest = 1;
            m.m_LastSide = 1;
          } else if (!m.m_PageProcessingRequest) {
            UpdateScannerState(0, kAllStateBits);
          }
        }
      } else if (!m.m_PageProcessingRequest) {
        // The sheet still has a side to come, but no page processing waits for it, so the state is
        // given up already here.
        UpdateScannerState(0, kAllStateBits);
      }
      if (!duplex && !blankSkip && (deleteHole || spread)) {
        if (twoSided) {
          endBoth();
          if (autoSize) clearBothCounters();
          zeroFurtherSizes();
        } else {
          endOne();
          if (autoSize) m.m_PageState[side].ClearCounters();
        }
        requestReread();
      } else if ((duplex || blankSkip) && deleteHole) {
        if (twoSided && autoSize) clearBothCounters();
        // In duplex or blank-skip reads the sides are dropped and read again before the last side
        // only; at the last one the sheet is finished.
        if (!last) {
          if (twoSided) endBoth();
          requestReread();
        }
      }
    } else if (!m.m_ReSampling.IsFull()) {
      // The device keeps nothing of this side, so only the driver's own records are reset and no
      // command is sent.
      m.m_BlankSkip[side].Done = 0;
      m.m_PageStart = 0;
      settleSizes();
      resetDirection();
    }
    // This has to stand before step 5, which fills the processing sides: done after it, a
    // two-sided read would find them set and request nothing.
    if (TagLong(*this, "ScanAhead") == 1 && lastWindow && (!twoSided || m.m_PageProcessingSides.None())) {
      requestReread();
    }

    // 5: which sides the page processing covers.
    if (m.m_PageProcessingRequest && m.m_PageProcessingSides.None()) {
      if (twoSided) {
        WriteTraceLog("Duplex Page Processing Set");
        m.m_PageProcessingSides.SetBoth();
      } else if (!back) {
        WriteTraceLog("Front Page Processing Set");
        m.m_PageProcessingSides.SetFrontOnly();
      } else {
        WriteTraceLog("Back Page Processing Set");
        m.m_PageProcessingSides.SetBackOnly();
      }
    }
  }

  // 6: page-type detection answers once a page.
  if (AutoColorC* const autoColor = m.m_Spine.m_pAutoColor.get()) {
    WriteTraceLog("ImageSkip AutoColorClass Finish Proc");
    // The number is compared with the front count for both sides, unlike lastWindow above. Only
    // the buffers of the side being read are cleared.
    if (std::abs(window) == windowCountFront) {
      autoColor->Reset();
      WriteTraceLog("ImageSkip AutoColorClass Clear Data");
      ClearPageImageBuffers(!back, back);
    }
    WriteTraceLog("ImageSkip AutoColorClass Finish Proc END");
  }

  // 7.
  if (TagOn(*this, "OxaDeskew") && m.m_DeskewInfo[side].isPrecise) m.m_DeskewInfo[side] = DESKEW_INFO{};
}

void OxaDriverC::CountPage(bool sheet, bool feed) {
  const bool duplex = IsDuplexScan(*this);
  const bool oneLine = GetDuplexReadMode() == kReadModeOneLine;
  // A duplex sheet counts as two pages, but as one when the read mode delivers it in one line or
  // TagSpreadSize joins its sides; one-sided reads add 1.
  if (sheet) AddToCounter(*this, "TagScannedPageCount", oneLine || !duplex || TagOn(*this, "TagSpreadSize") ? 1 : 2);
  // In one-line duplex the feed is left out while the front is read and added with the back, so
  // the sheet isn't fed twice in the count.
  if (feed && !(duplex && oneLine && !pM->m_ReadingBackSide)) AddToCounter(*this, "TagFeedCount", 1);
}

void OxaDriverC::CountDroppedSide(bool front) {
  // Each DISCARD drops one side, in any read mode and whichever side is being read when it goes:
  // a two-sided sheet dropped side by side is fed once, counted with its back.
  AddToCounter(*this, "TagScannedPageCount", 1);
  // In duplex, dropping the front adds one page and no feed, and dropping the back adds one of
  // each: two pages and one feed per sheet. One-sided, either side adds both.
  if (!IsDuplexScan(*this) || !front) AddToCounter(*this, "TagFeedCount", 1);
}

void OxaDriverC::CountPageAfterRead(bool sheet, bool feed) {
  // A sheet the device keeps is counted when it drops it (ReSamplingEnd), however often it is read.
  if (pM->m_ReSampling.IsFull()) {
    UpdateScannerState(0, kStateCountPending);
    return;
  }
  CountPage(sheet, feed);
}

void OxaDriverC::SetPageOffsets(bool apply, bool direct) {
  DriverMembersC& m = *pM;
  (void)direct;  // the page flow's own rule is the same conversion
  const int32_t readPage = TagLong(*this, "TagReadPage");
  const bool oneSidedRead = !IsDuplexScan(*this) && (readPage == 0 || readPage == 1 || readPage == 4 || readPage == 5);
  // The offsets are zeroed when neither the feature nor the caller asks for them, and also for a
  // one-sided read unless the member block keeps them.
  if ((!m.m_PageOffsetFeature && !apply) || (oneSidedRead && !m.m_KeepPageOffsets)) {
    m.m_UpperOffset = m.m_LowerOffset = 0;
    return;
  }
  // Microns become lines, cut toward zero: 1000 at 300 dpi is 300000 / 25400 = 11. The product is
  // formed in 64 bits so that it can't overflow.
  const int64_t lines = int64_t{m.m_PageOffsetMicrons} * TagDpi(*this, "XResolution") / kMicronsPerInch;
  // The sign chooses the side, and at most one offset is non-zero: 11 lines go to the upper one,
  // -11 become 11 in the lower one.
  m.m_UpperOffset = lines > 0 ? static_cast<int32_t>(lines) : 0;
  m.m_LowerOffset = lines < 0 ? static_cast<int32_t>(-lines) : 0;
}

int32_t OxaDriverC::FilterJamlessError(int32_t code) {
  if (TagLong(*this, "FeederJamless") != 1) return code;
  switch (code) {
    case kErrPaperJam:
    case kErrCoverOpen:
    case kErrDoubleFeed:
    case kErrStaple2:
    case kErrSkew:
      // With FeederJamless at 1, these feeder errors are reported as the end of the paper, so the
      // scan ends as it would with an empty feeder.
      code = kErrNoPaper;
      break;
    default: return code;
  }
  // With manual feeding the replaced code is thrown instead of returned. Codes that were not
  // replaced have left the method before this test.
  if (TagLong(*this, "ManualFeedEx") != 0) TraceAndThrow(kUnit, __LINE__, code);
  return code;
}

// ---- Flags and defaults ----

bool OxaDriverC::ResetScanState() {
  // Flags 24 and 25 start on, so after a reset no shading or gamma copy travels with a page
  // record. Flag 3 starts off, so the whole width is not delivered.
  static constexpr int32_t kOnAtOpen[] = {1, 2, 4, 15, 20, 21, 23, 24, 25, 26, 30};
  std::fill(std::begin(pM->m_ScanStateFlags), std::end(pM->m_ScanStateFlags), uint8_t{0});
  for (int32_t flag : kOnAtOpen) pM->m_ScanStateFlags[flag] = 1;
  return true;
}

PageImageBufferC* OxaDriverC::GetCurrentImageData() {
  // The front buffer wins when both hold data, and an existing but empty buffer is passed over.
  // The member block keeps ownership of what is returned.
  if (pM->m_pPageFrontImageBuffer && pM->m_pPageFrontImageBuffer->HoldsData()) return pM->m_pPageFrontImageBuffer.get();
  if (pM->m_pPageBackImageBuffer && pM->m_pPageBackImageBuffer->HoldsData()) return pM->m_pPageBackImageBuffer.get();
  return nullptr;
}

bool OxaDriverC::GetFilterDefaults(std::array<uint32_t, kFilterDefaultWords>& record, int32_t kind) {
  // For any other kind the caller's record is left as it was.
  if (kind != 1) return false;
  // The three float values are stored as their bit patterns (1.5f is 0x3FC00000), so a reader must
  // cast the bits back and not convert the number.
  record = {8, 1, 1, 1, 1, 0, std::bit_cast<uint32_t>(0.1f), std::bit_cast<uint32_t>(1.5f),
            std::bit_cast<uint32_t>(21.0f), 245, 25, 64, 64};
  return true;
}

void OxaDriverC::GetSupportFlags(bool* a, bool* b, bool check) {
  constexpr int32_t kCapsSupport = 11100;
  const int32_t bits = GetCapsLong(kCapsSupport, 0);
  if (a) *a = (bits & 0x4) != 0;
  if (!b) return;
  *b = (bits & 0x1) != 0;
  if (!*b) return;
  // The flag is withdrawn when the inquiry reports function 0 or, if the caller asks for the
  // check, while a started driver works with TagSpreadSize. The inquiry is made only when the
  // capability bit was set.
  if (GetVendorInquiry(false).Function == 0 || (check && IsDriverStarted() && TagOn(*this, "TagSpreadSize"))) {
    *b = false;
  }
}

bool OxaDriverC::WillBeMemoryNotEnough() {
  WriteTraceLog("WillBeMemoryNotEnough");
  return false;
}

bool OxaDriverC::IsTextEnhanceMode2() { return FilterTextEnhancedExBehaviourC::IsEnhanceMode2(*this); }

bool OxaDriverC::IsTextEnhanceMode2To4() { return FilterTextEnhancedExBehaviourC::IsEnhanceMode2To4(*this); }

// True when the current window is skipped: page-type detection chose the page's other window.
bool OxaDriverC::IsAutoColorTransfer() {
  AutoColorC* const object = pM->m_Spine.m_pAutoColor.get();
  return TagOn(*this, "DetectPageType") && object && !object->SkipImageTransfer(*this);
}

bool OxaDriverC::CountDownRetry() {
  // The counter stops at 0. Starting at 2, the answers are false, then true, and true on every
  // later call until it is set again.
  if (pM->m_RetryCounter > 0) --pM->m_RetryCounter;
  return pM->m_RetryCounter == 0;
}
