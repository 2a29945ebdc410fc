#pragma once
// The colour dialog. Shown as a toolkit dialog (the basic colours in a grid, the custom colours,
// R/G/B edits) when a person can answer, or a script is registered for its caption "Color"; else
// it answers at once with a scripted answer or cancels, as the file dialogs do. Every dialog writes
// the trace line
//   ChooseColor [Color] -> cancel          or   -> RGB(r,g,b)

#include <functional>
#include <optional>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

enum : DWORD {
  CC_RGBINIT = 0x1,
  CC_FULLOPEN = 0x2,
  CC_PREVENTFULLOPEN = 0x4,
  CC_SHOWHELP = 0x8,
  CC_SOLIDCOLOR = 0x80,
  CC_ANYCOLOR = 0x100,
};

struct CHOOSECOLORA {
  DWORD lStructSize = sizeof(CHOOSECOLORA);
  HWND hwndOwner = nullptr;
  HWND hInstance = nullptr;
  COLORREF rgbResult = 0;                // in with CC_RGBINIT, out after OK
  COLORREF* lpCustColors = nullptr;      // 16 colours, kept by the caller; the dialog may change them
  DWORD Flags = 0;
  LPARAM lCustData = 0;
};

// TRUE with rgbResult set after OK; FALSE when cancelled (or the record is unusable).
BOOL ChooseColorA(CHOOSECOLORA* choose);

// Scripted answers: a colour, or nullopt for cancel. The queue first, then the script (whose own
// nullopt means no answer: the default, cancel).
using ColorDialogScript = std::function<std::optional<std::optional<COLORREF>>(const CHOOSECOLORA&)>;
void QueueColorDialogAnswer(std::optional<COLORREF> answer);
void SetColorDialogScript(ColorDialogScript script);
void ResetColorDialogScript();

}  // namespace platform::ui
