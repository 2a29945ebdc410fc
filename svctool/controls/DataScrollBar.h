#pragma once
// Scroll bars that edit a field of the scanner's setting: bound to the field they show its value,
// and each new position is stored back into it. A position outside the field's range is stored as
// the nearest value the field holds (never wrapped). ScrollBarStep moves a bar for a scroll code.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "svctool/controls/ControlWnd.h"

namespace brisko {

// The bar's new position for a WM_HSCROLL/WM_VSCROLL code: lines by 1, pages by a tenth of the
// range (at least 1), kept within the range; the thumb codes take `thumb`; the end codes the
// range's ends; any other code leaves the position. The position is set with redraw.
int ScrollBarStep(int code, int thumb, platform::ui::HWND scrollBar);

class CDataScrollBar : public CControlWnd {
 public:
  // Writes `position` into the bound field; nothing when no field is bound.
  virtual void StoreValue(int position) = 0;
  // The bar's range.
  void SetRange(int min, int max);
  int GetPos() const;
  void SetPos(int position);
};

template <class T>
class CDataScrollBarEx : public CDataScrollBar {
 public:
  static constexpr int kFieldMax = std::numeric_limits<T>::max();

  // Remembers the field; when it is not null the bar shows its value.
  virtual void BindValue(T* field) {
    m_Field = field;
    if (m_Field) SetPos(int(*m_Field));
  }
  void StoreValue(int position) override {
    if (m_Field) *m_Field = T(std::clamp(position, 0, kFieldMax));
  }
  T* Field() const { return m_Field; }

 private:
  T* m_Field = nullptr;
};

class CByteDataScrollBar : public CDataScrollBarEx<uint8_t> {};
class CWordDataScrollBar : public CDataScrollBarEx<uint16_t> {};

// A front-end gain or offset: 0 to 255.
class CGainOffsetScarollBar : public CByteDataScrollBar {
 public:
  static constexpr int kMax = 255;
  void SetFullRange() { SetRange(0, kMax); }
};

// An LED power value: 0 to 8191.
class CLEDScrollBar : public CWordDataScrollBar {
 public:
  static constexpr int kMax = 8191;
  void SetFullRange() { SetRange(0, kMax); }
  void StoreValue(int position) override { CWordDataScrollBar::StoreValue(std::min(position, kMax)); }
};

}  // namespace brisko
