#pragma once
// BrightnessEx and ContrastEx: the one brightness and one contrast level the dialogs and the scan
// panel show, each a stand-in for the setting that sets the level now (automatic exposure, text
// enhancement, the ASC filter, or the manual level). Availability, choices, value and disabled
// value are the source's; while the source is unavailable the text reads "Auto". A write goes to
// the source with the panel's notification held off, and the proxy's new level is pushed to the
// panel once.

#include <atomic>
#include <cstdint>

#include "driver/tags/TagBehaviourC.h"

namespace proxy {
// Brightness sources by mode.
enum BrightnessMode : int32_t { kManual = 0, kAutoExposure = 1, kTextEnhance = 2, kAsc = 3 };
// How long BrightnessEx keeps the source it chose (clock milliseconds).
inline constexpr int64_t kKeepSourceMs = 200;
// The brightness mode the settings ask for now.
int32_t ChooseBrightnessMode(const CatalogueTagI& tag);
// The tag a mode reads, and the one it writes (Brightness itself while the panel's pre-scan runs).
const char* BrightnessSource(const CatalogueTagI& tag, int32_t mode, bool writing);
const char* ContrastSource(const CatalogueTagI& tag, bool writing);

// The panel hears nothing of the settings written while one lives (the driver's send-to-panel
// word is off, and back as it was afterwards).
class PanelQuietC {
 public:
  explicit PanelQuietC(const CatalogueTagI& tag);
  ~PanelQuietC() { m_Flag.store(m_Was); }
  PanelQuietC(const PanelQuietC&) = delete;
  PanelQuietC& operator=(const PanelQuietC&) = delete;

 private:
  std::atomic<bool>& m_Flag;
  bool m_Was;
};
}  // namespace proxy

class LevelProxyBehaviourC : public TagBehaviourC {
 public:
  explicit LevelProxyBehaviourC(uint16_t panelSetting) : m_PanelSetting(panelSetting) {}
  uint32_t Slots() const override { return kAvailable | kChoices | kGetLong | kSetLong | kDisabled | kGetText; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;

 protected:
  // The source read now, and the one a write goes to.
  virtual const char* ReadSource(const CatalogueTagI& tag) const = 0;
  virtual const char* WriteSource(const CatalogueTagI& tag) const = 0;

 private:
  uint16_t m_PanelSetting;
};

// BrightnessEx: the source is chosen at most every 200 ms of the process clock; within that time
// reads keep the source last chosen while it is available. A write chooses afresh, so it never
// sets a level the settings no longer use.
class BrightnessExBehaviourC final : public LevelProxyBehaviourC {
 public:
  BrightnessExBehaviourC();

 protected:
  const char* ReadSource(const CatalogueTagI& tag) const override;
  const char* WriteSource(const CatalogueTagI& tag) const override;

 private:
  int32_t KeptMode(const CatalogueTagI& tag) const;
  // The time of the last choice (-1: none yet) and the mode chosen, each read and written whole.
  mutable std::atomic<int64_t> m_ChosenMs{-1};
  mutable std::atomic<int32_t> m_Mode{proxy::kManual};
};

class ContrastExBehaviourC final : public LevelProxyBehaviourC {
 public:
  ContrastExBehaviourC();

 protected:
  const char* ReadSource(const CatalogueTagI& tag) const override { return proxy::ContrastSource(tag, false); }
  const char* WriteSource(const CatalogueTagI& tag) const override { return proxy::ContrastSource(tag, true); }
};
