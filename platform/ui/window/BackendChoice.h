#pragma once
// How Backend() chooses, in parts a test can drive with real files and a real environment: whether
// real windows are wanted, opening the real-window library, and the headless fallback with its
// reason (which a trace line also says when real windows were wanted).

#include <filesystem>

#include "platform/ui/Backend.h"

namespace platform::ui::window {

// Why real windows are not wanted; cause None when they are. M470_UI's value (null when unset),
// SetHeadless, and whether DISPLAY or WAYLAND_DISPLAY is set.
HeadlessReason RealWindowsRefusal(const char* m470Ui, bool headlessAsked, bool display);
// The real-window library's backend, or null with the reason (NoLibrary or DisplayFailed).
DisplayBackend* OpenRealWindows(const std::filesystem::path& library, HeadlessReason* why);

struct Choice {
  DisplayBackend* backend = nullptr;  // never null; owned by the caller
  HeadlessReason why;                 // cause None when the backend shows real windows
};
// Real windows from `library` when `refusal` has no cause and they open, else a new headless backend.
Choice ChooseBackend(const HeadlessReason& refusal, const std::filesystem::path& library);
// The whole choice, from this process's M470_UI, DISPLAY and WAYLAND_DISPLAY.
Choice ChooseFromEnvironment(bool headlessAsked, const std::filesystem::path& library);

}  // namespace platform::ui::window
