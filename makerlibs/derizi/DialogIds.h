#pragma once
// The control ids of the library's dialogs (a script clicks them by id; OK, Cancel and Help are
// IDOK, IDCANCEL and IDHELP).

namespace derizi {

// The colour dialog.
inline constexpr int kPaletteId = 1001;
inline constexpr int kRedId = 1002;
inline constexpr int kGreenId = 1003;
inline constexpr int kBlueId = 1004;
inline constexpr int kSampleId = 1005;
inline constexpr int kRangeId = 1006;
inline constexpr int kRangeValueId = 1007;

// The gamma dialog.
inline constexpr int kChannelId = 2001;
inline constexpr int kCurveId = 2002;
inline constexpr int kFreeCurveId = 2003;
inline constexpr int kFactorId = 2004;
inline constexpr int kFactorValueId = 2005;
inline constexpr int kGammaOnId = 2006;
inline constexpr int kDocumentId = 2007;
inline constexpr int kResetId = 2008;

}  // namespace derizi
