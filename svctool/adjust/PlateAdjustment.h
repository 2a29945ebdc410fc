#pragma once
// The light adjustment by white plate: per column and sensor, the white level with the plate in the
// paper path (near) against the level through the empty path (far), for two resolutions and three
// colour modes; the ratio, smoothed, goes into the device as its light curve ("Dokotai.dat"; the
// ratio as it was measured goes beside it as "DokotaiRaw.dat").

#include <cstdint>
#include <filesystem>

#include "svctool/adjust/LightCurve.h"
#include "svctool/adjust/SumBuf.h"

class CScanner;

namespace brisko::adjust {

inline constexpr const char* kPlateProfileSection = "General";  // the tool profile's
inline constexpr const char* kPlateFileName = "Dokotai.dat";
inline constexpr const char* kPlateRawFileName = "DokotaiRaw.dat";
// The widest Gaussian the smoothing has.
inline constexpr int kPlateFilterMax = 199;

// The profile's "DokotaiFilterWidth" (section "General"): the Gaussian width at 300 dpi.
int32_t PlateFilterBaseWidth();
// The Gaussian width at column i of n at this resolution: the base width, narrowed to 10 (at
// 300 dpi) from 11 % to 19 % and from 81 % to 89 % of the line, kept within 1..199 so that every
// column is smoothed.
int GetPlateFilterWidth(size_t i, size_t n, uint32_t resolution, int32_t baseWidth);
int GetPlateFilterWidth(size_t i, size_t n, uint32_t resolution);

// Gaussian smoothing of one column sequence into `out` (sized as `in`). With mirroring the line
// is reflected at its ends; without, columns outside it are left out of the sum.
void SmoothPlateRatio(CSumBuf& out, const CSumBuf& in, uint32_t resolution, bool mirror);

// Near x 4096 / far per column (truncating); a far column of 0 keeps near x 4096.
void PlateRatio(CSumBuf& ratio, const CSumBuf& near, const CSumBuf& far);

// The lamp step of every mode (the lamp and front-end adjustment by reference power): adjusts and
// gives the mode's light record, or applies one adjusted before.
class PlateLamp {
 public:
  virtual ~PlateLamp() = default;
  virtual LightRecordBytes Adjust(CScanner& scanner) = 0;
  virtual void Apply(CScanner& scanner, const LightRecordBytes& record) = 0;
};

// The scanner's own lamp step: `CScanner::AdjustLampAnapro`, its light record taken and put back
// with `GetLightRecord`/`SetLightRecord`.
class ScannerLamp final : public PlateLamp {
 public:
  LightRecordBytes Adjust(CScanner& scanner) override;
  void Apply(CScanner& scanner, const LightRecordBytes& record) override;
};

// Feeds the white plate (CCmdError "No paper" after "DokotaiRetryFeed" + 1 failed feeds), captures
// black and near white of every mode at 300 dpi, ejects the plate, captures the far white, and
// fills both lists with an entry per resolution (300, 600) and mode: 12 entries in all, the count
// returned. A near column above 3799 is a saturation error. On any error the scanner's queues are
// emptied before it passes on.
int CapturePlateByFeed(CScanner& scanner, PlateLamp& lamp, CLCAInfoHeaderList& nearList, CLCAInfoHeaderList& farList);

// The same with the operator: a box asks to insert the plate, then to clear the paper path; each
// pass captures every mode at 300 and 600 dpi (entries as captured, without resizing; their
// dropout and emphasis fields 0), saving its white and black-corrected sums as text.
int CapturePlateByPrompt(CScanner& scanner, PlateLamp& lamp, CLCAInfoHeaderList& nearList, CLCAInfoHeaderList& farList);

// The plate adjustment: the captures (with prompts when *form is not 0, else with the feeder), both
// files, the download. Returns 0.
int RunPlateAdjustment(CScanner& scanner, PlateLamp& lamp, const int* form);
// The same between the status texts "Dokotai Adjustment ..." and "Dokotai Adjustment Completed"
// (in the user's language).
void DokotaiAdjustment(CScanner& scanner, PlateLamp& lamp);
// The same with the scanner's own lamp step, as "&All Adjustment" runs it.
void DokotaiAdjustment(CScanner& scanner);

// Both light-curve files of the entries in the two lists, built in memory: the smoothed curve and
// the raw ratio, 2 records (front, back) per entry.
struct PlateFiles {
  LightCurveFile smoothed;
  LightCurveFile raw;
  bool zeroRecord = false;  // a smoothed side reads 0 in every column
};
PlateFiles BuildPlateFiles(const CLCAInfoHeaderList& nearList, const CLCAInfoHeaderList& farList, uint32_t created);

// Writes both files into the private temporary folder, then downloads the smoothed curve, as it
// was built, into the device's adjustment-data flash. CCmdError with the system's error text when
// a file cannot be written; a curve with a side of zeros is refused after the files are written
// (nothing is sent: it would black out that side's scans).
void StorePlateFiles(CScanner& scanner, const PlateFiles& files);

}  // namespace brisko::adjust
