/*
 * Binds the exports of a logging library to function pointers once, in the constructor, and
 * forwards later calls through them. Each forwarder tests its own pointer, so a library that lacks
 * one export still serves the others. The two record writers check the enabled flag before the
 * pointer: 0 can mean that logging is off, while an enabled log without the export answers -1.
 */
#include "driver/panel/VedAvaviLogC.h"

#include <unistd.h>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/panel/PanelState.h"

namespace {
constexpr const char kLibraryName[] = "vedavavi.dll";
constexpr uint32_t kLogMaxBytes = 0x80000;
}  // namespace

void VedAvaviLogDeleter::operator()(VedAvaviLogC* log) const { delete log; }

VedAvaviLogC::VedAvaviLogC(const std::string& hostProgram) : m_HostProgram(hostProgram) {
  m_Library = LoadSharedFilesDll(kLibraryName);
  if (m_Library.Loaded()) {
    const platform::library::Library& l = m_Library;
    m_GetLogMaxSize = l.Resolve("GetLogMaxSize").address;
    m_SetLogMaxSize = l.Resolve<SetLogMaxSizeFn>("SetLogMaxSize");
    m_GetLogFileA = l.Resolve("GetLogFileA").address;
    m_SetLogFileA = l.Resolve<SetLogFileAFn>("SetLogFileA");
    m_WriteLogA = l.Resolve<WriteLogAFn>("WriteLogA");
    m_WriteMemoryLog = l.Resolve("WriteMemoryLog").address;
    m_GetConstantStringA = l.Resolve<GetConstantStringAFn>("GetConstantStringA");
    m_WriteHandleMessageLog = l.Resolve<WriteHandleMessageLogFn>("WriteHandleMessageLog");
    m_VMMap = l.Resolve<VMMapFn>("VMMap");
  }
  // The log is named after the host program's file name (either separator ends a folder).
  const size_t slash = hostProgram.find_last_of("/\\");
  // Both "/opt/app/scan" and "C:\app\scan" give "scan"; a path that ends in a separator gives an
  // empty name.
  const std::string name = slash == std::string::npos ? hostProgram : hostProgram.substr(slash + 1);
  if (m_SetLogFileA) m_SetLogFileA(name.c_str());
  if (m_SetLogMaxSize) m_SetLogMaxSize(kLogMaxBytes);
}

VedAvaviLogC::~VedAvaviLogC() {
  const std::string record = "\tout\t\tTerminate\t" + m_HostProgram;
  // This has to run before the library is freed, because the bound pointers lead into it. A
  // disabled log gets no closing record.
  WriteLog(record.c_str());
  m_Library.Free();
}

void VedAvaviLogC::Enable(bool on) {
  // The flag is set first, since WriteLog returns at once while it is off. Enabling twice sends
  // the opening record twice.
  m_Enabled = on;
  if (on) WriteLog(nullptr);
}

int32_t VedAvaviLogC::WriteLog(const char* text) {
  if (!m_Enabled) return 0;
  if (!m_WriteLogA) return -1;
  return m_WriteLogA(text);
}

int32_t VedAvaviLogC::WriteHandleMessageLog(intptr_t instance, uint32_t message, intptr_t arg1, intptr_t arg2,
                                            const void* data, const int32_t* result) {
  if (!m_Enabled) return 0;
  if (!m_WriteHandleMessageLog) return -1;
  return m_WriteHandleMessageLog(instance, message, arg1, arg2, data, result);
}

int32_t VedAvaviLogC::GetConstantString(int32_t code, char* buffer, int32_t size, int32_t kind, int32_t flags) {
  if (!m_GetConstantStringA) return -1;
  return m_GetConstantStringA(code, buffer, size, kind, flags);
}

void VedAvaviLogC::VMMap(LineWriter writer, uint32_t processId, uint32_t flags) {
  if (!m_VMMap) return;
  if (processId == 0) processId = static_cast<uint32_t>(getpid());
  m_VMMap(writer, processId, flags);
}
