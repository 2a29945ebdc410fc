#pragma once
// The member block's switches behind the image-enhancement, panel, counter and tag-restore
// behaviours, as the driver object's construction leaves them for the M-470. Switches are bytes:
// non-zero offers the feature.

#include <atomic>
#include <cstdint>

struct EnhancePanelSwitchesC {
  // 1: a basic settings dialog is showing, 2: a more-settings dialog; 0: none of the driver's own.
  // Edge emphasis, and EdgeEmphasisEx's value while EdgeEmphasis is off.
  uint8_t m_EdgeEmphasisSupported = 1;
  int32_t m_EdgeEmphasisOffValue = 3;
  // Colour emphasis colours.
  uint8_t m_RedEmphasis = 1;
  uint8_t m_GreenEmphasis = 0;
  uint8_t m_BlueEmphasis = 0;
  uint8_t m_CustomEmphasis = 0;
  // Moire reduction and the resolution above which (in both directions) it is not offered.
  uint8_t m_MoireSupported = 1;
  int32_t m_MoireResolutionLimit = 300;
  uint8_t m_ImageQualitySupported = 0;
  uint8_t m_DustEraseSupported = 0;
  uint8_t m_NotchEraseSupported = 0;
  // Transparency and ground-colour removal.
  uint8_t m_TransparencySupported = 1;
  uint8_t m_PreScanDuringScan = 1;
  uint8_t m_GroundColor[3] = {0, 0, 0};
  // The automatic-size lock: while set, direction recognition is not offered.
  uint8_t m_AutoSizeLock = 0;
  // The direction code the recognition starts from (1: upright).
  int32_t m_RecognizedDirectionCode = 1;
  // Page rotation: shown in the lists, and done by PageSize.
  uint8_t m_RotationShown = 0;
  uint8_t m_RotationSupported = 0;
  // The operator panel: none on this model; which panel types and show modes a panel offers.
  uint8_t m_NoPanel = 1;
  uint8_t m_NormalPanelType = 0;
  uint8_t m_SimplePanelType = 0;
  uint8_t m_PanelModeNever = 0;
  uint8_t m_PanelModeAuto = 0;
  uint8_t m_PanelModeAlways = 0;
  // The driver's icon: its own number while the switch is set.
  uint8_t m_IconSwitch = 0;
  int32_t m_IconNumber = -1;
  // Tag restore: bit 0 keeps ManualFeed, FeedOption and NotSeparateButton, bit 1 TagBlankSkip,
  // bit 2 TagPreScan, bit 3 FeederJamless as they are.
  uint32_t m_RestoreFilterMask = 0;
  // The save reads the operator panel first unless this is set.
  uint8_t m_NoPanelReadOnSave = 0;
  // After a restore: windows beyond the first are kept only with this switch (or page-type
  // detection); behind the TWAIN bridge, job separation only with the batch-separation switch.
  uint8_t m_KeepWindowsOnRestore = 0;
  uint8_t m_KeepJobSepOnRestore = 0;
  // Set once a restore has put TagRotationPage back.
  std::atomic<bool> m_RotationRestored{false};
  // The whole address of the CustomDialog request being set (a tag value holds 32 bits only).
  std::atomic<uintptr_t> m_PendingCustomDialog{0};
  // The text the panel's status line was given last.
  char m_PanelStatusText[256] = {};
};
