#include "svctool/app/BriskoToolApp.h"

#include <cstdio>

#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "svctool/common/ModulePath.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/common/ToolLog.h"

namespace brisko {

std::vector<std::string> DeviceNamesFor(int32_t level) {
  std::vector<std::string> names(std::begin(kDeviceNames), std::end(kDeviceNames));
  if (level == kLevelAdministrator) names.emplace_back(kAdministratorDeviceName);
  return names;
}

}  // namespace brisko

CBriskoToolApp::CBriskoToolApp() = default;

void CBriskoToolApp::OpenToolLog() {
  GetProfileArchiveLong(m_WriteLog, kSection, "WRITELOG", 0);
  m_Scanner.m_WriteLog = static_cast<uint32_t>(m_WriteLog.Value());
  if (m_WriteLog.Value() == 0) return;
  // The private temporary folder: a fixed name in a shared one could be planted as a link.
  ContinueToolLog((platform::folders::TempDir() / kLogFileName).string());
}

std::filesystem::path CBriskoToolApp::InstallFolder() {
  return std::filesystem::path(GetModuleFilePath()).parent_path();
}

int32_t CBriskoToolApp::LogIn(int input, std::string& problem) {
  const std::filesystem::path accessFile = InstallFolder() / brisko::kAccessFileName;
  const std::optional<brisko::AccessCodes> codes = brisko::LoadAccessCodes(accessFile, problem);
  if (!codes) {
    problem = "the access codes (" + accessFile.string() + ") cannot be used: " + problem;
    WriteToolLog("%s\n", problem.c_str());
    return brisko::kLevelNone;
  }
  brisko::CodeFailures failures(brisko::CodeFailures::DefaultFile());
  const brisko::LogInSources sources{
      .keyFile = brisko::KeyFilePath(GetModuleFilePath()),
      .profileKey =
          []() -> std::string {
            // A stored code is taken only from a profile nobody else can read.
            if (!platform::registry::IsStorePrivate(platform::HKEY_CURRENT_USER)) {
              WriteToolLog("The profile's Key is not used: the user's registry can be read by others.\n");
              return {};
            }
            COxaArchiveString key;
            return GetProfileArchiveString(key, kSection, "Key", "");
          },
      .input = m_Prompt ? -1 : input,
      .ask = m_Prompt,
      // The technician put the file there to log in with it: say at once why it is not used.
      .notice = [](const std::string& text) { std::fprintf(stderr, "BriskoTool: %s\n", text.c_str()); },
      .failures = &failures,
  };
  m_UserLevel = brisko::LogIn(*codes, sources, m_Delay);
  brisko::SetCurrentUserLevel(m_UserLevel);
  if (m_UserLevel != brisko::kLevelNone) m_Scanner.LoadSettings();
  return m_UserLevel;
}

bool CBriskoToolApp::ConnectDevice() {
  if (m_UserLevel == brisko::kLevelNone) return false;
  m_Connected = m_Scanner.ConnectTo(brisko::DeviceNamesFor(m_UserLevel)) != 0;
  return m_Connected;
}

void CBriskoToolApp::Reserve() {
  if (m_Connected) m_Scanner.ReserveUnit();
}

void CBriskoToolApp::Finish() {
  if (m_Connected) {
    m_Connected = false;
    m_Scanner.ReleaseUnit();
    try {
      m_Scanner.ClearButtonEvents();
    } catch (const CCmdError&) {
      // The tool is ending; the device's next user drains them.
    }
    m_Scanner.SerializeSettings(false);
  }
  // Also after an identification that failed half-way.
  m_Scanner.Close();
}
