#pragma once
// A large bold text over a static control: the final page's verdict.

#include <string>

#include "platform/ui/gdi/Gdi.h"
#include "svctool/controls/ControlWnd.h"

namespace brisko {

class CTextStatic : public CControlWnd {
 public:
  static constexpr int kPoints = 36;
  static constexpr const char* kFace = "MS UI Gothic";

  ~CTextStatic() override;
  // Replaces the text and paints it anew.
  void SetText(const std::string& text);
  const std::string& Text() const { return m_Text; }

 protected:
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  void Paint();

  std::string m_Text;
  platform::ui::HFONT m_Font = nullptr;
};

}  // namespace brisko
