#pragma once
// How Backend() chooses, in parts a test can drive: whether real windows are wanted, and opening
// the real-window library with a headless fallback that says why in a trace line.

#include <filesystem>
#include <string>

#include "platform/ui/Backend.h"

namespace platform::ui::window {

// M470_UI's value (null when unset), SetHeadless, and whether DISPLAY or WAYLAND_DISPLAY is set.
bool WantsRealWindows(const char* m470Ui, bool headlessAsked, bool display);
// The real-window library's backend, or null with the reason.
DisplayBackend* OpenRealWindows(const std::filesystem::path& library, std::string* why);
// Real windows from `library` when wanted and possible, else a new headless backend.
DisplayBackend* ChooseBackend(bool realWindows, const std::filesystem::path& library);

}  // namespace platform::ui::window
