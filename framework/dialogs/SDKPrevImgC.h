#pragma once
// The preview's image window ("SDKPrevImg"): the application's picture, painted through its preview
// callback, with every front and back scan window drawn over it. The user edits the windows here
// with the mouse and with the keys the pane forwards; each edit is stored at once in the window
// tags, snapped to the unit, and the dialogs are refreshed.

#include <cstdint>
#include <optional>

#include "framework/dialogs/SDKPreviewC.h"
#include "framework/dialogs/SDKPreviewCallback.h"
#include "platform/ui/UiTypes.h"

// Hit codes: the low byte what was hit, the higher bits where.
enum : uint32_t {
  kHitWindow = 0x01,
  kHitSelected = 0x03,
  kHitSubWindow = 0x08,
  kHitSubBorder = 0x0A,
  kHitSelectedSub = 0x1A,
  kHitTopLeft = 0x100,
  kHitTopRight = 0x200,
  kHitBottomRight = 0x400,
  kHitBottomLeft = 0x800,
  kHitLeft = 0x1000,
  kHitTop = 0x2000,
  kHitRight = 0x4000,
  kHitBottom = 0x8000,
  kHitHandles = 0xFF00,
  kHitStripTop = 0x10000,
  kHitStripLeft = 0x20000,
  kHitStripBottom = 0x40000,
  kHitStripRight = 0x80000,
  kHitStrips = 0xF0000,
  kHitDropper = 0x100000,
};
inline constexpr int32_t kNoWindow = 999;
inline constexpr int32_t kNoSubWindow = -1;

// ---- The arithmetic of the mapping and the snapping, on plain numbers ----
struct SDKPrevScale {
  int64_t clientWidth = 1, clientHeight = 1;  // W, H
  int64_t fullWidth = 1, fullLength = 1;      // FW, FL (scan pixels)
};
// Scan pixels to client pixels, rounded half up.
platform::ui::RECT SDKScanToClient(const SDKScanRect& scan, const SDKPrevScale& s);
// Client pixels to scan pixels. With `keptSize` the size is that one (a move), else it comes from
// the client rectangle; the rectangle is kept inside the full area.
SDKScanRect SDKClientToScan(const platform::ui::RECT& client, const SDKPrevScale& s,
                            const std::optional<SDKScanRect>& keptSize);
// One axis of a rectangle snapped to the unit: position and extent over the denominator.
struct SDKSnapAxis {
  int64_t position = 0, extent = 0, denominator = 1;
};
// units 1 eighths of an inch, 2 whole millimetres (extents rounded up), 3 points (positions
// truncated, extents rounded up); `pixels` at resolution a/b.
SDKSnapAxis SDKSnapToUnit(int32_t units, int64_t position, int64_t extent, const SDKRatC& resolution);
// A sub-window kept inside its window, 20 scan pixels of it always inside.
SDKScanRect SDKClampSubWindow(SDKScanRect r, const SDKScanRect& q);

class SDKPrevImgC {
 public:
  enum State : int32_t { kIdle = 0, kMoving = 1, kResizing = 2, kDrawing = 3, kSubMoving = 4, kSubResizing = 5,
                         kDropper = 7 };

  SDKPrevImgC(platform::ui::HWND window, SDKPreviewC* pane);
  virtual ~SDKPrevImgC();
  SDKPrevImgC(const SDKPrevImgC&) = delete;
  SDKPrevImgC& operator=(const SDKPrevImgC&) = delete;

  virtual void Refresh();
  // Lets go of the window as its destruction does (dropper values back, the application told);
  // once only, so that the pane can end it before its window's own WM_DESTROY comes.
  void Detach();
  virtual void SelectColorBegin();
  virtual void SelectColorEnd(bool keep);
  // 0, or -4433 when nothing was picked.
  virtual int32_t PickColor(int32_t x, int32_t y);

  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  // ---- Editing, from the pane's keys ----
  enum class Direction { kForwards, kBackwards };
  // mode 0 windows and sub-windows, 1 sub-windows, 2 windows.
  void SelectNext(Direction direction, int32_t mode);
  void AddWindow();
  void AddSubWindow();
  void DeleteSelected();
  void ArrowKey(int32_t key);

  // ---- State ----
  platform::ui::HWND Window() const { return m_Window; }
  int32_t Selected() const { return m_Selected; }
  int32_t SelectedSub() const { return m_SelectedSub; }
  int32_t State() const { return m_State; }
  int32_t DisplayedSize() const { return m_Size; }
  // The scan rectangle of a window or sub-window (relative to its window) as the tags hold it.
  SDKScanRect ScanRect(int32_t window, int32_t sub);
  // The client rectangle of a window, or of a sub-window (in the image window's client area).
  platform::ui::RECT ClientRect(int32_t window, int32_t sub);
  // What a client point hits: the code, and the window and sub-window found.
  uint32_t HitTest(platform::ui::POINT at, int32_t* window, int32_t* sub);
  // Stores a rectangle in scan pixels into the window tags; the left edge stays where asked when
  // `leftFixed`, else the right edge moves with the rounding of the left.
  void StoreRect(int32_t window, int32_t sub, const SDKScanRect& rect, bool leftFixed);

 private:
  friend platform::ui::LRESULT SDKPrevImgProc(platform::ui::HWND, platform::UINT, platform::WPARAM,
                                              platform::LPARAM);
  SDKDriverBaseC* Driver() const { return m_Pane->Driver(); }
  SDKPrevScale Scale() const;
  // Writes a rectangle in scan pixels into the position and size tags of the window (or
  // sub-window) selected now: snapped to the unit, or exactly.
  void WriteRect(const SDKScanRect& r, bool snap);
  bool EditingOff() const;
  void OnCreate();
  void MakeFont();
  void Paint();
  void PaintWindows(platform::ui::HDC dc, const platform::ui::RECT& client);
  void DrawWindow(platform::ui::HDC dc, int32_t window, std::vector<platform::ui::RECT>* drawn);
  void DrawHandles(platform::ui::HDC dc, const platform::ui::RECT& r);
  void DrawSubWindows(platform::ui::HDC dc, const platform::ui::RECT& owner);
  void Haze(platform::ui::HDC dc, const platform::ui::RECT& client, const std::vector<platform::ui::RECT>& drawn);
  void DrawCrossHair(platform::ui::HDC dc, const platform::ui::RECT& client);
  void ZoomAndScroll();
  void Scroll(int32_t bar, platform::WORD code, int32_t thumb);
  int32_t Callback(int32_t request, intptr_t data) const;
  void LeaveDropper(bool keep, bool refresh);
  bool HasCallback() const;

  // Mouse (SDKPrevEdit.cpp).
  // `keys` as the mouse message gives them (MK_*): Shift and Ctrl as they were at the event.
  void OnButtonDown(platform::ui::POINT at, platform::WPARAM keys);
  void OnMouseMove(platform::ui::POINT at, platform::WPARAM keys);
  void OnButtonUp(platform::ui::POINT at);
  void SetCursorFor(uint32_t hit);
  void StartDrag(int32_t state, uint32_t zone, int32_t window, int32_t sub);
  void DragStep();
  void MoveStep(bool sub);
  void ResizeStep(bool sub);
  // The scale of a drag: the image's, or within the dragged sub-window's owner (`bounds`).
  SDKPrevScale DragScale(bool sub, const platform::ui::RECT& bounds);
  void FinishDrag();
  void FinishDrawing();
  // The number a new window gets (0 when none is free); `forInsert` picks the selected window's side.
  int32_t NewWindowNumber(bool forInsert);
  void Select(int32_t window, int32_t sub);
  void Beep();
  void RepaintAround(const platform::ui::RECT& r);
  uint32_t HandleAt(platform::ui::POINT at, const platform::ui::RECT& r) const;
  uint32_t StripAt(platform::ui::POINT at, const platform::ui::RECT& r) const;
  int32_t SubCount();

  platform::ui::HWND m_Window;
  SDKPreviewC* m_Pane;
  platform::ui::HFONT m_Font = nullptr;
  bool m_OwnFont = false;
  SDKScanRect m_LastScan;
  platform::ui::RECT m_DragRect{};
  int32_t m_Selected = 0;
  int32_t m_SelectedSub = 0;
  int32_t m_State = kIdle;
  uint32_t m_Zone = 0;
  platform::ui::POINT m_Grab{0, 0};
  platform::ui::POINT m_Previous{-1, -1};
  platform::ui::POINT m_Current{0, 0};
  bool m_Finished = false;
  int32_t m_DragWindow = 0;
  int32_t m_DragSub = 0;
  int32_t m_LabelWidth = 0;
  int32_t m_SubLabelWidth = 0;
  int32_t m_Size = 1;
  bool m_SavedRulers = false;
  platform::ui::HPEN m_Pen = nullptr;
  SDKAreaSnapshot m_DragSnapshot;
  struct SavedTag {
    bool present = false;
    int32_t value = 0;
  };
  SavedTag m_Saved5813, m_Saved5856, m_Saved5857, m_Saved5858;
  platform::ui::POINT m_Dropper{100, 100};
};
