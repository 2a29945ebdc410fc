/*
 * Decides which image enhancement tags are offered, which choices they list and what they read or
 * write, from the model's switches, the image type, the resolutions and the state of dialogs and
 * scanning. The helpers at the top answer those shared questions, and the behaviours combine them
 * in order, an early return settling the matter. Several tags hold no value of their own here but
 * pass reads and writes on to other tags. Stores that change a value clear the preference
 * selection where the tag calls for it.
 */
#include "driver/tags/behaviours/EnhanceBehaviours.h"

#include <algorithm>
#include <array>
#include <string>
#include <cstring>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/tags/CustomDialogRequest.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

namespace {

constexpr int32_t kErrBadRequest = -4408;
constexpr int32_t kDocumentPlaceFlatbed = 1;
constexpr int32_t kQualityResolution = 400;
constexpr int32_t kInternalEnhancedColorLimit = 600;

const EnhancePanelSwitchesC& EnhanceSwitches(const CatalogueTagI& tag) { return tag.Members().m_EnhancePanel; }

bool IsColour(const CatalogueTagI& tag) { return tag.Driver().GetImageType() == SDK_IMAGE_COLOR; }
bool IsBlackAndWhite(const CatalogueTagI& tag) { return tag.Driver().GetImageType() == SDK_IMAGE_BINARY; }

// Whole dots per inch, the fraction cut off: 601/2 gives 300. A missing tag or a zero denominator
// gives 0, which the callers' limit tests then treat as a very low resolution.
int32_t Dpi(const CatalogueTagI& tag, const char* name) {
  SDKTagBaseC* const resolution = tag.Find(name);
  if (!resolution) return 0;
  const SDKRatC r = resolution->GetRat(0);
  return r.m_Den == 0 ? 0 : static_cast<int32_t>(r.m_Num / r.m_Den);
}

// The resolutions the scan runs at: the current ones while front and back share their conditions,
// else the largest of the windows in use.
std::array<int32_t, 2> EffectiveResolutions(const CatalogueTagI& tag) {
  OxaDriverC& driver = tag.Driver();
  if (driver.IsFrontBackSameCondition()) return {Dpi(tag, "XResolution"), Dpi(tag, "YResolution")};
  std::array<int32_t, 2> largest{};
  driver.GetMaxResolutions(largest);
  return largest;
}

// Dither's current choice is the one at index k of its list.
bool IsDitherChoice(const CatalogueTagI& tag, int32_t k) {
  // The comparison goes by text, not by number, and k counts from 0. A missing tag, a list too
  // short for k or a missing text all answer false.
  SDKTagBaseC* const dither = tag.Find("Dither");
  if (!dither) return false;
  const SDKChoicePtrC set = dither->GetChoices();
  if (!set || set->GetCount() <= k) return false;
  const char* const choice = set->GetAscii(k);
  const char* const current = dither->GetAscii();
  return choice && current && std::strcmp(choice, current) == 0;
}

// The driver scans on this thread, a page is being loaded, or the panel's pre-scan runs.
bool InScanningContext(const CatalogueTagI& tag) {
  OxaDriverC& driver = tag.Driver();
  // A scan state alone is not enough: the caller must also be on the scan thread, so a dialog
  // asking from another thread during a scan is not counted by this test.
  if (driver.GetScanState() != 0 && driver.IsScanThread()) return true;
  if (tag.Members().m_Spine.m_PageLoadedRunning.load()) return true;
  VedAvaviC* const panel = driver.Panel();
  return panel && panel->IsPrescanRunning();
}

SDKChoicePtrC ListOf(const CatalogueTagI& tag, const SDKLongC* values, int32_t count, int32_t def) {
  return SDKChoicePtrC::Make<SDKChoiceListLongC>(count, values, def, tag.ChoiceManager());
}

}  // namespace

bool IsBasicDialogOpen(const CatalogueTagI& tag) {
  OxaDriverC& driver = tag.Driver();
  if (tag.Members().m_DialogMode == 1) return true;
  for (int32_t kind : {10, 4, 30, 35}) {
    if (driver.OpenDialogs().IsOpen(kind)) return true;
  }
  return false;
}

void StoreWithNotice(CatalogueTagI& tag, int32_t i, int32_t value) {
  // The value is read back after the store, so writing what is already there, or a write that
  // leaves the value as it was, keeps the preference selection.
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  if (tag.BaseGetLong(i) != before) tag.Driver().Tags().Notices().ClearPreferenceSelection();
}

// ---- Edge emphasis ----

bool EdgeEmphasisBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (!EnhanceSwitches(tag).m_EdgeEmphasisSupported) return false;
  // With this dialog open the text enhancement mode no longer matters; only the model's support
  // does.
  if (tag.Driver().IsMoreDialogOpen()) return true;
  return !tag.Driver().IsTextEnhanceMode2To4();
}

int32_t EdgeEmphasisExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  if (tag.LongOf("EdgeEmphasis") != 0) return tag.LongOf("EdgeEmphasisIntensity");
  return EnhanceSwitches(tag).m_EdgeEmphasisOffValue;
}

void EdgeEmphasisExBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  tag.BaseSetLong(i, value);
  // Writing an intensity through this tag also switches emphasis on, whatever the value, so the
  // next read takes the intensity and not the off value.
  if (SDKTagBaseC* const edge = tag.Find("EdgeEmphasis")) edge->SetLong(0, 1);
  if (SDKTagBaseC* const intensity = tag.Find("EdgeEmphasisIntensity")) intensity->SetLong(0, value);
}

// ---- Colour emphasis ----

bool ColorEmphasisBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (IsColour(tag) && IsBasicDialogOpen(tag)) return false;
  const EnhancePanelSwitchesC& s = EnhanceSwitches(tag);
  // The custom colour does not count here: a model with only m_CustomEmphasis set does not offer
  // the tag, although the choice list below would hold 0 and 4.
  return s.m_RedEmphasis || s.m_GreenEmphasis || s.m_BlueEmphasis;
}

SDKChoicePtrC ColorEmphasisBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const EnhancePanelSwitchesC& s = EnhanceSwitches(tag);
  int32_t count = 0;
  // Off comes first, then the supported colours under fixed numbers, so gaps can occur: red and
  // blue alone give 0, 1, 3 with a count of 3. The number of a colour is therefore not its index.
  m_Colours[count++] = 0;
  if (s.m_RedEmphasis) m_Colours[count++] = 1;
  if (s.m_GreenEmphasis) m_Colours[count++] = 2;
  if (s.m_BlueEmphasis) m_Colours[count++] = 3;
  if (s.m_CustomEmphasis) m_Colours[count++] = 4;
  return ListOf(tag, m_Colours.data(), count, 0);
}

int32_t ColorEmphasisBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  // Dropout and emphasis exclude each other: a dropout colour wins.
  if (tag.LongOf("DropOut") != 0) return 0;
  // The stored emphasis is untouched while a dropout colour hides it, and reads again once DropOut
  // is 0.
  return tag.BaseGetLong(i);
}

void ColorEmphasisBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  StoreWithNotice(tag, i, value);
}

// ---- Colour dropout ----

bool DropOutBehaviourC::Back(const CatalogueTagI& tag) const {
  // The window form has no side of its own: a negative Window number means the back, zero or above
  // the front.
  if (m_Side == Side::kWindow) return tag.LongOf("Window") < 0;
  return m_Side == Side::kBack;
}

bool DropOutBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  // A colour page keeps all three colours: neither the device nor the page filter drops one from it,
  // so a dropout colour is not offered there at all rather than taken and ignored.
  if (IsColour(tag)) return false;
  const DriverMembersC& m = tag.Members();
  return (Back(tag) ? m.m_BackDropOutSupported : m.m_FrontDropOutSupported) != 0;
}

SDKChoicePtrC DropOutBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  if (!(Back(tag) ? m.m_BackDropOutSupported : m.m_FrontDropOutSupported)) {
    // An unsupported side still gets a list, holding just 0, so a caller always has the off value
    // to choose.
    return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
  }
  static constexpr SDKLongC kColours[] = {0, 1, 2, 3, 4};
  // The count cuts the shared table: 5 takes in the value 4, while 4 stops at 3.
  return ListOf(tag, kColours, m.m_ExtraDropOutSupported ? 5 : 4, 0);
}

void DropOutBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  // Only the window form stores here and clears the preference selection itself; the front and
  // back forms hand the write to m_View.
  if (m_Side == Side::kWindow) return StoreWithNotice(tag, i, value);
  m_View.SetLong(tag, i, value);
}

// ---- Moire ----

bool MoireRemoveBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const EnhancePanelSwitchesC& s = EnhanceSwitches(tag);
  if (!s.m_MoireSupported) return false;
  if (tag.Driver().IsMoreDialogOpen()) return true;
  if (IsBlackAndWhite(tag) && tag.LongOf("FilterTextEnhancedEx") != 0 && tag.LongOf("FilterTextEnhancedMode") == 2) {
    return false;
  }
  if (tag.LongOf("FilterAsc") == 1) return false;
  const std::array<int32_t, 2> dpi = EffectiveResolutions(tag);
  // Both directions must exceed the limit to withdraw the tag. With a limit of 400, 600 x 600 is
  // refused but 600 x 300 is still offered; exactly 400 does not exceed it.
  return !(dpi[0] > s.m_MoireResolutionLimit && dpi[1] > s.m_MoireResolutionLimit);
}

SDKChoicePtrC MoireRemoveBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  static constexpr SDKLongC kAll[] = {1, 2, 3};
  static constexpr SDKLongC kAt300[] = {1, 3};
  // At 300 dpi the high-speed reduction has nothing to gain.
  if (Dpi(tag, "XResolution") == 300 && !tag.Driver().IsMoreDialogOpen()) return ListOf(tag, kAt300, 2, 1);
  return ListOf(tag, kAll, 3, 1);
}

// ---- Image quality ----

bool ImageQualityBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (!EnhanceSwitches(tag).m_ImageQualitySupported) return false;
  if (tag.Driver().IsMoreDialogOpen()) return true;
  const std::array<int32_t, 2> dpi = EffectiveResolutions(tag);
  // One direction at 400 dpi is enough: 400 x 200 is offered, 300 x 300 is not.
  return !(dpi[0] < kQualityResolution && dpi[1] < kQualityResolution);
}

SDKChoicePtrC ImageQualityBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  static constexpr SDKLongC kBoth[] = {0, 1};
  if (!tag.Driver().IsFrontBackSameCondition()) {
    const std::array<int32_t, 2> dpi = EffectiveResolutions(tag);
    // With differing sides and either direction at 400 dpi or more, 1 is the only choice. GetLong
    // makes the same test and answers 1, so the two must change together or the tag could read a
    // value outside its list.
    if (dpi[0] >= kQualityResolution || dpi[1] >= kQualityResolution) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(1);
  }
  return ListOf(tag, kBoth, 2, 0);
}

int32_t ImageQualityBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  if (!tag.Driver().IsFrontBackSameCondition()) {
    const std::array<int32_t, 2> dpi = EffectiveResolutions(tag);
    if (dpi[0] >= kQualityResolution || dpi[1] >= kQualityResolution) return 1;
  }
  return tag.BaseGetLong(i);
}

int32_t ImageQualityBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  // While the tag is unavailable its value follows the moire setting: a supported model reads 1
  // when that is 3, and 0 otherwise.
  return EnhanceSwitches(tag).m_ImageQualitySupported && tag.LongOf("TagMoireRemove") == 3 ? 1 : 0;
}

// ---- Dust and notch erasure ----

bool EraseBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const EnhancePanelSwitchesC& s = EnhanceSwitches(tag);
  const bool basic = IsBasicDialogOpen(tag);
  // In a basic dialog, erasure is withheld for gray and colour unless page type detection is on.
  // This comes before the notch test, so it binds both forms.
  if (basic && !IsBlackAndWhite(tag) && tag.LongOf("DetectPageType") == 0) return false;
  if (m_Notch) return s.m_NotchEraseSupported != 0;
  // Index 2 is the third entry of the dither list, and it counts only while text enhancement is
  // off.
  const bool thirdDither = tag.LongOf("FilterTextEnhanced") == 0 && IsDitherChoice(tag, 2);
  if (basic && thirdDither) return false;
  // Outside a scan, a page load or a pre-scan, the third dither does not withdraw dust erasure, so
  // the setting stays open to change; within them it does. The basic dialog case has already been
  // refused above.
  if (!InScanningContext(tag)) return s.m_DustEraseSupported != 0;
  return s.m_DustEraseSupported != 0 && !thirdDither;
}

// ---- Enhanced colour ----

const char* EnhancedColorBehaviourC::Target(const CatalogueTagI& tag) const {
  // The internal kind has a tag of its own; the other kinds follow the current document place, so
  // one read or write reaches the flatbed's tag or the feeder's. GetLong and SetLong both go
  // through here and so agree on the tag.
  if (m_Kind == Kind::kInternal) return "FilterEnhancedColor";
  return tag.LongOf("DocumentPlace") == kDocumentPlaceFlatbed ? "FilterEnhancedColorFlatbed" : "FilterEnhancedColorFeeder";
}

bool EnhancedColorBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  switch (m_Kind) {
    case Kind::kFeeder:
      return m.m_EnhancedColorFeederSupported && (tag.Driver().IsMoreDialogOpen() || IsColour(tag));
    case Kind::kFlatbed:
      return m.m_EnhancedColorFlatbedSupported && (tag.Driver().IsMoreDialogOpen() || IsColour(tag));
    case Kind::kInternal:
      // Support on either paper path will do, but the horizontal resolution must stay under 600:
      // 599 passes, 600 does not.
      return (m.m_EnhancedColorFeederSupported || m.m_EnhancedColorFlatbedSupported) &&
             Dpi(tag, "XResolution") < kInternalEnhancedColorLimit;
    case Kind::kSelector:
      break;
  }
  return true;
}

int32_t EnhancedColorBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const { return tag.LongOf(Target(tag)); }

void EnhancedColorBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  if (SDKTagBaseC* const target = tag.Find(Target(tag))) target->SetLong(0, value);
}

// ---- Transparency and ground colour ----

bool GroundColorRemoveBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const EnhancePanelSwitchesC& s = EnhanceSwitches(tag);
  if (!s.m_TransparencySupported) return false;
  if (IsBlackAndWhite(tag) && tag.LongOf("FilterTextEnhancedEx") != 0) return false;
  const bool loadingOrScanning = tag.Driver().GetScanState() != 0 || tag.Members().m_Spine.m_PageLoadedRunning.load();
  // During a scan or a page load the tag stays offered only on models whose switch allows it.
  if (loadingOrScanning && !s.m_PreScanDuringScan) return false;
  // The DisableTags group of the pre-scan settings, as the row gives it.
  if (!tag.RuleAvailable()) return false;
  if (tag.LongOf("DetectPageType") != 0) {
    // The guard lives to the end of this block, so the dither and text enhancement below are read
    // while it holds its window. Those reads must stay inside its scope.
    WindowGuardC guard(tag.Driver(), 2);
    const bool groundColour = s.m_GroundColor[0] || s.m_GroundColor[1] || s.m_GroundColor[2];
    if (IsDitherChoice(tag, 1) && groundColour && tag.LongOf("FilterTextEnhancedEx") != 0) return false;
  }
  return true;
}

bool TransparencyTypeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (!tag.Driver().IsTwainMode()) return false;
  // Page type detection counts like black and white here, since a detected page may turn out to be
  // black and white.
  return IsBlackAndWhite(tag) || tag.LongOf("DetectPageType") != 0;
}

// ---- Rotation and direction ----

namespace {
constexpr int32_t kOptionRotationBit = 1 << 3;
std::atomic<bool> g_RotationBusy{false};
}  // namespace

int32_t RotationPageBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  // Bit 3 of OptionUnit, value 8, opens the reading on a model that does not show rotation: 8 or
  // 12 does, 7 does not. With neither, the tag reads 0 even if the page size is rotated.
  if (!EnhanceSwitches(tag).m_RotationShown && !(tag.LongOf("OptionUnit") & kOptionRotationBit)) return 0;
  return tag.LongOf("PageSizeRotated") != 0 ? 1 : 0;
}

void RotationPageBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // The flag is taken in one step, and a call that finds it set returns at once. This stops a
  // write to PageSizeRotated or PageSize that leads back here from recursing. The early return
  // comes before Release exists, so the inner call cannot clear the outer call's flag.
  if (g_RotationBusy.exchange(true)) return;
  // Clears the flag on every way out, the unsupported return and an exception included.
  struct Release {
    ~Release() { g_RotationBusy.store(false); }
  } release;
  if (!EnhanceSwitches(tag).m_RotationSupported) return;
  if (SDKTagBaseC* const rotated = tag.Find("PageSizeRotated")) rotated->SetLong(0, value != 0 ? 1 : 0);
  // PageSize re-reads its entry: its own text written back recomputes the area.
  if (SDKTagBaseC* const pageSize = tag.Find("PageSize")) {
    // Copied first, so the text handed to SetAscii does not lie in storage the tag may rewrite
    // meanwhile. An empty or missing text is not written back.
    const std::string text = pageSize->GetAscii() ? pageSize->GetAscii() : "";
    if (!text.empty()) pageSize->SetAscii(text.c_str());
  }
}

bool RecognizeDirectionBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return !EnhanceSwitches(tag).m_AutoSizeLock;
}

void RecognizeDirectionBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = tag.BaseGetLong(i);
  // Only the step from 0 to 1 sends the model's code; writing 1 again leaves the orientation as it
  // is.
  if (before == 0 && value == 1) tag.Driver().SetDataOrientationCode(EnhanceSwitches(tag).m_RecognizedDirectionCode);
  tag.BaseSetLong(i, value);
  if (before == 1 && value == 0) {
    // The code the dialogs chose, as stored: the tag reads DataOrientation, which still holds the
    // recognised direction.
    const auto* scan = dynamic_cast<const CatalogueTagI*>(tag.Driver().FindTagByName("OxaScanOrientation"));
    // The base read gets past the tag's own reading to the stored code. If the tag is not found or
    // is not a catalogue tag, code 1 is used.
    tag.Driver().SetDataOrientationCode(scan ? scan->BaseGetLong(0) : 1);
  }
  if (tag.BaseGetLong(i) != before) tag.Driver().Tags().Notices().ClearPreferenceSelection();
}

// ---- The custom dialog request ----

void CustomDialogBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // The tag's value holds 32 bits; the request's whole address came with the message.
  const uintptr_t pending = tag.Members().m_EnhancePanel.m_PendingCustomDialog.exchange(0);
  const void* const address =
      pending != 0 && static_cast<int32_t>(pending) == value ? reinterpret_cast<const void*>(pending) : nullptr;
  // Zero without a matching address is no request; it just resets the result.
  if (!address && value == 0) {
    m_Result = 0;
    return;
  }
  CustomDialogRequest read;
  const CustomDialogRequest* const request = address && ReadCustomDialogRequest(address, read) ? &read : nullptr;
  // No address, a request that cannot be read and a request of another kind all end in the same
  // error code.
  if (!request || request->kind != kCustomDialogDropOut) {
    m_Result = kErrBadRequest;
    return;
  }
  SDKTagBaseC* const rgb = tag.Find("DropOutRGB");
  if (!rgb || !rgb->IsAvailable()) return;
  // The colour dropout dialog belongs to the settings dialogs; until they come the request is
  // checked and answered, and the settings stay as they are.
  WriteTraceLogF("CustomDialog: colour dialog for 0x%06x not shown", request->initial);
}

// ---- E_DocumentTag ----

int32_t PlainValueBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const { return tag.BaseGetLong(i); }

// Stores with no comparison and no notice, so unlike StoreWithNotice it leaves the preference
// selection alone.
void PlainValueBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) { tag.BaseSetLong(i, value); }
