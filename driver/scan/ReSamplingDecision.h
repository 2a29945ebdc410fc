#pragma once
// Whether a sheet is re-sampled: the device keeps the sheet's raw sides after the first SCAN and
// the driver reads them again with RESCAN, once for each image the sheet must yield, until DISCARD.
//
// The rule is a pure function of what the driver knows when the sheet starts, so that every case
// can be checked on its own; OxaDriverC::DecideReSampling gathers the facts from the tags.

#include <cstdint>

#include "driver/core/HeavyImage.h"
#include "driver/imagelibs/MultiScanParam.h"

struct ReSamplingFacts {
  // From the sheet's multi-scan list (absent: no list was passed).
  bool haveList = false;
  int32_t listEntries = 0;
  bool listAsksAutoSize = false;    // an entry asked by TagAutoSize
  bool listAsksDeleteHole = false;  // an entry asked by TagDeleteHole
  bool holeRemovalWithBlankSkip = false;
  int32_t windowsFront = 1;
  int32_t windowsBack = 1;
  bool duplex = false;

  bool recognizeDirection = false;
  bool enhancedColor = false;
  bool preScan = false;
  bool jpegOrTransferModeOne = false;
  bool blankSkipRead = false;  // TagReadPage bit 2
  bool autoSize = false;
  int32_t autoSizeOption = 0;
  bool sizeNoticeDoneFront = false;
  bool sizeNoticeDoneBack = false;
  bool hardwareSizeFails = false;
  // The device reports the size of the sheet it scanned: the size needs no re-scan.
  bool deviceMeasuresSize = false;
  bool scanAhead = false;
  bool preScanDone = false;  // scan-state bit 11
  bool alreadyOn = false;
  // ScanType 4: the first of ModeEx, Compression, XResolution, YResolution that differs between
  // front window 1 and back window -1 (null: none does, or the sides share their settings).
  const char* sidesDifferIn = nullptr;
};

enum class ReSamplingReason {
  MoreImagesThanSides,
  RecognizeDirection,
  EnhancedColor,
  PreScan,
  JpegBlankSkip,
  AutoSize,
  BlankSkip,
  SidesDiffer,
  Off,
};

struct ReSamplingVerdict {
  bool on = false;
  ReSamplingReason reason = ReSamplingReason::Off;
};

// The images the list asks for beyond one per side.
bool ListAsksMoreImages(const ReSamplingFacts& facts);
ReSamplingVerdict DecideReSamplingRule(const ReSamplingFacts& facts);

// The image a page scan asks of the device; 0 in a field: the tags' value. The two mode words
// are the bits per sample and the samples per pixel.
struct ScanPageRequest {
  int32_t Mode1 = 0;
  int32_t Mode2 = 0;
  int32_t XResolution = 0;
  int32_t YResolution = 0;
  int32_t Brightness = 0;
  int32_t Contrast = 0;  // the device's byte; 0: the tags'
  int32_t DropOutMode = 0;
  int32_t DropOutColor = 0;
  int32_t DropOutRange = 0;
};

// Mode 9 (the hole-removal re-scan) lightens the page: min(B, floor(manual + 0.3 B)), B being the
// member block's base brightness.
int32_t ModeNineBrightness(int32_t base, int32_t manual);

// "BufferSize" in megabytes; 0 or below is the default 64.
int64_t ReScanBufferBytes(int32_t megabytes);

// A filter's request as the page scan takes it: -1 is the device's default (mode words 1, the
// resolutions 100, the other words 0).
ScanPageRequest RequestFromParam(const MultiScanParam& param);
// The request as a worst-case record, to be merged with the sheet's others.
HEAVY_IMAGE HeavyFromRequest(const ScanPageRequest& request);
// The physical scan of a merged record: 8 bits per sample, its samples and resolutions.
ScanPageRequest RequestFromHeavy(const HEAVY_IMAGE& merged);
// SET WINDOW's image kind and bits per pixel for a request (0 and 0: the window's tags).
void WindowKindOf(const ScanPageRequest& request, int32_t& kind, int32_t& bitsPerPixel);

// The windows of a sheet (CollectWindowInfo).
struct ReSamplingWindowInfo {
  bool front = true;
  bool duplex = false;
  int32_t window = 0;
  int32_t frontWindows = 0;
  int32_t frontXResolution = 0;
  int32_t backWindows = 0;
  int32_t backXResolution = 0;
};
