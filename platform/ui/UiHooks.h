#pragma once
// All UI hooks back to their headless defaults: no scripted answers, no key down, the default
// trace sink. Tests call it between cases.

#include "platform/ui/ColorDialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/UiTrace.h"

namespace platform::ui {

inline void ResetUiHooks() {
  ResetMessageBoxScript();
  ResetFileDialogScript();
  ResetColorDialogScript();
  ResetDialogScripts();
  ReleaseAllKeys();
  SetTraceSink(nullptr);
}

}  // namespace platform::ui
