/*
 * Builds a wizard page's dialog template from the controls the pages share, followed by the page's
 * own, and adds it to the tool's module. The control ids come from CCheckTemplatePropertyPage and
 * kCheckMarks, which is how the page code finds them again.
 */
#include "svctool/checker/CheckerTemplates.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"
#include "svctool/checker/CheckTemplatePage.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr int kPageWidth = 388;
constexpr int kPageHeight = 210;

}  // namespace

void AddCheckPageTemplate(const CheckPageLayout& layout, std::vector<ui::DialogItem> own) {
  using Page = CCheckTemplatePropertyPage;
  constexpr platform::DWORD push = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
  std::vector<ui::DialogItem> items;
  int y = 10;
  // Rows start at 10, 25, 40, 55 and 70; the last mark ends at 80, just above the results box at
  // 87. A sixth check would run into that box.
  for (const CheckMark& mark : kCheckMarks) {
    items.push_back(ToolItem("STATIC", mark.name, ui::IDC_STATIC, 7, y + 2, 90, 8, ui::SS_LEFT));
    items.push_back(
        ToolItem("STATIC", "", layout.sensorMarks ? mark.sensorMarkId : mark.markId, 100, y, 22, 10, ui::SS_BITMAP));
    y += 15;
  }
  items.push_back(ToolItem("STATIC", "", Page::kResultsBox, 7, 87, 118, 116, ui::SS_LEFT | ui::WS_BORDER));
  items.push_back(ToolItem("STATIC", "", Page::kStatusLine, 153, 7, 228, 36, ui::SS_LEFT | ui::WS_BORDER));
  // The buttons stand 6 apart, at 219, 275 and 331, the last ending at 381 of 388. Without Retry
  // its place stays empty.
  items.push_back(ToolItem("BUTTON", "Ski&p", Page::kSkip, 331, 189, 50, 14, push));
  items.push_back(ToolItem("BUTTON", "Retry All", Page::kRetryAll, 275, 189, 50, 14, push));
  if (layout.retry) items.push_back(ToolItem("BUTTON", "Retry", Page::kRetry, 219, 189, 50, 14, push));
  for (ui::DialogItem& item : own) items.push_back(std::move(item));
  AddToolDialog(layout.templateId, ToolDialogTemplate(layout.caption, kPageWidth, kPageHeight,
                                                      platform::DWORD{ui::DS_SETFONT} | ui::WS_CHILD | ui::WS_CAPTION,
                                                      std::move(items)));
}

}  // namespace brisko
