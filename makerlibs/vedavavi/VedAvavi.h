#pragma once
// The maker's scan panel library "vedavavi.dll": the modeless scan panel and its pre-scan view, the
// log services and the settings accessor the driver binds by name.
//
// The panel runs on a thread of its own with its own message loop, so it stays live while the
// application's thread waits in a scan. Its requests to the driver and the pre-scan's events come
// from that thread. The exports never wait for it, except the create and destroy calls and PrescanA,
// which waits for the pre-scan the panel runs. Every record that comes in is checked (its size field
// first, counts bounded); callbacks are called only when set.
//
// The records it shares with the driver are in makerlibs/records/PanelRecords.h. The pre-scan's callback:
//   int32_t callback(void* driver, int32_t event, intptr_t word, int32_t* result, intptr_t argument)
// with the events 1001 read the page, 1002 filter it (word: the address of the image record
// PrescanImage, size field first, that the driver fills), 1003 the view's timer (result: a key word
// the driver may set: 0x20000 stops, 0x10000 scans), 1004 the view ends (word bit value 2: the user
// scans). A non-zero answer to 1001 or 1002 ends the pre-scan with it; -4526 to 1003 cancels it.
// PrescanA answers 0 (scan), -4526 (cancelled) or -4704 (the user asked for the settings back).
//
// Headless, a test drives the panel with a dialog script (platform/ui/Script.h) registered under
// the resource name the driver gave for the panel ("NORMALDIALOG") or the pre-scan view
// ("PRESCANDIALOG"), or under their captions; the steps run whenever the panel's queue is idle.

#include <cstdint>

#include "makerlibs/records/ImageInfo.h"
#include "makerlibs/records/PanelRecords.h"

#define VEDAVAVI_EXPORT extern "C" __attribute__((visibility("default")))

namespace vedavavi {

inline constexpr const char* kVersion = "1.0.0";

// Controls of the panel (items the driver exchanges, and our own).
enum : int {
  kStart = 1000,
  kStop = 1001,
  kBatchSeparation = 1002,
  kBrightnessValue = 1004,  // the slider
  kBrightness = 1005,       // the value as text
  kScanSide = 1006,
  kPageSize = 1007,
  kResolution = 1008,
  kBrightnessManual = 1009,
  kBrightnessAuto = 1010,
  kContrastValue = 1011,
  kContrast = 1012,
  kContrastManual = 1013,
  kContrastAuto = 1014,
  kPrescan = 1015,
  kStatusIconFirst = 1016,  // 1016-1019
  // The texts the driver writes into the panel window: the captions of batch separation, Stop and
  // Start (names kept for the screen reader, not shown) and the status line.
  kSeparationCaption = 1023,
  kStopCaption = 1024,
  kStartCaption = 1025,
  kStatusLine = 1026,
  kPrescanSettingsBack = 1022,
  kPrescanView = 1023,
  kPrescanPicture = 1025,  // in the view: the page as the driver made it, scaled to fit
  // Labels: the control's id + 100.
  kLabelOffset = 100,
};

// GetPanelState items.
enum : int32_t {
  kStateItemState = 0,        // the state word SetPanelState gave
  kStateItemKeys = 1,         // the keys pressed since the last read (0x10000 Start, 0x20000 Stop)
  kStateItemLastAnswer = 2,   // the driver's answer to the panel's last request
};

inline constexpr uint32_t kKeyStart = 0x10000;
inline constexpr uint32_t kKeyStop = 0x20000;
// Start with the batch separation ticked (enabled while the driver's feed-wait notice says so).
inline constexpr uint32_t kKeyNewFile = 0x40000;

inline constexpr int32_t kErrBadValue = -4501;
inline constexpr int32_t kErrUnknown = -4403;
inline constexpr int32_t kErrNoMoreItems = -4407;
inline constexpr int32_t kErrCancelled = -4526;
inline constexpr int32_t kErrSettingsBack = -4704;

// The pre-scan's events.
enum : int32_t {
  kPrescanReadImage = kPanelPrescanReadImage,
  kPrescanFilterImage = kPanelPrescanFilterImage,
  kPrescanTimer = kPanelPrescanTimer,
  kPrescanViewFinish = kPanelPrescanViewFinish,
};
inline constexpr intptr_t kViewFinishScan = 2;
// The view's timer.
inline constexpr uint32_t kPrescanTimerMs = 100;

// The image record of event 1002: the driver's image record of the filtered page, its size field
// (the record's native size) first.
using PrescanImage = IMAGEINFO;

using PrescanCallback = PanelPrescanCallback;

}  // namespace vedavavi
