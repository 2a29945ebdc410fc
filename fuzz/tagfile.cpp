// Tag files are written by users and other programs: the installed driver, opened and started by
// an ISIS application, restores any file's section, and saves and restores again after it.
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"

namespace {

struct Session {
  Session() {
    fuzz::Sysroot().InstallStage();
    Dv1HostReset();
    fuzz::Check(host.Load() == 0);
    fuzz::Check(host.Open() >= 0);
    fuzz::Check(host.LinkNextModule() == 0);
    fuzz::Check(host.Send(ZIZ_DRV_SDRIVER) >= 0);
  }
  ~Session() {
    host.Unload();
    Dv1HostReset();
  }
  int32_t Send(uint32_t message, const char* section, const std::string& file) {
    return host.Send(message, reinterpret_cast<intptr_t>(section), reinterpret_cast<intptr_t>(file.c_str()));
  }

  isis::IsisHost host;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  const std::string file = (fuzz::Sysroot().Root() / "tags.ini").string();
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  session.host.Send(ZIZ_TAG_SET_DEFAULT, 0);  // every input from the same tags
  session.Send(ZIZ_TAG_RESTORE_FILE, "Scan", file);
  const std::string saved = (fuzz::Sysroot().Root() / "saved.ini").string();
  if (session.Send(ZIZ_TAG_SAVE_FILE, "Scan", saved) == 0) session.Send(ZIZ_TAG_RESTORE_FILE, "Scan", saved);
  return 0;
}
