#include "driver/core/SupportLibrary.h"

#include <mutex>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/dialogs/PixProfileC.h"

namespace {

using SetExceptionHandlerFn = int(int, int, int);
using BufferFn = int(void* record, unsigned size);
using MultiStartFn = int();

// The library once it is kept; calls into it hold the lock, so it is never freed under a caller.
struct SupportHolder {
  std::mutex lock;
  platform::library::Library module;
};

// Never destroyed: its library is freed by the last driver's close, never from an exit handler.
SupportHolder& Holder() {
  static SupportHolder* const holder = new SupportHolder();
  return *holder;
}

}  // namespace

int32_t InstallExceptionHandler(const PixProfileC& settings) {
  if (settings.GetInt("Options", "ExceptionHandler", 0) == 0) return 0;
  SupportHolder& holder = Holder();
  std::lock_guard g(holder.lock);
  platform::library::Library loaded;
  const platform::library::Library* module = &holder.module;
  if (!holder.module.Loaded()) {
    loaded = LoadSharedFilesDll("parvex.dll");
    module = &loaded;
  }
  auto* install = module->Resolve<SetExceptionHandlerFn>("PvSetExceptionHandler");
  if (!install) return 0;  // a library loaded just now is freed on the way out
  install(1, 1, 1);
  if (loaded.Loaded()) holder.module = std::move(loaded);
  return 1;
}

void SaveSupportRecord(SupportRecord& record) {
  SupportHolder& holder = Holder();
  std::lock_guard g(holder.lock);
  if (auto* save = holder.module.Resolve<BufferFn>("PvSaveBuffer")) {
    record.m_Size = sizeof record;
    save(&record, sizeof record);
  }
}

void RestoreSupportRecord(SupportRecord& record) {
  SupportHolder& holder = Holder();
  std::lock_guard g(holder.lock);
  if (auto* restore = holder.module.Resolve<BufferFn>("PvRestoreBuffer")) {
    record = SupportRecord{};
    restore(&record, sizeof record);
  }
}

int32_t IsMultiStartChecked() {
  SupportHolder& holder = Holder();
  std::lock_guard g(holder.lock);
  if (auto* check = holder.module.Resolve<MultiStartFn>("PvIsMultiStartChecked")) return check();
  return 1;
}

void FreeSupportLibrary() {
  SupportHolder& holder = Holder();
  std::lock_guard g(holder.lock);
  holder.module.Free();
}
