#pragma once
// The scan-area preview pane ("SDKPreview"): the whole scan area scaled into its image window
// (SDKPrevImgC), rulers along the top and left edge, and the dialog grown or shrunk so that the
// picture keeps the area's aspect ratio. The pane binds no tag: the area lives in the window tags.
//
// Text: "rulers[,single window[,auto-size]]". Rulers are on unless the text is empty or its first
// field is "0"; single-window mode needs "0," or "1," followed by "1"; auto-size wants "1" after
// the second comma.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/stdtags/SDKStdTagIds.h"
#include "framework/values/SDKRatC.h"

class SDKPrevImgC;

// A rectangle in scan pixels.
struct SDKScanRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SDKScanRect&) const = default;
};

// The scan area as last seen: what a refresh compares to decide whether to repaint.
struct SDKAreaSnapshot {
  std::vector<SDKScanRect> front;
  std::vector<SDKScanRect> back;
  int32_t window = 0, subWindow = 0, countFront = 0, countBack = 0;
  SDKRatC xResolution, yResolution;
  int32_t largestWidth = 0, largestLength = 0;
  platform::ui::RECT dialog{};
  intptr_t callbackUser = 0;
  int32_t units = 0, snap = 0;
  bool taken = false;
  bool operator==(const SDKAreaSnapshot&) const;
};

class SDKPreviewC : public SDKCustCtrlC {
 public:
  static constexpr int32_t kRulerThickness = 24;

  explicit SDKPreviewC(platform::ui::HWND window);
  ~SDKPreviewC() override;

  void Refresh(int32_t full) override;
  void ParseText(const char* text) override;
  bool IsPreview() override { return true; }
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  // Dropper mode of the image window; nothing without one.
  void SelectColorBegin();
  void SelectColorEnd(bool keep);

  // ---- What the image window reads ----
  bool Rulers() const { return m_Rulers; }
  void SetRulers(bool on) { m_Rulers = on; }
  bool SingleWindow() const { return m_SingleWindow; }
  bool AutoSize() const { return m_AutoSize; }
  uint32_t FullWidth() const { return m_FullWidth; }
  uint32_t FullLength() const { return m_FullLength; }
  const SDKRatC& XResolution() const { return m_XResolution; }
  const SDKRatC& YResolution() const { return m_YResolution; }
  const SDKAreaSnapshot& Snapshot() const { return m_Snapshot; }
  SDKPrevImgC* Image() const { return m_Image.get(); }
  platform::ui::HWND ImageWindow() const { return m_ImageWindow; }
  const platform::ui::RECT& ImageRect() const { return m_ImageRect; }
  const platform::ui::RECT& TopRulerRect() const { return m_TopRulerRect; }
  const platform::ui::RECT& LeftRulerRect() const { return m_LeftRulerRect; }

  // ---- Ruler markers: the rulers follow the mouse and the edited window. ----
  void TrackRulers(platform::ui::POINT at);
  void SpanRulers(const platform::ui::RECT* span);

  // ---- Tags of the scan area ----
  SDKTagBaseC* Std(SDKStdTagId id) const;
  int32_t Long(SDKStdTagId id, int32_t missing) const;
  void SetLong(SDKStdTagId id, int32_t value) const;
  // SnapCoords (0 when the driver lacks it).
  int32_t SnapCoords() const;
  // The largest value the tag's choices allow (0 when the tag is missing).
  int32_t LargestLong(SDKStdTagId id) const;
  SDKRatC LargestRat(SDKStdTagId id) const;
  void UpdateAll(int32_t full) { SDKCustCtrlC::UpdateAll(full); }
  void ShowError(int32_t code) { SDKCustCtrlC::ShowError(code); }

  // The scan area as it is now.
  SDKAreaSnapshot TakeSnapshot() const;

  // The pane's image window class (registered with the pane's).
  static platform::ui::LRESULT SubclassProc(platform::ui::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);

 protected:
  bool BindsTag() const override { return false; }
  void AfterCreate() override;

 private:
  void Layout(bool forceGrowth);
  void LayoutChildren(const platform::ui::RECT& client);
  // The rulers: windows of class "SDKRuler" (created with the pane as their creation parameter)
  // when that class is registered with the window system; none otherwise.
  void CreateRulers(platform::ui::HINSTANCE instance);
  void RefreshRulers();
  bool AreaChanged();
  platform::ui::LRESULT KeyProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  platform::ui::HWND m_ImageWindow = nullptr;
  platform::ui::HWND m_TopRuler = nullptr;
  platform::ui::HWND m_LeftRuler = nullptr;
  std::unique_ptr<SDKPrevImgC> m_Image;
  platform::ui::RECT m_Client{};
  platform::ui::RECT m_CreateClient{};
  platform::ui::RECT m_ImageRect{};
  platform::ui::RECT m_LeftRulerRect{};
  platform::ui::RECT m_TopRulerRect{};
  platform::ui::RECT m_DialogRect{};
  platform::ui::RECT m_DialogCreateRect{};
  bool m_AutoSize = false;
  bool m_Rulers = false;
  bool m_SingleWindow = false;
  bool m_AutoSizeOption = false;
  SDKRatC m_XResolution;
  SDKRatC m_YResolution;
  uint32_t m_FullWidth = 1;
  uint32_t m_FullLength = 1;
  platform::ui::WNDPROC m_Replaced = nullptr;
  SDKAreaSnapshot m_Snapshot;
};

platform::ui::LRESULT SDKPreviewProc(platform::ui::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
platform::ui::LRESULT SDKPrevImgProc(platform::ui::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
