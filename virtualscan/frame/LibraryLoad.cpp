#include "virtualscan/frame/LibraryLoad.h"

#include <cinttypes>
#include <string>

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/OxaRegistry.h"

void OpenTraceLogAtLoad(const void* moduleBase) {
  try {
    uint32_t writeLog = 0;
    {
      COxaRegistry key;
      // Read only: loading creates no settings.
      if (key.OpenExisting(GetVScanKeyName())) writeLog = key.GetDWord("WriteLog", 0);
    }
    if (writeLog == 0) return;
    COxaLog::SetThreadName("APPLI");
    COxaLog* log = COxaLog::GetInstance();
    const std::string name = OwnModuleTitle() + ".log";
    if (!log || !log->Open(name.c_str())) return;
    log->WriteLine("-----------------------------------------------");
    log->Write("Name = %s", log->Path().c_str());
    log->Write("Module = %08" PRIXPTR "h", reinterpret_cast<uintptr_t>(moduleBase));
  } catch (...) {
    // A log that cannot be opened is no reason to refuse the library.
  }
}
