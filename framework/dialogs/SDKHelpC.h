#pragma once
// The driver's help: finds the help file when the driver starts, shows a topic of a dialog or a
// sheet page, and answers context help for one control by the ISIS number of the tag it shows.
// What would be shown goes to the window system's help viewer (platform/ui/Help.h).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

class SDKDriverBaseC;

class SDKHelpC {
 public:
  enum : uint32_t {
    kHelpEnabled = 0x01,  // the driver's capabilities allow help
    kHelpHtml = 0x20,     // an HTML help file was found
    kHelpWinHelp = 0x40,  // WinHelp mode: set whenever kHelpHtml is not
  };
  // One entry of a driver's context table; control id 0 ends it. flags 1: `context` is a tag
  // number whose help context is taken. Control id -1 excludes the tag number `context`.
  struct ContextEntry {
    int32_t controlId = 0;
    uint32_t context = 0;
    uint32_t flags = 0;
  };
  enum : uint8_t { kKindOwnHelp = 1, kKindNoHelp = 255 };

  SDKHelpC();
  // The driver's help settings it was made from (capabilities 14010 and 14011).
  SDKHelpC(int32_t setupFlags, std::string setupOverride);
  int32_t SetupFlags() const { return m_SetupFlags; }
  const std::string& SetupOverride() const { return m_SetupOverride; }

  uint32_t SetFlags(uint32_t flags);
  uint8_t Enable(uint8_t available);
  uint8_t IsHelpAvailable() const { return m_Available; }
  uint32_t GetFlags() const { return m_Flags; }
  const std::string& GetHelpFile() const { return m_HelpFile; }
  void SetContextTable(std::vector<ContextEntry> table) { m_Context = std::move(table); }

  // The help file for the module name (or the override when not empty) in the user-interface
  // language: "<dir><name>_<lang>.chm" ("%04x"), or "<dir><name>.chm" for 1033 and 0. The folder is
  // HKLM "SOFTWARE\Tressel\<name>" value "HelpPath", else the Windows folder's "tressel/help/".
  void FindHelpFile(const char* name, const char* overrideName);
  // The candidate FindHelpFile opens for a folder, name and language.
  static std::string HelpFileCandidate(const std::string& dir, const std::string& name, uint32_t language);
  // Shows "text" (file, "::/" and topic) through the viewer; the command and data are passed on.
  int32_t ShowHelpFile(platform::ui::HWND owner, const char* text, uint32_t command, uintptr_t data);

  // The kind of a window class name (kKindOwnHelp, kKindNoHelp or what its hash slot holds).
  uint8_t ClassKind(const char* className) const;
  size_t KindTableSize() const { return m_Kinds.size(); }
  static uint32_t HashClassName(const char* name);

  // The context help of a dialog (WM_HELP or WM_CONTEXTMENU).
  void OnContextHelp(SDKDriverBaseC* driver, platform::ui::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                     platform::LPARAM lParam);
  // What OnContextHelp resolves, for the message: the target control's id and its context (0: none).
  struct ContextTarget {
    platform::ui::HWND window = nullptr;
    int32_t controlId = 0;
    uint32_t contextId = 0;
    std::string tagName;
  };
  ContextTarget ResolveContext(SDKDriverBaseC* driver, platform::ui::HWND dialog, platform::UINT message,
                               platform::WPARAM wParam, platform::LPARAM lParam) const;

 private:
  void BuildKinds();

  uint8_t m_Available = 0;
  uint32_t m_Flags = 0;
  std::vector<uint8_t> m_Kinds;
  std::vector<ContextEntry> m_Context;
  std::string m_HelpFile;
  int32_t m_SetupFlags = 0;
  std::string m_SetupOverride;
};

// A window's context-help id (the dialog item's help id), 0 when none.
platform::DWORD SDKGetContextHelpId(platform::ui::HWND window);
void SDKSetContextHelpId(platform::ui::HWND window, platform::DWORD id);
