#pragma once
// The maker's application-information library "dozodida.dll": asked once for the host
// application's information (a 588-byte record the library fills), and told when the host uses
// multi-stream output or batch separation. Without the library the result is -1 and the setters
// do nothing (SetBatchSepApp answers the load's error code).

#include <array>
#include <cstdint>

#include "platform/WinTypes.h"

struct ApplicationInfoRecord {
  uint32_t Size = sizeof(ApplicationInfoRecord);
  uint32_t Zero = 0;
  std::array<uint8_t, 580> Rest{};
};
static_assert(sizeof(ApplicationInfoRecord) == 588);

class ApplicationInfoC {
 public:
  static constexpr const char* kLibraryName = "dozodida.dll";

  ApplicationInfoC();
  const ApplicationInfoRecord& Record() const { return m_Record; }
  int32_t Result() const { return m_Result; }

  void SetMultiStreamApp(int32_t value);
  int32_t SetBatchSepApp(int32_t value);

 private:
  ApplicationInfoRecord m_Record;
  int32_t m_Result = -1;
};

// The process's one object: the host application is asked on first use.
ApplicationInfoC& ApplicationInfo();
