#pragma once
// Where a driver dialog opens and how wide its lists drop: on its owner, and wide enough for the
// longest item.

#include "platform/ui/UiTypes.h"

namespace m470dialogs {

// Centres the dialog on its owner (on the work area without one), kept inside the work area.
void PlaceOnOwner(platform::ui::HWND dialog);
// Every combo box under the dialog drops a list at least as wide as its longest item.
void FitDropListsToItems(platform::ui::HWND dialog);

}  // namespace m470dialogs
