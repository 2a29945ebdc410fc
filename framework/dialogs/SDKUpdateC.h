#pragma once
// The update pane ("SDKUpdate") and its image window ("SDKUpdateImg"): the application's preview
// picture, drawn through the preview callback it registered, with a zoom into a rectangle that the
// user drags with the left button and confirms with the right one. No rulers, no scan windows.
//
// The callback is int32 callback(request, data, user): 5 paints (data: SDKPreviewPaintRecord),
// (tag << 16) + 3 reads a value of the picture into the int32 words at data, (tag << 16) + 4 sets
// one to data itself.

#include <cstdint>
#include <memory>

#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/dialogs/SDKPreviewCallback.h"
#include "framework/dialogs/SDKScanWindows.h"

class SDKUpdateImgC;

class SDKUpdateC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  ~SDKUpdateC() override;
  static constexpr uint32_t kPreviewAllowed = 0x08;

  void Refresh(int32_t full) override;
  void ParseText(const char* text) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;

  SDKUpdateImgC* Image() const { return m_Image.get(); }
  bool AutoSize() const { return m_AutoSize; }
  uint32_t FullWidth() const { return m_FullWidth; }
  uint32_t FullLength() const { return m_FullLength; }
  // The horizontal scan resolution at the last layout, dots per inch.
  double XResolution() const { return m_XResolution; }

 protected:
  bool BindsTag() const override { return false; }
  void AfterCreate() override;

 private:
  struct Snapshot {
    int32_t xNum = 0, xDen = 0, yNum = 0, yDen = 0;
    uint32_t fullWidth = 0, fullLength = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // the dialog's rectangle
    intptr_t user = 0;
    int32_t units = 0, snap = 0, window = 0, subWindow = 0;
    bool operator==(const Snapshot&) const = default;
  };
  void Layout(bool forced);
  void MeasureArea();
  Snapshot Take() const;
  // Keys: the arrows and Tab select windows (the Window and SubWindow tags), Delete deletes.
  void OnKey(platform::WPARAM key);
  SDKWindowPick Selected() const;
  void Select(SDKWindowPick pick);

  std::unique_ptr<SDKUpdateImgC> m_Image;
  bool m_AutoSize = false;
  bool m_HasSnapshot = false;
  uint32_t m_FullWidth = 0;
  uint32_t m_FullLength = 0;
  double m_XResolution = 0;
  int32_t m_XNum = 0, m_XDen = 1, m_YNum = 0, m_YDen = 1;
  platform::ui::RECT m_DialogLast{};
  platform::ui::RECT m_DialogAtCreation{};
  Snapshot m_Snapshot;
};

class SDKUpdateImgC {
 public:
  static constexpr const char* kClassName = "SDKUpdateImg";
  static constexpr int32_t kMaxDisplayedSize = 0x4000;

  explicit SDKUpdateImgC(SDKUpdateC* pane) : m_Pane(pane) {}
  SDKUpdateImgC(const SDKUpdateImgC&) = delete;
  SDKUpdateImgC& operator=(const SDKUpdateImgC&) = delete;
  virtual ~SDKUpdateImgC();

  bool CreateWindowIn(platform::ui::HWND parent, const platform::ui::RECT& rect, int id);
  // Only while no drag is under way: zoom and scroll computed again, then a repaint.
  virtual void Refresh();

  platform::ui::HWND Window() const { return m_Window; }
  int32_t DisplayedSize() const { return m_Size; }
  int32_t FitSize() const { return m_Fit; }
  bool RectangleShown() const { return m_Shown; }
  bool Dragging() const { return m_Dragging; }
  platform::ui::RECT DragRectangle() const { return {m_X1, m_Y1, m_X2, m_Y2}; }

  static platform::ui::LRESULT WindowProc(platform::ui::HWND window, platform::UINT message,
                                          platform::WPARAM wParam, platform::LPARAM lParam);

 private:
  platform::ui::LRESULT Handle(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  int32_t Call(int32_t request, intptr_t data);
  bool HasCallback() const;
  // Reads zoom and scroll from the zoom tag and the bars, and tells the picture.
  void ZoomAndScroll();
  void ZoomIntoRectangle();
  void Scroll(int bar, platform::WORD code, int thumb);
  void Paint();
  void SetSecondCorner(int32_t x, int32_t y);
  void AfterViewChange();

  platform::ui::HWND m_Window = nullptr;
  SDKUpdateC* m_Pane;
  int32_t m_Size = 1;
  int32_t m_Fit = 0;
  int32_t m_Page = 100;
  int32_t m_ZoomAtLastZoom = 10000;
  int32_t m_X1 = 0, m_Y1 = 0, m_X2 = 0, m_Y2 = 0;
  bool m_Shown = false;
  bool m_Dragging = false;
};

platform::ui::LRESULT SDKUpdateProc(platform::ui::HWND window, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
platform::ui::LRESULT SDKUpdateImgProc(platform::ui::HWND window, platform::UINT message, platform::WPARAM wParam,
                                       platform::LPARAM lParam);
