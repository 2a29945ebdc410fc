/*
 * Groups the standard tags as direct members, each wrapped in SDKStdLeafC, so one object holds
 * them for one driver. Plain reads and writes go through the leaf's shown and validating
 * accessors, while the raw ones reach the standard class itself. Framework code finds many of
 * these tags through the driver's SDKStdTagId pointers rather than through this struct.
 */
#pragma once
// The framework's 71 standard tags as one set of members: a driver that declares them all
// (the framework-level driver, tests) holds one. Image settings and the scan area have one value
// per window; the area also one per settings area.

#include "framework/stdtags/SDKStdLeafC.h"
#include "framework/stdtags/StdAreaTags.h"
#include "framework/stdtags/StdDeviceTags.h"
#include "framework/stdtags/StdImageTags.h"
#include "framework/stdtags/StdOrientationTags.h"

// Members are constructed in the order declared and destroyed in reverse, whatever order the
// constructor's initializers are written in.
struct SDKStdTagSet {
  // Each leaf keeps the driver as a plain pointer and dereferences it unchecked, so it must be
  // non-null and outlive the set.
  explicit SDKStdTagSet(SDKDriverBaseC* driver);

  // Device selection, source, feeding, batches.
  SDKStdLeafC<SDKStdConfigurationsC> m_Configurations;
  // In this first group only this tag, m_ScannerId, m_ScanType and m_UseOldAffects have an
  // SDKStdTagId.
  SDKStdLeafC<SDKStdConfig1C> m_Config1;
  // An ID set by an application must pass through SafeProfileName before it becomes part of a
  // lock, key or file name: "a/b" turns into "a_b", and an empty ID into "_".
  SDKStdLeafC<SDKStdScannerIdC> m_ScannerId;
  SDKStdLeafC<SDKStdRescanC> m_Rescan;
  SDKStdLeafC<SDKStdFeederC> m_Feeder;
  SDKStdLeafC<SDKStdScanTypeC> m_ScanType;
  SDKStdLeafC<SDKStdTwainScanModeC> m_TwainScanMode;
  SDKStdLeafC<SDKStdManualTimeoutC> m_ManualTimeout;
  SDKStdLeafC<SDKStdNopageTimeoutC> m_NopageTimeout;
  SDKStdLeafC<SDKStdMaxPagesC> m_MaxPages;
  SDKStdLeafC<SDKStdScanAheadC> m_ScanAhead;
  SDKStdLeafC<SDKStdScanAheadMaxPagesC> m_ScanAheadMaxPages;
  SDKStdLeafC<SDKStdScanAheadPagesC> m_ScanAheadPages;
  SDKStdLeafC<SDKStdMoreSettingsC> m_MoreSettings;
  SDKStdLeafC<SDKStdExtendedDialogC> m_ExtendedDialog;
  SDKStdLeafC<SDKStdYieldProcC> m_YieldProc;
  SDKStdLeafC<SDKStdUseOldAffectsC> m_UseOldAffects;
  SDKStdLeafC<SDKStdBufsizeC> m_Bufsize;
  SDKStdLeafC<SDKStdMaxTimeC> m_MaxTime;
  SDKStdLeafC<SDKStdBellC> m_Bell;
  SDKStdLeafC<SDKStdDisableTimerC> m_DisableTimer;
  SDKStdLeafC<SDKStdJobSepDetectedC> m_JobSepDetected;
  SDKStdLeafC<SDKStdDetectJobSepC> m_DetectJobSep;

  // Image mode, depth, photometric, compression.
  SDKStdLeafC<SDKStdModeC> m_Mode;
  SDKStdLeafC<SDKStdSamplesPerPixelC> m_SamplesPerPixel;
  SDKStdLeafC<SDKStdBitsPerSampleC> m_BitsPerSample;
  SDKStdLeafC<SDKStdPhotoMetricC> m_PhotoMetric;
  SDKStdLeafC<SDKStdScanBitsPerPixelC> m_ScanBitsPerPixel;
  SDKStdLeafC<SDKStdModeLimitC> m_ModeLimit;
  // This tag has an SDKStdTagId, but the Group 3 options, K factor, planar configuration, fill
  // order, dither and color map tags below have none.
  SDKStdLeafC<SDKStdCompressionC> m_Compression;
  SDKStdLeafC<SDKStdGroup3OptionsC> m_Group3Options;
  SDKStdLeafC<SDKStdKFactorC> m_KFactor;
  SDKStdLeafC<SDKStdPlanarConfigurationC> m_PlanarConfiguration;
  SDKStdLeafC<SDKStdFillOrderC> m_FillOrder;
  SDKStdLeafC<SDKStdDitherC> m_Dither;
  SDKStdLeafC<SDKStdColorReductMethodC> m_ColorReductMethod;
  SDKStdLeafC<SDKStdColorMapC> m_ColorMap;

  // Windows, resolution, scan area, page size.
  SDKStdLeafC<SDKStdWindowC> m_Window;
  SDKStdLeafC<SDKStdSubWindowC> m_SubWindow;
  // The order here differs from SDKStdTagId, which does no harm because those tags are looked up
  // by name, not by position.
  SDKStdLeafC<SDKStdSubWindowCountC> m_SubWindowCount;
  SDKStdLeafC<SDKStdWindowCountFrontC> m_WindowCountFront;
  SDKStdLeafC<SDKStdWindowCountBackC> m_WindowCountBack;
  SDKStdLeafC<SDKStdXResolutionC> m_XResolution;
  SDKStdLeafC<SDKStdYResolutionC> m_YResolution;
  SDKStdLeafC<SDKStdUnitsC> m_Units;
  // Its extended number, 0x100010, does not fit the 16 bits that GetNumber returns.
  SDKStdLeafC<SDKStdSnapCoordsC> m_SnapCoords;
  // The four inch tags follow the order of their extended numbers: X position 0x100011, Y position
  // 0x100012, width 0x100013 and length 0x100014.
  SDKStdLeafC<SDKStdXPositionInchC> m_XPositionInch;
  SDKStdLeafC<SDKStdYPositionInchC> m_YPositionInch;
  SDKStdLeafC<SDKStdImageWidthInchC> m_ImageWidthInch;
  SDKStdLeafC<SDKStdImageLengthInchC> m_ImageLengthInch;
  SDKStdLeafC<SDKStdXPositionC> m_XPosition;
  SDKStdLeafC<SDKStdYPositionC> m_YPosition;
  SDKStdLeafC<SDKStdImageWidthC> m_ImageWidth;
  SDKStdLeafC<SDKStdImageLengthC> m_ImageLength;
  SDKStdLeafC<SDKStdPageSizeC> m_PageSize;
  SDKStdLeafC<SDKStdDefaultPageSizeC> m_DefaultPageSize;

  // Orientation, brightness, contrast, preview.
  SDKStdLeafC<SDKStdScanOrientationC> m_ScanOrientation;
  SDKStdLeafC<SDKStdDataOrientationC> m_DataOrientation;
  SDKStdLeafC<SDKStdPageOrientationC> m_PageOrientation;
  SDKStdLeafC<SDKStdFeedOrientationC> m_FeedOrientation;
  SDKStdLeafC<SDKStdTotalOrientationC> m_TotalOrientation;
  SDKStdLeafC<SDKStdBrightnessC> m_Brightness;
  SDKStdLeafC<SDKStdBrightnessAutoC> m_BrightnessAuto;
  SDKStdLeafC<SDKStdBrightnessManualC> m_BrightnessManual;
  SDKStdLeafC<SDKStdContrastC> m_Contrast;
  SDKStdLeafC<SDKStdContrastAutoC> m_ContrastAuto;
  SDKStdLeafC<SDKStdContrastManualC> m_ContrastManual;
  // Of the four preview tags only m_PreviewSpeed has an SDKStdTagId.
  SDKStdLeafC<SDKStdPreviewResolutionC> m_PreviewResolution;
  SDKStdLeafC<SDKStdPreviewModeC> m_PreviewMode;
  SDKStdLeafC<SDKStdPreviewSpeedC> m_PreviewSpeed;
  SDKStdLeafC<SDKStdPreviewCallbackC> m_PreviewCallback;
};
