#pragma once
// The maker's optional support library "parvex.dll": a crash-report handler, a small record that
// survives a crash, and the multi-start check. Nothing of it is required; every call is silent
// when the library or an export is missing.
//
// The library counts as present in the process once InstallExceptionHandler has loaded it (from
// the install tree only, through the shared-files loader) and kept it; the other calls never load
// it. Its exports (C calling convention):
//   int PvSetExceptionHandler(int, int, int);
//   int PvSaveBuffer(void* record, unsigned size);
//   int PvRestoreBuffer(void* record, unsigned size);
//   int PvIsMultiStartChecked(void);

#include <cstdint>

class PixProfileC;

// Two 32-bit words handed to the library as 8 bytes: the size word (8) and the value.
struct SupportRecord {
  uint32_t m_Size = 0;
  uint32_t m_Value = 0;
};
static_assert(sizeof(SupportRecord) == 8);

// When the setting "ExceptionHandler" of section "Options" is non-zero: loads the library and
// installs its handler with (1, 1, 1), keeping the library; a library without the export is freed.
// 1 when a handler was installed, else 0.
int32_t InstallExceptionHandler(const PixProfileC& settings);
// Sets the size word to 8 and hands the record to the library.
void SaveSupportRecord(SupportRecord& record);
// Zeroes the record and lets the library fill it.
void RestoreSupportRecord(SupportRecord& record);
// The library's answer; 1 without it.
int32_t IsMultiStartChecked();
// Lets go of the library, as the last driver's close does. A later install loads it again.
void FreeSupportLibrary();
