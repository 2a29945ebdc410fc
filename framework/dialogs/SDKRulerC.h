#pragma once
// The rulers along the top and the left edge of the preview image ("SDKRuler"): ticks and numbers
// in the unit the Units tag selects, a dashed marker that follows the mouse over the image, and two
// dashed marks at the edges of the window being edited. Markers are drawn in exclusive-or, so that
// drawing one twice removes it.
//
// The ruler's window owns its object: a window of class "SDKRuler" made by any means (Create, or
// CreateWindowExA with any creation parameter) has one from WM_CREATE to WM_DESTROY, found with
// FromWindow. The pane that made the window hands the ruler the scale (SetScale) and the image's
// scroll offset and calls Refresh at every dialog refresh; the image window moves the markers.

#include <cstdint>
#include <vector>

#include "platform/ui/UiTypes.h"

// What the ticks are computed from, as the pane last laid out.
struct SDKRulerScale {
  int32_t units = 1;         // the Units tag: 0 pixels, 1 inches, 2 centimetres, 3 points
  double resolution = 0;     // the horizontal scan resolution, dots per inch
  uint32_t fullWidth = 0;    // the scan area in scan pixels at the scan resolutions
  uint32_t fullLength = 0;
  int32_t imageWidth = 0;    // the image window's client width

  bool operator==(const SDKRulerScale&) const = default;
};

// One tick between origin and extent: its position in the ruler's client pixels, its length, and
// the number written beside it (labelled ticks only).
struct SDKRulerTick {
  int32_t position = 0;
  int32_t length = 0;
  bool labelled = false;
  int64_t number = 0;

  bool operator==(const SDKRulerTick&) const = default;
};

class SDKRulerC {
 public:
  static constexpr int32_t kThickness = 24;
  static constexpr const char* kClassName = "SDKRuler";

  SDKRulerC(const SDKRulerC&) = delete;
  SDKRulerC& operator=(const SDKRulerC&) = delete;
  virtual ~SDKRulerC() = default;

  // Creates a ruler window as a child of `parent` (class "SDKRuler", visible, thin border):
  // horizontal when it is wider than tall. Its ruler, or null when the window could not be made.
  static SDKRulerC* Create(platform::ui::HWND parent, const platform::ui::RECT& rect, int id);
  // The ruler of a window of class "SDKRuler", or null.
  static SDKRulerC* FromWindow(platform::ui::HWND window);

  void SetScale(const SDKRulerScale& scale) { m_Scale = scale; }
  // The image's scroll position in screen pixels: the ruler then starts at that distance from the
  // image's left (or top) edge.
  void SetScrollOffset(int32_t pixels) { m_Offset = pixels; }
  // Repaints the whole ruler when the unit, the scale, the offset or its own size changed since
  // the last paint.
  virtual void Refresh();
  // The marker that follows the mouse (image window client pixels): the horizontal ruler takes x,
  // the vertical one y. (0, 0) leaves no visible marker.
  void SetTrackingMarker(int32_t x, int32_t y);
  // The marks at the edges of a rectangle of the image window's client pixels; null for none.
  void SetSpanMarks(const platform::ui::RECT* span);

  platform::ui::HWND Window() const { return m_Window; }
  bool IsHorizontal() const { return m_Horizontal; }
  int32_t TrackingMarker() const { return m_Tracking; }
  // The scheme the last paint chose, -1 before the first paint or without ticks.
  int32_t SchemeShown() const { return m_SchemeShown; }

  // Screen pixels per unit: inches and its fractions scale by the scan resolution, pixels by the
  // image's width over the scan area's.
  static double PixelsPerUnit(const SDKRulerScale& scale);
  // The scheme of the unit's table used for a ruler `extent` pixels long at `pixelsPerUnit`.
  static int32_t ChooseScheme(int32_t units, double pixelsPerUnit, int32_t extent);
  // The ticks drawn between origin and extent (ruler pixels counted from the image's edge).
  static std::vector<SDKRulerTick> Ticks(int32_t units, double pixelsPerUnit, int32_t origin, int32_t extent);

  static platform::ui::LRESULT WindowProc(platform::ui::HWND window, platform::UINT message,
                                          platform::WPARAM wParam, platform::LPARAM lParam);

 private:
  explicit SDKRulerC(platform::ui::HWND window, bool horizontal) : m_Window(window), m_Horizontal(horizontal) {}
  void Paint();
  void DrawMarker(platform::ui::HDC dc, int32_t position);
  // Client left and right (horizontal) or top and bottom (vertical), shifted by the offset.
  void ClientSpan(int32_t* origin, int32_t* extent) const;

  platform::ui::HWND m_Window = nullptr;
  bool m_Horizontal = true;
  int32_t m_Tracking = -1;
  int32_t m_Origin = 0;
  int32_t m_Extent = 0;
  int32_t m_SpanFrom = -1;
  int32_t m_SpanTo = -1;
  int32_t m_Offset = 0;
  int32_t m_SchemeShown = -1;
  SDKRulerScale m_Scale;
  SDKRulerScale m_Painted;
  bool m_EverPainted = false;
};

// The ruler window's procedure (registered with the framework's control classes).
platform::ui::LRESULT SDKRulerProc(platform::ui::HWND window, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam);
