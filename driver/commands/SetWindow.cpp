// MODE SELECT and SET WINDOW: the measurement unit and each side's window, built from the tags of
// the selected window, the member block and, in the re-sampling pass, the rescan request.
#include "driver/commands/SetWindow.h"

#include <algorithm>
#include <cstdlib>

#include "driver/commands/ScanSetupState.h"
#include "driver/commands/ScanSetupTags.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/ScanAreaGeometry.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowMargin.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "driver/tags/behaviours/FormatBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"

namespace {

// Tells the scanner its measurement unit and then the window of each side. WindowBuilder does SET
// WINDOW for both driver classes, which differ in the WindowRules they pass: it selects the side's
// tags, puts rectangle, levels and composition into one data block, records that block in the scan
// setup state and sends it. Positions are counted in the base unit that ModeSelect sends. The
// first pass saves each side's rectangle and the re-sampling pass keeps its own inside it, so the
// passes must run in that order.
constexpr int32_t kContrastSteps = 7;
// Device levels run from 1 to 255.
constexpr int32_t kLevelSpan = 254;
// A margin of 10 mm above the sheet when the size is detected by the device.
constexpr int32_t kAutoSizeTopMarginMm = 10;
// Of the FilterTextEnhancedMode values, only this one and the next make Levels use the
// text-enhancement tags and Composition set AEmode 3.
constexpr int32_t kTextEnhanceDevice = 2;
constexpr int32_t kTextEnhanceDeviceGamma = 3;
constexpr int32_t kCompressionJpegTag = 6;
// With this bit set in TagReadPage, Run keeps the tag window that is already selected.
constexpr int32_t kReadPageNoSideWindow = 0x4;

// What the common class and the model do differently.
struct WindowRules {
  bool HighSpeed;
  bool Jpeg;
  // Whether the back side may use brightness and contrast tags of its own.
  bool BackLevels;
  // The automatic-size margin: the Margin tag (model) or Marginmm (common).
  const char* MarginTag;
};
constexpr WindowRules kModelRules{.HighSpeed = true, .Jpeg = true, .BackLevels = true, .MarginTag = "Margin"};
constexpr WindowRules kCommonRules{.HighSpeed = false, .Jpeg = false, .BackLevels = false, .MarginTag = "Marginmm"};

// The casts bring back the sign, since a top edge above the sheet is negative.
void TraceWindow(const SetWindowData& data) {
  WriteTraceLogF(
      "SetWindowData  XAxisUpperLeft=%d, YAxisUpperLeft=%d, WindowWidth=%d, WindowLength=%d, XAxisResolution=%d, "
      "YAxisResolution=%d",
      static_cast<int32_t>(data.Get(SetWindowData::XAxisUpperLeft)),
      static_cast<int32_t>(data.Get(SetWindowData::YAxisUpperLeft)),
      static_cast<int32_t>(data.Get(SetWindowData::WindowWidth)),
      static_cast<int32_t>(data.Get(SetWindowData::WindowLength)),
      static_cast<int32_t>(data.Get(SetWindowData::XAxisResolution)),
      static_cast<int32_t>(data.Get(SetWindowData::YAxisResolution)));
}

// A negative position keeps its two's complement bits: -118 becomes 0xFFFFFF8A.
uint32_t Word(int32_t value) { return static_cast<uint32_t>(value); }

// Moves [start, start + size) inside [low, high): the start first, then the end.
int32_t ClampInto(int32_t start, int32_t size, int32_t low, int32_t high) {
  // ClampInto(950, 100, 0, 1000) gives 900. The size is never changed, and the end bound is
  // applied last and wins: ClampInto(0, 100, 20, 80) goes to 20 and then to -20.
  if (start < low) start = low;
  if (start + size > high) start = high - size;
  return start;
}

}  // namespace

// Steps 1, 4 and 7 give 1, 128 and 255. The step is not checked here, so the caller has to keep it
// in 1 to 7.
int32_t ContrastStepToDevice(int32_t step) { return (step * kLevelSpan - kLevelSpan) / (kContrastSteps - 1) + 1; }

int32_t AscStepToDevice(int32_t step, int32_t steps) {
  // Keeps the divisor below from becoming zero or negative.
  if (steps < 2) return 1;
  // With 5 steps, step 3 gives 508 / 4 + 1 = 128.
  return (step * kLevelSpan - kLevelSpan) / (steps - 1) + 1;
}

// Added 1 and final mask together round up to an even count: 2550 one-bit pixels need 319 bytes
// and give 320, 2551 grey pixels give 2552, 3 colour pixels need 9 and give 10. Any depth other
// than 1 counts as one byte per sample, and colour as three samples.
int32_t WindowLineBytes(int32_t pixels, int32_t bitsPerPixel, int32_t composition) {
  int32_t bytes = 0;
  if (bitsPerPixel == 1) {
    bytes = (pixels + 7) / 8 + 1;
  } else {
    bytes = pixels * (composition == kCompositionColour ? 3 : 1) + 1;
  }
  return bytes & ~1;
}

// Not padded to an even count, unlike WindowLineBytes: 2550 one-bit pixels give 319. Here
// bitsPerPixel has to cover all channels of a pixel. The product is formed in 64 bits so that it
// cannot overflow.
int64_t WindowTransferLineBytes(int32_t pixels, int32_t bitsPerPixel) {
  return (int64_t{pixels} * bitsPerPixel + 7) / 8;
}

// ---- MODE SELECT ----

// The device answers every position in the unit it was told last: the member block keeps it.
int32_t OxaDriverC::ModeSelect() {
  ModeSelectCDB cdb;
  ModeSelectUnitsPage page;
  // The unit is the X resolution of the tags, so at 300 dpi positions count in 1/300 inch. The
  // mask is applied before both uses, so the member block holds the very value that was sent.
  const int32_t unit = static_cast<int32_t>(Word(TagDpi(*this, "XResolution")) & 0xFFFFu);
  page.Set(ModeSelectUnitsPage::MeasurementUnitDivisor, static_cast<uint32_t>(unit));
  ExecWrite(&cdb, static_cast<const SDKCmdC*>(&page), kUnitsPageLength);
  // Stored after the command, so that an exception from ExecWrite leaves the previous unit on
  // record.
  pM->m_BaseUnit = unit;
  WriteTraceLog("ModeSelect");
  return 0;
}

// Same exchange as in the common class, but the unit comes from GetBaseUnit and not from the
// resolution tag.
int32_t BrskDriverC::ModeSelect() {
  ModeSelectCDB cdb;
  ModeSelectUnitsPage page;
  const int32_t unit = static_cast<int32_t>(Word(GetBaseUnit()) & 0xFFFFu);
  page.Set(ModeSelectUnitsPage::MeasurementUnitDivisor, static_cast<uint32_t>(unit));
  ExecWrite(&cdb, static_cast<const SDKCmdC*>(&page), kUnitsPageLength);
  pM->m_BaseUnit = unit;
  WriteTraceLog("ModeSelect");
  return 0;
}

// Sends the block with its built-in values: no tag is read and the scan setup state is not
// updated.
int32_t BrskDriverC::SetWindowSimple() {
  SetWindowCDB cdb;
  SetWindowDataSimple data;
  ExecWrite(&cdb, static_cast<const SDKCmdC*>(&data), kWindowDataLength);
  WriteTraceLog("SetWindow");
  return 0;
}

// The unit goes first because the device reads the window's positions in it.
int32_t BrskDriverC::PrepareSimpleWindow() {
  ModeSelect();
  SetWindowSimple();
  return 0;
}

// ---- SET WINDOW ----

namespace {

// One window of a side, for either class.
class WindowBuilder {
 public:
  // Any non-zero Side counts as the back. The request and the rules are held by reference, so the
  // builder must not outlive them; both SetWindow methods use it as a temporary within one
  // statement.
  WindowBuilder(OxaDriverC& driver, const SetWindowParam& param, const WindowRules& rules)
      : d(driver), m(*driver.Members()), p(param), r(rules), side(param.Side == 0 ? kSideFront : kSideBack) {}

  // The order of the steps matters: Rectangle needs the resolutions, Composition may replace what
  // Levels set, and Record reads the finished block back.
  void Run() {
    // 1. The side's window of the tags for the whole call.
    WindowGuardC guard(d);
    // The tag may be zero or negative; 0 and -1 both give 1. The sign is chosen anew below.
    const int32_t n = std::max(std::abs(TagLong(d, "Window", 1)), 1);
    if ((TagLong(d, "TagReadPage") & kReadPageNoSideWindow) == 0) {
      // Reverse scanning swaps the tag windows: with n = 2 the front selects 2 normally and -2 in
      // reverse. The member side does not change, so the state arrays and the window id still
      // follow the request.
      const bool front = (side == kSideFront) != (TagLong(d, "ReverseScanType") != 0);
      guard.Select(front ? n : -n);
    }
    SetWindowCDB cdb;
    // Zero in the request leaves the resolution to the tag.
    xres = p.XResolution != 0 ? p.XResolution : TagDpi(d, "XResolution");
    yres = p.YResolution != 0 ? p.YResolution : TagDpi(d, "YResolution");
    data.Set(SetWindowData::XAxisResolution, Word(xres) & 0xFFFFu);
    data.Set(SetWindowData::YAxisResolution, Word(yres) & 0xFFFFu);
    Rectangle();
    Levels();
    Composition();
    const bool pass = m.m_ReSamplingPass != 0;
    // The re-sampling pass uses ids two higher, which keeps them apart from those of the first
    // pass.
    data.Set(SetWindowData::WindowIdentifier, Word(side + (pass ? 2 : 0)));
    const bool textGamma = TagLong(d, "FilterTextEnhanced") != 0 &&
                           TagLong(d, "FilterTextEnhancedMode") == kTextEnhanceDeviceGamma;
    data.Set(SetWindowData::GRC, TagLong(d, "Gamma") != 0 || textGamma ? 1 : 0);
    if (r.HighSpeed) data.Set(SetWindowData::HighSpeed, TagLong(d, "TagImageQuality") == 0 ? 1 : 0);
    Record();
    d.ExecWrite(&cdb, static_cast<const SDKCmdC*>(&data), kWindowDataLength);
    WriteTraceLog("SetWindow");
  }

 private:
  // 3.-5. The rectangle in 1/R inch.
  void Rectangle() {
    // Used as a divisor further down, so it must not be zero.
    const int32_t R = d.GetBaseUnit();
    const bool deskew = TagLong(d, "OxaDeskew") != 0;
    const bool autoSize = TagLong(d, "TagAutoSize") != 0;
    const bool detected = m.m_PageState[side].Size.IsValid();
    WindowRectC w;
    int32_t width = 0;
    int32_t length = 0;
    // Nothing has been measured yet, so the window takes the full width and the length the device
    // reports, starting above the sheet.
    if (autoSize && !detected) {
      const VendorInquiryInfo info = d.GetVendorInquiry(false);
      if (info.BasicYResolution == 0) IsisThrow(kErrNoBaseResolution);
      // With R = 300 this is 10 * 300 * 10 / 254 = 118, so the window starts at -118.
      w.Top = -(kAutoSizeTopMarginMm * R * 10 / 254);
      width = d.GetMaxWidthPixels(R);
      // The 64-bit product keeps resolution times length from overflowing before the division.
      length = static_cast<int32_t>(static_cast<int64_t>(R) * info.WindowLength / info.BasicYResolution);
    } else {
      int32_t margin = 0;
      if (autoSize) {
        // For a detected size, deskewing replaces the margin tag by its own fixed margin.
        margin = deskew ? kDeskewMarginMm : TagLong(d, r.MarginTag);
      } else {
        margin = WindowMarginMm(d);
      }
      PageScanRect page;
      d.GetScanRect(&page, R, false);
      PlusArea area{};
      // Only the first reading of a page with a fixed size that will be read again gets the extra
      // millimetre.
      if (!autoSize && m.m_ReSampling.IsFull() && m.m_ReSamplingPass == 0) {
        d.ImageTerritoryPLUS_Margin(area, page, margin + 1, side, R, 0);
        // The page read again is cut out of this one by the difference of the two windows' tops.
        // Its extra millimetre goes to the sides and the bottom only: above the page's own top the
        // device gives no lines of its own (the sheet lies where it lies), so that cut moved the page
        // up by the millimetre.
        const int32_t above = MarginPixels(margin + 1, R, 0) - MarginPixels(margin, R, 0);
        area[kTrueImageYPositionPLUS] += above;
        area[kTrueImageLengthPLUS] -= above;
      } else {
        d.ImageTerritoryPLUS_Margin(area, page, margin, side, R, xres);
      }
      w.Left = area[kTrueImageXPositionPLUS];
      w.Top = area[kTrueImageYPositionPLUS];
      width = area[kTrueImageWidthPLUS];
      length = area[kTrueImageLengthPLUS];
      if (!autoSize) {
        // The same rectangle in pixels: with R = 1200 and 300 dpi, a width of 10200 becomes 2550.
        // An automatic size does not update it.
        m.m_ScanSetup.m_WindowPixels[side] = {
            .Left = w.Left * xres / R, .Top = w.Top * yres / R, .Width = width * xres / R, .Length = length * yres / R};
      }
    }
    SetRect(w.Left, w.Top, width, length);
    TraceWindow(data);
    ScanSetupStateC& s = m.m_ScanSetup;
    if (m.m_ReSamplingPass != 0) {
      // An automatic size without a detected page keeps the full window set above. Otherwise the
      // saved rectangle limits this one, so the side must have been set in the first pass with the
      // same unit.
      if (!autoSize || detected) {
        const WindowRectC& saved = s.m_SavedWindow[side];
        // The device measured the document on the page it read first, from that window's origin.
        if (autoSize) {
          // With a saved Top of -118 and a detected top of 200 the window starts at 82.
          w.Left += saved.Left;
          w.Top += saved.Top;
        }
        w.Left = ClampInto(w.Left, width, saved.Left, saved.Right);
        w.Top = ClampInto(w.Top, length, saved.Top, saved.Bottom);
        SetRect(w.Left, w.Top, width, length);
        TraceWindow(data);
      }
    } else {
      // Right and Bottom lie just past the window, as ClampInto expects of its upper bound.
      s.m_SavedWindow[side] = {.Left = w.Left, .Top = w.Top, .Right = w.Left + width, .Bottom = w.Top + length};
      s.m_SavedXResolution[side] = xres;
      s.m_SavedYResolution[side] = yres;
    }
  }

  void SetRect(int32_t left, int32_t top, int32_t width, int32_t length) {
    data.Set(SetWindowData::XAxisUpperLeft, Word(left));
    data.Set(SetWindowData::YAxisUpperLeft, Word(top));
    data.Set(SetWindowData::WindowWidth, Word(width));
    data.Set(SetWindowData::WindowLength, Word(length));
  }

  // 6. Brightness (also the threshold) and contrast.
  void Levels() {
    // Both stay 0 when text enhancement is on in a mode the device does not handle.
    int32_t b = 0;
    int32_t c = 0;
    const int32_t textMode = TagLong(d, "FilterTextEnhancedMode");
    if (TagLong(d, "FilterAsc") != 0) {
      b = AscStepToDevice(TagLong(d, "FilterAscBrightness"), m.m_ScanSetup.m_BrightnessSteps);
    } else if (TagLong(d, "FilterTextEnhancedEx") != 0) {
      if (textMode == kTextEnhanceDevice || textMode == kTextEnhanceDeviceGamma) {
        b = TextEnhanceBrightnessDevice(textMode);
        c = TagLongAt(d, "TextEnhanceContrast", 0);
      }
    } else {
      // Follows the same swap as the tag window in Run, so in a reverse scan the request's front
      // uses the back levels.
      const bool backSide = (side == kSideBack) != (TagLong(d, "ReverseScanType") != 0);
      const bool backLevels = r.BackLevels && backSide;
      // The request comes first, then the back tag if it is enabled, then the common tag.
      if (p.Brightness != 0) {
        b = p.Brightness;
      } else if (backLevels && TagLong(d, "BrightnessBackEnabled") != 0) {
        b = TagLong(d, "BrightnessBack");
      } else {
        b = TagLong(d, "Brightness");
      }
      // Automatic brightness (-3) is set later from the page's histogram; the device gets its default
      // level, not the low byte of -3, which it would read as nearly full brightness.
      if (b < 1) b = d.GetDefaultBrightness();
      const int32_t step = backLevels && TagLong(d, "ContrastBackEnabled") != 0 ? TagLong(d, "ContrastBack")
                                                                                  : TagLong(d, "Contrast");
      // A contrast in the request is already a device level; only the tag's step is converted.
      c = p.Contrast != 0 ? p.Contrast : ContrastStepToDevice(step);
    }
    SetLevels(b, c);
  }

  int32_t TextEnhanceBrightnessDevice(int32_t textMode) {
    return TextEnhanceLevelBehaviourC::GetDeviceValue(TagLong(d, "TextEnhanceBrightness"), textMode);
  }

  void SetLevels(int32_t b, int32_t c) {
    // Only the low byte is sent, so a level outside 0 to 255 would wrap. The threshold has no
    // source of its own.
    data.Set(SetWindowData::Brightness, Word(b) & 0xFFu);
    data.Set(SetWindowData::Threshold, Word(b) & 0xFFu);
    data.Set(SetWindowData::Contrast, Word(c) & 0xFFu);
  }

  void SetDefaultLevels() {
    SetLevels(d.GetDefaultBrightness(), ContrastStepToDevice(d.GetDefaultContrast()));
  }

  void SetKind(uint8_t composition, int32_t bits) {
    data.Set(SetWindowData::ImageComposition, composition);
    data.Set(SetWindowData::BitsPerPixel, Word(bits) & 0xFFu);
  }

  // 7. Composition and bits per pixel by the request's kind, bits and sub-mode.
  void Composition() {
    const int32_t K = p.ImageKind;
    const int32_t D = p.BitsPerPixel;
    const bool deskew = TagLong(d, "OxaDeskew") != 0;
    // For a bitonal request, sub-mode 1 is tested before deskewing and resets the levels to the
    // defaults. Deskewing also scans in grey but keeps what Levels set.
    if (K == 1 && D == 1) {
      if (p.SubMode == 1) {
        SetKind(kCompositionGrey, 8);
        SetDefaultLevels();
      } else if (deskew) {
        SetKind(kCompositionGrey, 8);
      } else if (p.SubMode == 2) {
        SetKind(kCompositionHalftone, 1);
      } else {
        SetKind(kCompositionLineArt, 1);
        // Plain line art takes the manual tags in place of the result of Levels, unless the
        // request brings its own values.
        const int32_t b = p.Brightness != 0 ? p.Brightness : TagLong(d, "BrightnessManual");
        SetLevels(b, p.Contrast != 0 ? p.Contrast : ContrastStepToDevice(TagLong(d, "ContrastManual")));
      }
      return;
    }
    if (K == 1) {
      JpegChoice();
      SetKind(kCompositionGrey, D);
      return;
    }
    // Reached for any kind other than 1 unless kind and depth are both 0, which leaves the choice
    // to the tags below.
    if (K != 0 || D != 0) {
      JpegChoice();
      SetKind(kCompositionColour, D);
      return;
    }
    const int32_t bits = TagLong(d, "BitsPerSample", 1);
    const int32_t samples = TagLong(d, "SamplesPerPixel", 1);
    if (bits != 1) {
      JpegChoice();
    } else {
      const int32_t textMode = TagLong(d, "FilterTextEnhancedMode");
      int32_t ae = 0;
      if (TagLong(d, "FilterAsc") == 1) {
        ae = 1;
      } else if (TagLong(d, "FilterTextEnhancedEx") != 0 &&
                 (textMode == kTextEnhanceDevice || textMode == kTextEnhanceDeviceGamma)) {
        ae = 3;
      }
      data.Set(SetWindowData::AEmode, Word(ae));
    }
    if (samples != 1) {
      // The depth is per channel: colour is sent with 8 bits, and WindowLineBytes supplies the
      // factor 3.
      SetKind(kCompositionColour, 8);
    } else if (bits != 1) {
      SetKind(kCompositionGrey, 8);
    } else {
      SetKind(kCompositionLineArt, 1);
      // The current page's depth decides when it is known; 0 falls back to the tag, which is 1 in
      // this branch. For a page of another depth line art stays.
      const int32_t pageBits = m.m_NowImageParameter.BitsPerSample != 0 ? m.m_NowImageParameter.BitsPerSample : bits;
      if (pageBits == 1) {
        // The first match wins: text enhancement scans in grey at default levels, bitonal-in-grey
        // keeps the levels already set, and halftone is considered last.
        if (TagLong(d, "FilterTextEnhanced") != 0) {
          SetKind(kCompositionGrey, 8);
          SetDefaultLevels();
        } else if (d.IsBitonalScannedInGray()) {
          SetKind(kCompositionGrey, 8);
        } else if (DitherBehaviourC::IsChoiceIndex2(d)) {
          SetKind(kCompositionHalftone, 1);
        }
      }
    }
  }

  void JpegChoice() {
    // On this early return, and when neither case below applies, the compression fields keep the
    // block's initial values.
    if (!r.Jpeg || TagLong(d, "TagPreScan") != 0) return;
    if (m.m_NowImageParameter.Compression == kCompressionJpegTag) {
      data.Set(SetWindowData::CompressionType, kCompressionJpeg);
      data.Set(SetWindowData::CompressionArgument, Word(TagLong(d, "JpegCompressionFactor")) & 0xFFu);
    } else if (TagLong(d, "TransferMode") == 1) {
      data.Set(SetWindowData::CompressionType, kCompressionJpeg);
      data.Set(SetWindowData::CompressionArgument, Word(TagLong(d, "TransferHighJpegQuality")) & 0xFFu);
    }
  }

  // 10. What was sent, read back from the block, and the side's window size.
  void Record() {
    ScanSetupStateC& s = m.m_ScanSetup;
    // Reading back from the block records the values after masking and clamping, not those that
    // were asked for.
    const auto get = [&](SetWindowData::Id id) { return static_cast<int32_t>(data.Get(id)); };
    SentWindowC& sent = s.m_LastWindow;
    sent.Rotation = get(SetWindowData::Rotation);
    s.m_Rotation[side] = sent.Rotation;
    s.m_LastRotation = sent.Rotation;
    sent.BitsPerPixel = get(SetWindowData::BitsPerPixel);
    sent.Composition = get(SetWindowData::ImageComposition);
    sent.CompressionType = get(SetWindowData::CompressionType);
    sent.XResolution = get(SetWindowData::XAxisResolution);
    sent.YResolution = get(SetWindowData::YAxisResolution);
    sent.Left = get(SetWindowData::XAxisUpperLeft);
    sent.Top = get(SetWindowData::YAxisUpperLeft);
    sent.Width = get(SetWindowData::WindowWidth);
    sent.Length = get(SetWindowData::WindowLength);
    sent.WindowId = get(SetWindowData::WindowIdentifier);
    s.m_WindowTone[side] = {.Brightness = get(SetWindowData::Brightness),
                            .Contrast = get(SetWindowData::Contrast),
                            .Composition = sent.Composition};
    const int32_t unit = d.GetBaseUnit();
    int32_t width = sent.Width;
    int32_t length = sent.Length;
    if (sent.Rotation == 90 || sent.Rotation == 270) std::swap(width, length);
    WindowSizeC& size = s.m_WindowSize[side];
    // With unit 1200 and 300 dpi, a width of 10200 gives 2550 pixels.
    size.Pixels = static_cast<int32_t>(static_cast<int64_t>(sent.XResolution) * width / unit);
    size.Lines = static_cast<int32_t>(static_cast<int64_t>(sent.XResolution) * length / unit);
    size.BytesPerLine = WindowLineBytes(size.Pixels, sent.BitsPerPixel, sent.Composition);
    // Leaves room for 16 lines more than the window has; the product is formed in 64 bits.
    size.BufferSize = static_cast<int64_t>(size.Lines + 16) * size.BytesPerLine;
  }

  OxaDriverC& d;
  DriverMembersC& m;
  const SetWindowParam& p;
  const WindowRules& r;
  const int32_t side;
  SetWindowData data;
  int32_t xres = 0;
  int32_t yres = 0;
};

}  // namespace

// The common rules leave high speed, JPEG and separate back levels out of the block and read the
// margin from Marginmm.
int32_t OxaDriverC::SetWindow(const SetWindowParam& param) {
  WindowBuilder(*this, param, kCommonRules).Run();
  return 0;
}

int32_t BrskDriverC::SetWindow(const SetWindowParam& param) {
  WindowBuilder(*this, param, kModelRules).Run();
  return 0;
}
