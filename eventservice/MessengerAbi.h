#pragma once
// The messenger's exports of libM470SVC.so, called the way rundll32 calls an export: an owner
// window (null on our desktop), the library's instance, the rest of the command line and how to
// show. m470-messenger is the one program that calls them.
//
//   EntryPointUserMessage          the messenger: runs until asked to end; 183 when one already runs
//                                  for this user
//   EntryPointUserMessageDisplay   ends the user's messenger and takes its lock, then shows the
//                                  warnings and goes on as the messenger; 183 when the one that runs
//                                  does not end
//   EntryPointUserMessageShutDown  asks every messenger to end
//   EntryPointInst                 writes the log-on entry and starts a messenger; 0 when it cannot

#include <cstdint>

#include "platform/ui/UiTypes.h"

using MessengerEntryPoint = int32_t(platform::ui::HWND owner, platform::ui::HINSTANCE instance,
                                    const char* commandLine, int show);

inline constexpr const char* kMessengerExport = "EntryPointUserMessage";
inline constexpr const char* kMessengerDisplayExport = "EntryPointUserMessageDisplay";
inline constexpr const char* kMessengerShutDownExport = "EntryPointUserMessageShutDown";
inline constexpr const char* kMessengerInstallExport = "EntryPointInst";
