// Window, resolution, scan-area and page-size tags.
#include "framework/stdtags/StdAreaTags.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/settings/Setscan.h"
#include "framework/values/PackRational16.h"
#include "framework/values/RatText.h"

namespace {

using D = SDKStdLongDesc;
using enum SDKStdTagId;

// A fallback description, since GetChoices builds its own set and cuts it to the single value 0
// when the tag has no number. GetChoiceText reads -1, 0 and 1 as Back, Both and Front.
const SDKStdLongDesc kWindowDesc{
    .name = "Window", .number = ISIS_TAG_WINDOW, .kind = D::kRange, .minimum = -1, .maximum = 1, .step = 1};
const SDKStdLongDesc kSubWindowDesc{
    .name = "SubWindow", .number = ISIS_TAG_SUB_WINDOW, .kind = D::kList, .values = {0}};
// No maximum stands here because SDKStdWindowCountC derives the real top from the SubWindow
// choices each time a set is asked for.
const SDKStdLongDesc kSubWindowCountDesc{
    .name = "SubWindowCount", .number = ISIS_TAG_SUB_WINDOW_COUNT, .saved = true, .kind = D::kRange, .step = 1};
const SDKStdLongDesc kWindowCountFrontDesc{
    .name = "WindowCountFront", .number = ISIS_TAG_WINDOW_COUNT_FRONT, .saved = true, .kind = D::kRange, .minimum = 1,
    .maximum = 1, .step = 1, .defaultValue = 1};
const SDKStdLongDesc kWindowCountBackDesc{
    .name = "WindowCountBack", .number = ISIS_TAG_WINDOW_COUNT_BACK, .saved = true, .kind = D::kRange, .minimum = 1,
    .maximum = 1, .step = 1, .defaultValue = 1};
const SDKStdLongDesc kUnitsDesc{
    .name = "Units", .number = ISIS_TAG_UNITS, .saved = true, .kind = D::kList, .values = {0, 1, 2, 3},
    .defaultValue = 1};
const SDKStdLongDesc kSnapCoordsDesc{
    .name = "SnapCoords", .saved = true, .kind = D::kList, .values = {0, 1}, .defaultValue = 1};
// The four pixel tags take only name, number and step from these. Their bounds depend on
// resolution, alignment and position, so SDKStdAreaPixelC::GetChoices computes them on each call.
const SDKStdLongDesc kXPositionDesc{.name = "XPosition", .number = ISIS_TAG_XPOSITION, .kind = D::kRange, .step = 1};
const SDKStdLongDesc kYPositionDesc{.name = "YPosition", .number = ISIS_TAG_YPOSITION, .kind = D::kRange, .step = 1};
const SDKStdLongDesc kImageWidthDesc{
    .name = "ImageWidth", .number = ISIS_TAG_IMAGE_WIDTH, .kind = D::kRange, .step = 1};
const SDKStdLongDesc kImageLengthDesc{
    .name = "ImageLength", .number = ISIS_TAG_IMAGE_LENGTH, .kind = D::kRange, .step = 1};

// The default branch serves kLength, but it would also catch a Part added later, which would then
// appear under the name ImageLength.
const SDKStdLongDesc& PixelDesc(SDKStdAreaInchC::Part part) {
  switch (part) {
    case SDKStdAreaInchC::Part::kXPosition:
      return kXPositionDesc;
    case SDKStdAreaInchC::Part::kYPosition:
      return kYPositionDesc;
    case SDKStdAreaInchC::Part::kWidth:
      return kImageWidthDesc;
    default:
      return kImageLengthDesc;
  }
}

// Extreme choices of a set as longs (0 for an empty set).
int32_t Largest(const SDKChoiceBaseC* set) {
  // A missing tag reaches this as a null set, so callers need no check of their own and get 0.
  if (!set || set->GetCount() == 0) return 0;
  int32_t best = set->GetLong(0);
  // A range is read at its end instead of being walked value by value, which could take thousands
  // of steps.
  if (set->GetFlags() & SDK_CHOICE_RANGE) return set->GetLong(SDK_CHOICE_LAST);
  for (int32_t k = 1; k < set->GetCount(); ++k) best = std::max(best, set->GetLong(k));
  return best;
}

// Mirror of Largest. For window choices the result is zero or negative when back windows exist,
// and the back count negates it.
int32_t Smallest(const SDKChoiceBaseC* set) {
  if (!set || set->GetCount() == 0) return 0;
  int32_t best = set->GetLong(0);
  if (set->GetFlags() & SDK_CHOICE_RANGE) return set->GetLong(SDK_CHOICE_FIRST);
  for (int32_t k = 1; k < set->GetCount(); ++k) best = std::min(best, set->GetLong(k));
  return best;
}

// Rounds towards positive infinity, also below zero: 7 over 4 gives (7 + 3) / 4 = 2, and -7 over 4
// gives -(7 / 4) = -1. A divisor of zero or less returns the dividend unchanged instead of
// dividing.
int64_t CeilDiv(int64_t a, int64_t b) { return b <= 0 ? a : (a >= 0 ? (a + b - 1) / b : -((-a) / b)); }

// The result is above zero in each case, which lets the pixel and inch conversions divide by it
// without a test. A missing tag, or a value of zero or less, counts as a resolution of 1.
SDKRatC ResolutionOf(const SDKDriverBaseC& driver, int32_t axis) {
  SDKTagBaseC* tag = driver.StdTag(axis == SDK_AXIS_X ? kXResolution : kYResolution);
  SDKRatC r = tag ? tag->GetValidRat(0, false) : SDKRatC(1);
  if (r.m_Num <= 0) r = SDKRatC(1);
  return r;
}

// Whether a resolution is one the device gives: a scan at any other would come out at the default
// resolution without a word, so a setter refuses it.
bool Offered(const SDKChoicePtrC& choices, const SDKRatC& value) {
  // Without a set there is nothing to measure against, so the value passes.
  if (!choices) return true;
  const uint32_t flags = choices->GetFlags();
  if (flags & SDK_CHOICE_RANGE) {
    // Both ends belong to the range, and a step of 0 allows each value between them. Otherwise the
    // value must lie a whole number of steps above the first: with first 100 and step 50, 250 is 3
    // steps and passes, while 225 is 5/2 steps, differs from its conversion to a long and is
    // refused.
    const SDKRatC first = choices->GetRat(SDK_CHOICE_FIRST), step = choices->GetRat(SDK_CHOICE_STEP);
    if (value < first || value > choices->GetRat(SDK_CHOICE_LAST)) return false;
    if (step.m_Num == 0) return true;
    const SDKRatC steps = (value - first) / step;
    return steps == SDKRatC(static_cast<long>(steps));
  }
  // List entries are compared as exact rationals, with no tolerance and no rounding to the nearest
  // entry.
  if (flags & SDK_CHOICE_LIST) {
    for (int32_t k = 0; k < choices->GetCount(); ++k) {
      if (choices->GetRat(k) == value) return true;
    }
    return false;
  }
  // A set flagged as neither range nor list does not restrict the value.
  return true;
}

// The resolution set of the current image type for one axis.
const SDKResolutionSetC& ResolutionSet(SDKDriverBaseC& driver, bool y) {
  // The array holds three sets for X followed by three for Y, picked by image type. Type 1 reads
  // index 1 for X and 4 for Y; the clamp keeps an odd type inside the array, so 5 is read as 2.
  const int32_t type = std::clamp(driver.GetImageType(), 0, 2);
  return driver.Features().m_ResolutionSets[static_cast<size_t>(type + (y ? 3 : 0))];
}

// Turns a feature description into a choice set. It cannot handle kFollowsX, so the Y tag must
// pass the X set in its place.
SDKChoicePtrC ResolutionChoices(const SDKResolutionSetC& set, const CBaseChoiceManager* manager) {
  if (set.m_Kind == SDKResolutionSetC::kRange) {
    return SDKChoicePtrC::Make<SDKChoiceRangeC>(set.m_Minimum, set.m_Maximum, set.m_Step, set.m_Default, 1, manager);
  }
  if (set.m_Kind == SDKResolutionSetC::kList) {
    // An empty list still yields a usable set, holding just the default resolution.
    if (set.m_List.empty()) return SDKChoicePtrC::Make<SDKChoiceOneRatC>(set.m_Default.m_Num, set.m_Default.m_Den);
    return SDKChoicePtrC::Make<SDKChoiceListRatC>(static_cast<int32_t>(set.m_List.size()), set.m_List.data(),
                                                  set.m_Default, manager);
  }
  // Reached for a kind that is neither range nor list, which includes a kFollowsX set that the
  // caller failed to replace.
  IsisThrow(ZIZ_ERR_SOFTWARE);
}

// The image pixel limit across the device direction of an axis, and the resolution it counts in.
int32_t PixelLimit(SDKDriverBaseC& driver, int32_t axis, SDKRatC* resolution) {
  // A missing orientation tag counts as 1. Only the lowest bit of the exclusive or matters: 1 and
  // 1 give 0, not turned; 1 and 2 give 3, whose low bit is set, so turned; 2 and 4 give 6, not
  // turned.
  const int32_t s = driver.StdLong(kScanOrientation, 1);
  const int32_t d = driver.StdLong(kDataOrientation, 1);
  const bool turned = ((s ^ d) & 1) == 1;
  // 3109 counts along Y, 3108 along X; a turned page swaps which axis meets which.
  const bool lengthLimit = axis == SDK_AXIS_X ? turned : !turned;
  *resolution = ResolutionOf(driver, lengthLimit ? SDK_AXIS_Y : SDK_AXIS_X);
  // The limit must be divided by the resolution handed back with it, not by that of the requested
  // axis, since a turned page swaps them. Both callers treat zero or less as no limit.
  return driver.Features().m_ImageLimitPixels[lengthLimit ? 1 : 0];
}

}  // namespace

// ---- Windows ----

const SDKStdLongDesc& SDKStdWindowC::Desc() noexcept { return kWindowDesc; }

// The tag goes without a number unless one of these three source bits is set. GetChoices tests the
// number rather than the bits, so the two cannot disagree.
uint16_t SDKStdWindowC::GetNumber() const { return (F().m_SourceFlags & 0x380u) ? ISIS_TAG_WINDOW : 0; }

SDKChoicePtrC SDKStdWindowC::GetChoices() const {
  if (GetNumber() == 0) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
  return SDKStdRange(-1, 1, 1, 0, GetChoiceManager());
}

// The settings area goes back to 0, the scan area, with each window choice, so an area number
// picked for one window is not carried to the next. The window is stored first, so the reset runs
// with the new window in place.
void SDKStdWindowC::SetLong(int32_t i, int32_t value) {
  SDKStdLongC::SetLong(i, value);
  if (SDKTagBaseC* sub = Tag(kSubWindow)) sub->SetLong(0, 0);
}

const char* SDKStdWindowC::GetChoiceText(int32_t k, int32_t mask) const {
  if (mask != 0) return SDKStdLongC::GetChoiceText(k, mask);
  SDKChoicePtrC choices = GetChoices();
  // With a single choice its value is 0, which would read as Both below; a device with no back
  // side to choose has to say Front.
  if (choices->GetCount() == 1) return Translate("Front");
  const int32_t value = choices->GetLong(k);
  // One buffer per thread serves all calls, so a numbered text lasts only until the next numbered
  // text on the same thread. Callers that keep it must copy it.
  static thread_local char text[64];
  switch (value) {
    case -1:
      return Translate("Back");
    case 0:
      return Translate("Both");
    case 1:
      return Translate("Front");
    default:
      break;
  }
  // The sign only picks the side and is dropped from the text: -3 reads "Back Window 3" and 2
  // reads "Front Window 2".
  if (value < -1) {
    SDKStdFillNumbers(text, sizeof text, Translate("Back Window %d"), {-static_cast<long>(value)});
  } else {
    SDKStdFillNumbers(text, sizeof text, Translate("Front Window %d"), {value});
  }
  return text;
}

const SDKStdLongDesc& SDKStdSubWindowC::Desc() noexcept { return kSubWindowDesc; }

const char* SDKStdSubWindowC::GetChoiceText(int32_t k, int32_t mask) const {
  if (mask != 0) return SDKStdLongC::GetChoiceText(k, mask);
  SDKChoicePtrC choices = GetChoices();
  const int32_t value = choices->GetLong(k);
  if (value == 0) return Translate("Scan Area");
  // Shared by all calls on the thread, as in the window texts: the next numbered area overwrites
  // it.
  static thread_local char text[64];
  SDKStdFillNumbers(text, sizeof text, Translate("Settings Area %d"), {value});
  return text;
}

// The kind is used twice, here for name and number and in GetChoices for the bounds, so a new kind
// needs a branch in both.
SDKStdWindowCountC::SDKStdWindowCountC(SDKDriverBaseC* driver, Kind kind)
    : SDKStdLongC(driver, kind == Kind::kSubWindows ? kSubWindowCountDesc
                          : kind == Kind::kFront     ? kWindowCountFrontDesc
                                                     : kWindowCountBackDesc),
      m_Kind(kind) {}

SDKChoicePtrC SDKStdWindowCountC::GetChoices() const {
  if (m_Kind == Kind::kSubWindows) {
    SDKTagBaseC* sub = Tag(kSubWindow);
    SDKChoicePtrC subs = sub ? sub->GetChoices() : SDKChoicePtrC();
    // The top is the highest settings area on offer: choices 0 to 4 give a range of 0 to 4, and a
    // missing SubWindow tag gives just 0.
    return SDKStdRange(0, std::max(0, Largest(subs)), 1, 0, GetChoiceManager());
  }
  SDKTagBaseC* window = Tag(kWindow);
  SDKChoicePtrC windows = window ? window->GetChoices() : SDKChoicePtrC();
  // Back windows are the negative choices, so their count is the smallest value negated. Choices
  // from -2 to 3 give 3 in front and 2 at the back. A side without windows still gets the range 1
  // to 1, because the count starts at 1.
  const int32_t top = m_Kind == Kind::kFront ? Largest(windows) : -Smallest(windows);
  return SDKStdRange(1, std::max(1, top), 1, 1, GetChoiceManager());
}

// ---- Resolutions ----

SDKChoicePtrC SDKStdXResolutionC::GetChoices() const {
  return ResolutionChoices(ResolutionSet(Driver(), false), GetChoiceManager());
}

// X and Y set each other, and m_Setting ends the circle. Setting X stores the value and calls Y,
// which stores it and, when it follows X, calls back here and returns at once. A call that starts
// at Y passes through X and Y once more and ends the same way.
void SDKStdXResolutionC::SetRat(int32_t i, const SDKRatC& value) {
  if (m_Setting) return;
  m_Setting = true;
  // Clears the flag on each way out, including the throw below. Left set, it would make later
  // calls return without storing anything.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{m_Setting};
  // Checked before the store, so a refused value leaves the old one in place. An unavailable tag
  // skips the check.
  if (IsAvailable() && !Offered(GetChoices(), value)) IsisThrow(ERR_BAD_ARGUMENT);
  SDKTagRatC::SetRat(i, value);
  // Y receives the value even when it has a set of its own. To give the axes different
  // resolutions, set X first and Y after it.
  if (SDKTagBaseC* y = Tag(kYResolution)) y->SetRat(i, value);
  // Comes last so that the area is reset with both resolutions already in place.
  if (LongOf(kUseOldAffects, 0) != 0) Driver().ResetAreaTags();
}

// Looked up anew on each call, because the answer belongs to the image type and can change with
// it.
bool SDKStdYResolutionC::FollowsX() const {
  return ResolutionSet(Driver(), true).m_Kind == SDKResolutionSetC::kFollowsX;
}

SDKChoicePtrC SDKStdYResolutionC::GetChoices() const {
  const SDKResolutionSetC& set = ResolutionSet(Driver(), true);
  if (set.m_Kind != SDKResolutionSetC::kFollowsX) return ResolutionChoices(set, GetChoiceManager());
  return ResolutionChoices(ResolutionSet(Driver(), false), GetChoiceManager());
}

// While Y follows, its own stored value is hidden behind that of X. It is read again once the
// image type gives Y its own set, or when there is no X tag.
SDKRatC SDKStdYResolutionC::GetRat(int32_t i) const {
  if (FollowsX()) {
    if (SDKTagBaseC* x = Tag(kXResolution)) return x->GetRat(i);
  }
  return SDKTagRatC::GetRat(i);
}

void SDKStdYResolutionC::SetRat(int32_t i, const SDKRatC& value) {
  if (IsAvailable() && !Offered(GetChoices(), value)) IsisThrow(ERR_BAD_ARGUMENT);
  SDKTagRatC::SetRat(i, value);
  if (FollowsX()) {
    // X resets the area tags itself when old affects are on, so the other branch does it only for
    // an independent Y.
    if (SDKTagBaseC* x = Tag(kXResolution)) x->SetRat(i, value);
  } else if (LongOf(kUseOldAffects, 0) != 0) {
    Driver().ResetAreaTags();
  }
}

// ---- Units ----

const SDKStdLongDesc& SDKStdUnitsC::Desc() noexcept { return kUnitsDesc; }

const SDKStdLongDesc& SDKStdSnapCoordsC::Desc() noexcept { return kSnapCoordsDesc; }

bool SDKStdSnapCoordsC::IsAvailable() const { return LongOf(kUnits, 1) != 0; }

// ---- The area in inches ----

const char* SDKStdAreaInchC::GetName() const {
  static constexpr const char* kNames[] = {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"};
  // The order of the names must match the order of Part.
  return kNames[static_cast<int>(m_Part)];
}

SDKChoicePtrC SDKStdAreaInchC::GetChoices() const {
  SDKDriverBaseC& driver = Driver();
  const int32_t axis = Axis();
  SDKRatC minimum, maximum;
  driver.GetAxisRange(axis, &minimum, &maximum);
  if (m_Part == Part::kXPosition || m_Part == Part::kYPosition) {
    // A position must leave room for the smallest extent: an axis from 1 to 14 inches allows
    // positions 0 to 13. A device with a maximum below its minimum gets only 0.
    SDKRatC top = maximum - minimum;
    if (top < SDKRatC(0)) top = SDKRatC(0);
    return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(0), top, SDKRatC(0), SDKRatC(0), 1, GetChoiceManager());
  }
  SDKTagBaseC* position = Tag(axis == SDK_AXIS_X ? kXPositionInch : kYPositionInch);
  // The extent depends on the position but not the reverse: the position branch above returns
  // before it looks at any other tag, so the two do not call each other in a circle.
  const SDKRatC offset = position ? position->GetValidRat(0, false) : SDKRatC(0);
  const SDKRatC whole = maximum - offset;
  SDKRatC available = whole;
  SDKRatC resolution;
  const int32_t limit = PixelLimit(driver, axis, &resolution);
  if (limit > 0) {
    // The pixel limit is turned into inches to compare it. With 14 inches, an offset of 2 and a
    // limit of 3000 pixels at 300 per inch, 12 inches remain and the cap lowers the top to 10.
    const SDKRatC capped = SDKRatC(limit) / resolution;
    if (capped < available) available = capped;
  }
  // Keeps the range from turning upside down when the offset or the cap leaves less than the
  // minimum.
  if (available < minimum) available = minimum;
  return SDKChoicePtrC::Make<SDKChoiceRangeC>(minimum, available, SDKRatC(0), whole, 1, GetChoiceManager());
}

const char* SDKStdAreaInchC::GetText(int32_t i, int32_t mask) const {
  const int32_t units = LongOf(kUnits, SDK_UNIT_INCHES);
  // Units other than pixels are a plain conversion of the stored inches. Pixels go through the
  // pixel tag, so the text shows the same aligned number that tag reports.
  if (units != SDK_UNIT_PIXELS) return SDKRatToText(GetRat(i), units);
  static constexpr SDKStdTagId kPixels[] = {kXPosition, kYPosition, kImageWidth, kImageLength};
  SDKTagBaseC* pixels = Tag(kPixels[static_cast<int>(m_Part)]);
  return pixels ? pixels->GetText(i, mask) : SDKTagRatC::GetText(i, mask);
}

void SDKStdAreaInchC::SetTextAt(int32_t i, const char* text, int32_t) {
  const int32_t units = LongOf(kUnits, SDK_UNIT_INCHES);
  // The resolution of this tag's own axis goes along for text typed in pixels. The result enters
  // through SetRat, so inches remain the stored form whatever the unit.
  SetRat(i, SDKTextToRat(text, units, ResolutionOf(Driver(), Axis())));
}

// ---- The area in pixels ----

SDKStdAreaPixelC::SDKStdAreaPixelC(SDKDriverBaseC* driver, SDKStdAreaInchC::Part part)
    : SDKStdLongC(driver, PixelDesc(part)), m_Part(part) {}

int32_t SDKStdAreaPixelC::Axis() const {
  return m_Part == SDKStdAreaInchC::Part::kXPosition || m_Part == SDKStdAreaInchC::Part::kWidth ? SDK_AXIS_X
                                                                                                : SDK_AXIS_Y;
}

// Gives 0 for a start and 1 for an extent, the selector that GetAreaPixels and GetOrientedPixels
// take beside the axis.
int32_t SDKStdAreaPixelC::Which() const {
  return m_Part == SDKStdAreaInchC::Part::kXPosition || m_Part == SDKStdAreaInchC::Part::kYPosition ? 0 : 1;
}

SDKTagBaseC* SDKStdAreaPixelC::InchTag() const {
  static constexpr SDKStdTagId kInches[] = {kXPositionInch, kYPositionInch, kImageWidthInch, kImageLengthInch};
  return Tag(kInches[static_cast<int>(m_Part)]);
}

SDKChoicePtrC SDKStdAreaPixelC::GetChoices() const {
  SDKDriverBaseC& driver = Driver();
  const int32_t axis = Axis();
  int32_t minimum = 0, maximum = 0, extentAlignment = 1, startAlignment = 1;
  // The outputs start with harmless values, and alignments below 1 are raised to 1 further on
  // because they serve as divisors and steps.
  driver.GetAxisLimits(axis, &minimum, &maximum, &extentAlignment, &startAlignment);
  if (Which() == 0) {
    const int64_t a = std::max(startAlignment, 1);
    // Rounded up to a full start step: a maximum of 2550, a minimum of 100 and a step of 8 give
    // 2450, then 307 * 8 = 2456. The subtraction runs in 64 bits so that it cannot overflow.
    const auto top = static_cast<int32_t>(a * CeilDiv(static_cast<int64_t>(maximum) - minimum, a));
    return SDKStdRange(0, std::max(top, 0), static_cast<int32_t>(a), 0, GetChoiceManager());
  }
  const int64_t b = std::max(extentAlignment, 1);
  const int32_t position = driver.GetAreaPixels(axis, 0);
  // The rest of the page is rounded up to the extent step: 2550 less a position of 40 leaves 2510,
  // which a step of 32 turns into 79 * 32 = 2528.
  auto available = static_cast<int32_t>(b * CeilDiv(static_cast<int64_t>(maximum) - position, b));
  SDKRatC unused;
  const int32_t limit = PixelLimit(driver, axis, &unused);
  // The hard pixel limit is rounded down instead, since going over it is not allowed: 2500 with a
  // step of 32 becomes 78 * 32 = 2496.
  if (limit > 0) available = std::min(available, static_cast<int32_t>(limit / b * b));
  available = std::max(available, minimum);
  return SDKStdRange(minimum, available, static_cast<int32_t>(b), available, GetChoiceManager());
}

int32_t SDKStdAreaPixelC::GetLong(int32_t) const { return Driver().GetAreaPixels(Axis(), Which()); }

// Stored as an exact fraction of an inch: 2550 pixels at 300 per inch become 17/2. A later change
// of resolution therefore changes the pixel number and not the inches.
void SDKStdAreaPixelC::SetLong(int32_t i, int32_t value) {
  if (SDKTagBaseC* inches = InchTag()) inches->SetRat(i, SDKRatC(value) / ResolutionOf(Driver(), Axis()));
}

// The scan gets the oriented numbers, while GetLong reports those of the area as the user set it
// up.
int32_t SDKStdAreaPixelC::GetScanLong(int32_t) { return Driver().GetOrientedPixels(Axis(), Which()); }

// Saving, restoring and flushing go to the inch tag, because nothing is stored here that could be
// saved.
void SDKStdAreaPixelC::SaveValue() {
  if (SDKTagBaseC* inches = InchTag()) inches->SaveValue();
}
void SDKStdAreaPixelC::RestoreValue() {
  if (SDKTagBaseC* inches = InchTag()) inches->RestoreValue();
}
void SDKStdAreaPixelC::FlushValue() {
  if (SDKTagBaseC* inches = InchTag()) inches->FlushValue();
}
bool SDKStdAreaPixelC::ResetAllToDefault() {
  SDKTagBaseC* inches = InchTag();
  // Without an inch tag there is nothing to reset, and the driver's busy state is handed back as
  // it stands.
  return inches ? inches->ResetAllToDefault() : Driver().IsTagBusy();
}

// ---- Page sizes ----

void SDKStdPageSizeC::InitValues() {
  SDKTagAsciiC::InitValues();
  // The list has to exist before the search below. The index is cleared first so that a second
  // call cannot keep one from an earlier list.
  Driver().BuildPageSizeList();
  m_CustomIndex = -1;
  const auto& sizes = F().m_PageSizes;
  for (size_t k = 0; k < sizes.size(); ++k) {
    if (strcasecmp(sizes[k].m_Text.Get(), "Custom") == 0) m_CustomIndex = static_cast<int32_t>(k);
  }
}

SDKChoicePtrC SDKStdPageSizeC::GetChoices() const {
  const auto& sizes = F().m_PageSizes;
  SDKTagBaseC* width = Tag(kCustomPageSizeWidthInch);
  SDKTagBaseC* length = Tag(kCustomPageSizeLengthInch);
  // The index dates from InitValues and the list may have been rebuilt since, so it is checked
  // against the present size. Without a Custom entry or its two size tags, the feature list is
  // used as it is.
  if (m_CustomIndex < 0 || static_cast<size_t>(m_CustomIndex) >= sizes.size() || !width || !length) {
    return SDKChoicePtrC::Make<SDKChoiceListAsciiC>(static_cast<int32_t>(sizes.size()), sizes.data(),
                                                    F().m_DefaultPageSize, GetChoiceManager());
  }
  // The features are shared with the scan thread: the Custom entry of now goes into a copy the
  // set owns.
  const size_t n = sizes.size();
  auto entries = std::make_unique<SDKAsciiChoiceItemC[]>(n);
  std::copy(sizes.begin(), sizes.end(), entries.get());
  const SDKRatC w = width->GetValidRat(0, false);
  const SDKRatC l = length->GetValidRat(0, false);
  // The entry carries its width in m_Value1 and its length in m_Value2, each a fraction packed
  // into 32 bits.
  entries[static_cast<size_t>(m_CustomIndex)].m_Value1 = static_cast<int32_t>(PackRational16(w.m_Num, w.m_Den));
  entries[static_cast<size_t>(m_CustomIndex)].m_Value2 = static_cast<int32_t>(PackRational16(l.m_Num, l.m_Den));
  // Built without a manager; the modifications are applied only once the set owns its array.
  auto set = std::make_unique<SDKChoiceListAsciiC>(static_cast<int32_t>(n), entries.get(), F().m_DefaultPageSize,
                                                   nullptr);
  set->SetOwnsArray(true);
  // Must follow SetOwnsArray directly: between the two calls both the set and the pointer own the
  // array, and both would delete it.
  entries.release();
  set->ApplyModifications(GetChoiceManager());
  return SDKChoicePtrC(set.release());
}

// The size is stored before the area is reset, so a text the base refuses by throwing leaves the
// area alone.
void SDKStdPageSizeC::SetAscii(const char* text) {
  SDKTagAsciiC::SetAscii(text);
  Driver().ResetAreaTags();
}

bool SDKStdPageSizeC::IsCustom() const { return strcasecmp(GetAscii(), "Custom") == 0; }

SDKChoicePtrC SDKStdDefaultPageSizeC::GetChoices() const {
  SDKDriverBaseC& driver = Driver();
  // The selected device decides which page sizes exist, so its model's set is made current first.
  // Each device entry carries that set number, which FindAscii returns. A set that takes any text
  // has no list flag and is passed over.
  if (SDKTagBaseC* config = Tag(kConfig1)) {
    SDKChoicePtrC devices = config->GetChoices();
    if (devices && (devices->GetFlags() & SDK_CHOICE_LIST)) {
      // "No Devices Found" names no model: the set in use stays.
      const int32_t set = devices->FindAscii(config->GetAscii(), nullptr);
      if (set > 0) driver.SetCapsSet(set);
    }
  }
  // The list is rebuilt only when the set has changed since the last call here.
  if (driver.GetCapsSet() != m_SetSeen) {
    m_SetSeen = driver.GetCapsSet();
    driver.BuildPageSizeList();
  }
  const SDKFeaturesC& f = driver.Features();
  // The stored choice is this set's default; the model's default stays as the features hold it.
  SDKAsciiChoiceItemC chosen = f.m_DefaultPageSize;
  // The model's default text, cut to 127 characters, is the fallback when nothing is stored under
  // this key.
  chosen.m_Text = SDKAsciiC(GetSetscanString(SDKGetModuleName().c_str(), "DefaultPageSize",
                                             std::string(chosen.m_Text.Get()).substr(0, 127).c_str())
                                .c_str());
  return SDKChoicePtrC::Make<SDKChoiceListAsciiC>(static_cast<int32_t>(f.m_PageSizes.size()), f.m_PageSizes.data(),
                                                  chosen, GetChoiceManager());
}

void SDKStdDefaultPageSizeC::SetAscii(const char* text) {
  SDKTagAsciiC::SetAscii(text);
  // Kept in the settings only once a model's set is in use; -1 means none is. A null text is
  // written as an empty one.
  if (Driver().GetCapsSet() != -1) WriteSetscanString(SDKGetModuleName().c_str(), "DefaultPageSize", text ? text : "");
}
