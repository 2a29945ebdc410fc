#pragma once
// The paint device context of the class library, and the pen and brush objects that deselect
// themselves: a pen or brush destroyed while selected puts back what was selected before it, so
// that no device context is left holding a deleted object.

#include <cstdint>
#include <vector>

#include "platform/ui/UiTypes.h"

class CDeviceContext;

class CPen {
 public:
  CPen(int style, int width, platform::ui::COLORREF color);
  ~CPen();
  CPen(const CPen&) = delete;
  CPen& operator=(const CPen&) = delete;
  platform::ui::HPEN Handle() const { return m_Handle; }

 private:
  friend class CDeviceContext;
  platform::ui::HPEN m_Handle;
  CDeviceContext* m_Dc = nullptr;
  platform::ui::HGDIOBJ m_Previous = nullptr;
};

class CBrush {
 public:
  CBrush(platform::UINT style, platform::ui::COLORREF color, uintptr_t hatch = 0);
  ~CBrush();
  CBrush(const CBrush&) = delete;
  CBrush& operator=(const CBrush&) = delete;
  platform::ui::HBRUSH Handle() const { return m_Handle; }

 private:
  friend class CDeviceContext;
  platform::ui::HBRUSH m_Handle;
  CDeviceContext* m_Dc = nullptr;
  platform::ui::HGDIOBJ m_Previous = nullptr;
};

class CDeviceContext {
 public:
  // Begins painting the window.
  explicit CDeviceContext(platform::ui::HWND window);
  // Selects back what was there before the first selection, ends painting.
  ~CDeviceContext();
  CDeviceContext(const CDeviceContext&) = delete;
  CDeviceContext& operator=(const CDeviceContext&) = delete;

  platform::ui::HDC Dc() const { return m_Dc; }
  void SelectPen(CPen& pen);
  void SelectBrush(CBrush& brush);
  void SelectPenAndBrush(CPen& pen, CBrush& brush);
  // The rectangle from (left, top) to (right + 1, bottom + 1), filled and outlined in the colour.
  void FillRectangle(const platform::ui::RECT& rect, platform::ui::COLORREF color);

 private:
  friend class CPen;
  friend class CBrush;
  // A wrapper leaving: the selected one puts back the object before it; one selected over since
  // hands its predecessor on to the one above it, so that the chain stays whole.
  template <class W>
  void Deselect(std::vector<W*>& chain, W* wrapper);
  template <class W>
  void Select(std::vector<W*>& chain, W& wrapper, platform::ui::HGDIOBJ* original);

  platform::ui::HWND m_Window;
  platform::ui::PAINTSTRUCT m_Paint{};
  platform::ui::HDC m_Dc = nullptr;
  // Selected in order; the last is the one in the device context.
  std::vector<CPen*> m_Pens;
  std::vector<CBrush*> m_Brushes;
  platform::ui::HGDIOBJ m_OriginalPen = nullptr;
  platform::ui::HGDIOBJ m_OriginalBrush = nullptr;
};
