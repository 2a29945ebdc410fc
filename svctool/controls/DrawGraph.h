#pragma once
// A line graph: one sensor line (or three colour planes) drawn as curves over a grid, black
// background, white border, red division lines. Drawing goes to an off-screen image that painting
// copies; a double-click opens a zoom view (CGraphViewEasy) that follows the graph's data.
//
// Full scale is the value drawn at the top edge; while it is 0 (or negative) no curve is drawn,
// only the background. Values above full scale stay just above the top edge.

#include <atomic>
#include <mutex>

#include "platform/ui/gdi/Gdi.h"
#include "svctool/adjust/SumBuf.h"
#include "svctool/controls/ControlWnd.h"
#include "svctool/controls/GraphMemory.h"
#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CGraphViewEasy;

class CDrawGraph : public CControlWnd {
 public:
  static constexpr platform::ui::UINT_PTR kFollowTimer = 140;
  static constexpr platform::UINT kFollowMs = 100;
  static constexpr platform::ui::COLORREF kCurveColour = platform::ui::RGB(255, 255, 0);

  ~CDrawGraph() override;

  // Creates the off-screen image of the client size (after the window exists, before drawing).
  void Init();
  // Draws `line` as the graph's one yellow curve; `scale` is not used (kept for its callers).
  void DrawCurve(const CSumBuf& line, int shrinkMode, int scale = 0);
  // Draws the first line alone in yellow, or, when the second or third holds data (or the first
  // is empty), the three in red, green and blue.
  void DrawCurves3(const CSumBuf& first, const CSumBuf& second, const CSumBuf& third, int shrinkMode);

  void SetDivisions(int divisions) { m_Divisions = divisions; }
  int Divisions() const { return m_Divisions; }
  void SetFullScale(int fullScale) { m_FullScale = fullScale; }
  int FullScale() const { return m_FullScale; }
  const CSumBuf& Data() const { return m_Data; }
  void SetData(const CSumBuf& data) { m_Data = data; }
  void SetZoomView(bool zoomView) { m_ZoomView = zoomView; }
  void EnableDrag(bool enable) { m_DragEnabled = enable; }
  // The zoom view open on this graph, or null.
  CGraphViewEasy* View() const { return m_View; }

 protected:
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  void ReleaseImage();
  void CreateImage();
  void DrawBackground();
  void DrawLine(const CSumBuf& line, int shrinkMode, platform::ui::COLORREF colour);
  void OpenView();
  void OnFollowTimer();

  CGraphViewEasy* m_View = nullptr;
  platform::ui::HWND m_Capture = nullptr;
  platform::ui::POINT m_DragStart{};
  bool m_ZoomView = false;
  bool m_DragEnabled = false;
  int m_Divisions = 100;
  int m_FullScale = 0;
  CSumBuf m_Data;
  platform::ui::HDC m_MemDC = nullptr;
  platform::ui::HBITMAP m_Bitmap = nullptr;
  platform::ui::HGDIOBJ m_OldBitmap = nullptr;
  platform::ui::RECT m_Client{};
  // Keeps drawing, resizing and painting of the off-screen image apart.
  std::recursive_mutex m_ImageLock;
};

// The zoom view: a captionless dialog holding a large graph (1088) and a memory strip (1089); it
// draws each line its source graph hands over and can be dragged by its graph or its background.
class CGraphViewEasy : public CToolDialog {
 public:
  static constexpr int kTemplateId = 163;
  static constexpr int kGraphId = 1088;
  static constexpr int kMemoryId = 1089;
  static constexpr platform::ui::UINT_PTR kDrawTimer = 120;
  static constexpr platform::UINT kDrawMs = 100;

  explicit CGraphViewEasy(platform::ui::HWND owner);

  CGraphMemory m_Memory;
  CDrawGraph m_Graph;
  // Lines handed over and not drawn yet.
  std::atomic<int> m_NewLines{0};

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  bool m_Dragging = false;
  platform::ui::POINT m_DragStart{};
};

}  // namespace brisko
