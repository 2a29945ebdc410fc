#pragma once
// The colour and gamma dialogs of the dialog library "derizi.dll" (C calling convention), with the
// records their callers fill. Every record starts with its size in bytes, which is checked first;
// pointers are native (the records are not the 32-bit layouts of the maker's own library).
//
// Results: 0 OK (the in/out fields written back), 1223 cancelled (nothing written), 87 a bad record
// (nothing shown, nothing written), 8 the dialog could not be made. A dialog that nobody can answer
// (no display and no script registered for its caption, platform/ui/Script.h) is cancelled.

#include <cstddef>
#include <cstdint>

#include "platform/ui/WindowHandle.h"

#ifndef DERIZI_EXPORT
#define DERIZI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

inline constexpr uint32_t kDeriziOk = 0;
inline constexpr uint32_t kDeriziCancelled = 1223;
inline constexpr uint32_t kDeriziBadParameter = 87;
inline constexpr uint32_t kDeriziNoDialog = 8;

// Called once the dialog is set up, with WM_INITDIALOG and its arguments; the answer is not used.
using DeriziInitCallback = intptr_t (*)(platform::ui::HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Translates a text: with a buffer, copies the translation (cut to size, with its zero) and
// returns its length; without one, returns the length + 1.
using DeriziTextCallback = int32_t (*)(const char* text, char* buffer, int32_t size);
// Shows the help of the dialog; the answer is not used.
using DeriziHelpCallback = int32_t (*)(platform::ui::HWND dialog, void* context);

// Services flags.
inline constexpr uint32_t kDeriziHelpButton = 0x1;   // a Help button (with a help callback)
inline constexpr uint32_t kDeriziFactorRow = 0x2;    // gamma: the factor slider
inline constexpr uint32_t kDeriziFreeCurve = 0x4;    // gamma: the free-curve box
inline constexpr uint32_t kDeriziOtherCurves = 0x8;  // gamma: the other channels' curves drawn faint

// The caller's side of a dialog: callbacks, help context, flags, language and title. Any callback
// may be null.
struct DeriziServices {
  uint32_t size = sizeof(DeriziServices);
  DeriziInitCallback init = nullptr;
  DeriziTextCallback text = nullptr;
  DeriziHelpCallback help = nullptr;
  void* helpContext = nullptr;
  uint32_t flags = 0;
  uint32_t languageId = 0;
  const char* title = nullptr;  // null: "Color Settings" / "Gamma Settings"
};

// The colour dialog. The palette shows `hues` columns of hue (1..36) and rows from pale to full
// (`paleRows`, 1..4) then from full to dark (`darkRows`, 1..4; the full row is shared). The range is
// a hue tolerance in degrees, rangeMinimum <= rangeMaximum; a range outside them starts at the
// nearer end.
struct DeriziColorParams {
  uint32_t size = sizeof(DeriziColorParams);
  DeriziServices* services = nullptr;
  uint32_t colour = 0;  // in/out, 0x00BBGGRR
  uint32_t paleRows = 3;
  uint32_t hues = 36;
  uint32_t darkRows = 3;
  uint32_t reserved1 = 0;
  int32_t range = 0;  // in/out
  int32_t rangeMinimum = 0;
  int32_t rangeMaximum = 0;
  uint32_t reserved2 = 0;
};

// The gamma dialog over n channels (1..8), each a table of `entries` levels (2..4096) in
// 0..largestLevel (1..65535), a factor between smallestFactor and largestFactor (0 < smallest <=
// largest <= 100), a free-curve flag (the table as drawn; else the table follows the factor) and a
// colour (0x00BBGGRR) for its curve. On OK the tables hold what each channel's curve is, the
// factors are rounded to tenths. The short form (kDeriziGammaShortSize) ends before
// `documentMode`, which it neither reads nor writes.
struct DeriziGammaDialog {
  uint32_t size = sizeof(DeriziGammaDialog);
  DeriziServices* services = nullptr;
  uint32_t channelCount = 0;
  const char* const* channelNames = nullptr;
  uint32_t entries = 256;
  int32_t* const* tables = nullptr;  // in/out
  int32_t largestLevel = 255;
  float* factors = nullptr;  // in/out
  float largestFactor = 5.0f;
  float smallestFactor = 0.2f;
  int32_t gammaOn = 0;          // in/out
  int32_t* freeCurve = nullptr;  // in/out, 1 or 0 per channel
  const uint32_t* colours = nullptr;
  int32_t documentMode = 0;  // in/out: the "Text document" box
};
inline constexpr uint32_t kDeriziGammaShortSize = offsetof(DeriziGammaDialog, documentMode);

// `owner` and `parent` are the same window for the driver; the dialog is owned by `parent`.
DERIZI_EXPORT uint32_t ShowColorDialogA(platform::ui::HWND owner, platform::ui::HWND parent, DeriziColorParams* params,
                                        const char* fontFace, int32_t fontPoints);
DERIZI_EXPORT uint32_t ShowGammaDialogA(platform::ui::HWND owner, DeriziGammaDialog* dialog, const char* fontFace,
                                        int32_t fontPoints);

using ShowColorDialogAFn = uint32_t(platform::ui::HWND, platform::ui::HWND, DeriziColorParams*, const char*, int32_t);
using ShowGammaDialogAFn = uint32_t(platform::ui::HWND, DeriziGammaDialog*, const char*, int32_t);
