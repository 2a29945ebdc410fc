#pragma once
// The logging services the panel library also exports: a size-limited log named after the host
// program, a record of every ISIS message, constant texts (error texts by code) and a dump of the
// process's memory map when memory runs out. Without the library (or an export) the log stays
// silent and every call answers -1. The log writes only once enabled (the "WriteLog" option).

#include <cstdint>
#include <string>

#include "platform/library/Library.h"

class VedAvaviLogC {
 public:
  // The memory map's line writer: one text line each, 0 to go on.
  using LineWriter = int32_t (*)(const char* line);

  // Binds the library for this host program (its path; the log is named after its file name).
  explicit VedAvaviLogC(const std::string& hostProgram);
  ~VedAvaviLogC();
  VedAvaviLogC(const VedAvaviLogC&) = delete;
  VedAvaviLogC& operator=(const VedAvaviLogC&) = delete;

  // Enabling sends the opening record (WriteLog with no text).
  void Enable(bool on);
  bool IsEnabled() const { return m_Enabled; }
  int32_t WriteLog(const char* text);
  int32_t WriteHandleMessageLog(intptr_t instance, uint32_t message, intptr_t arg1, intptr_t arg2, const void* data,
                                const int32_t* result);
  // Works whether or not the log is enabled.
  int32_t GetConstantString(int32_t code, char* buffer, int32_t size, int32_t kind, int32_t flags);
  // Process 0: this process.
  void VMMap(LineWriter writer, uint32_t processId, uint32_t flags);
  bool HasVMMap() const { return m_VMMap != nullptr; }
  bool IsLibraryLoaded() const { return m_Library.Loaded(); }

 private:
  using SetLogMaxSizeFn = int32_t(uint32_t);
  using SetLogFileAFn = int32_t(const char*);
  using WriteLogAFn = int32_t(const char*);
  using GetConstantStringAFn = int32_t(int32_t, char*, int32_t, int32_t, int32_t);
  using WriteHandleMessageLogFn = int32_t(intptr_t, uint32_t, intptr_t, intptr_t, const void*, const int32_t*);
  using VMMapFn = int32_t(LineWriter, uint32_t, uint32_t);

  platform::library::Library m_Library;
  void* m_GetLogMaxSize = nullptr;
  SetLogMaxSizeFn* m_SetLogMaxSize = nullptr;
  void* m_GetLogFileA = nullptr;
  SetLogFileAFn* m_SetLogFileA = nullptr;
  WriteLogAFn* m_WriteLogA = nullptr;
  void* m_WriteMemoryLog = nullptr;
  GetConstantStringAFn* m_GetConstantStringA = nullptr;
  WriteHandleMessageLogFn* m_WriteHandleMessageLog = nullptr;
  VMMapFn* m_VMMap = nullptr;
  bool m_Enabled = false;
  std::string m_HostProgram;
};
