#pragma once
// What the tags tell the rest of the driver: the user-preference change notice, pushes of a setting
// to the scan panel, and the panel's state for the panel availability rules. The settings dialogs
// and the scan panel plug in here: a pushed setting goes to the driver's scan panel (which sends it
// only while a panel is up); the preference notice is traced.

#include <cstdint>

class OxaDriverC;

// The panel's reason code for a changed value.
inline constexpr int32_t kPanelReasonChanged = 23;
// Settings pushed to the scan panel.
inline constexpr uint16_t kPanelBrightness = 1282;
inline constexpr uint16_t kPanelContrast = 1281;
inline constexpr uint16_t kPanelReadPage = 2122;   // the read-page selector
inline constexpr uint16_t kPanelPreScan = 1807;

class TagNoticeSinkC {
 public:
  explicit TagNoticeSinkC(OxaDriverC* driver = nullptr) : m_Driver(driver) {}
  virtual ~TagNoticeSinkC() = default;
  // The preference list shows no name any more.
  virtual void ClearPreferenceSelection();
  virtual void PushPanelSetting(uint16_t number, int32_t reason);
  // State of the panel's item 0 (low four bits), or -1 without a panel.
  virtual int32_t PanelItemState() const { return -1; }

 private:
  OxaDriverC* m_Driver;
};
