#pragma once
// The service tool's application: its profile and log, the log-in at one of the access levels, and
// the scanner it reaches through the tool's own still-image transport. The level dialogs (main
// dialog, checker wizard, factory tool) come with the windows; the command line runs one command
// between the start-up and the exit below.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "svctool/app/AccessCodes.h"
#include "svctool/app/LogIn.h"
#include "svctool/common/OxaArchive.h"
#include "svctool/scanner/Scanner.h"

namespace brisko {

// The device names offered to the connection, in this order; the administrator's is added last.
inline constexpr const char* kDeviceNames[] = {"STI\\TARVO TX-470 USB", "STI\\TARVO M-470 USB", "STI\\TARVO TX-2280C USB"};
inline constexpr const char* kAdministratorDeviceName = "STI\\TARVO TX-6620C USB";

std::vector<std::string> DeviceNamesFor(int32_t level);

}  // namespace brisko

class CBriskoToolApp {
 public:
  static constexpr const char* kAppName = "470Tool";
  static constexpr const char* kSection = "General";
  static constexpr const char* kLogFileName = "BriskoTool.log";

  CBriskoToolApp();
  CBriskoToolApp(const CBriskoToolApp&) = delete;
  CBriskoToolApp& operator=(const CBriskoToolApp&) = delete;

  CScannerBrisko& GetScanner() { return m_Scanner; }
  int32_t GetUserLevel() const { return m_UserLevel; }

  // "WRITELOG" of the profile; when on, the log file in the private temporary folder is made anew.
  void OpenToolLog();
  // The tool's folder (where the program and its access codes are installed).
  static std::filesystem::path InstallFolder();

  // Logs in from the key file, the profile's "Key" and one line of `input` (-1: none). The level
  // reached, 0 when none; `problem` says why no code could be checked at all (the access codes
  // are missing or refused).
  int32_t LogIn(int input, std::string& problem);
  // Where the windows are, the password dialog asks in place of `input` (see LogInSources::ask).
  void SetPasswordPrompt(std::function<int32_t(brisko::PasswordCheck&)> prompt) { m_Prompt = std::move(prompt); }

  // Connects to the first device of the level's names that is there; false when none is.
  bool ConnectDevice();
  // RESERVE UNIT once connected (errors ignored).
  void Reserve();
  // RELEASE UNIT, the panel's pending button events drained and the tool settings stored when
  // connected; the transport closed. Errors are ignored: the tool is ending.
  void Finish();

 private:
  CScannerBrisko m_Scanner;
  COxaArchiveLong m_WriteLog;
  brisko::WrongCodeDelay m_Delay;
  int32_t m_UserLevel = 0;
  bool m_Connected = false;
  std::function<int32_t(brisko::PasswordCheck&)> m_Prompt;
};
