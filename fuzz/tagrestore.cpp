// The keys and values an application's restore callback answers are the application's: the
// driver's restore callback takes any key ("Name", "Name(i)", "Name(i)(j)", "Name.Length") and any
// value for it, on a model driver whose tags are at their defaults.
//
// Input: u8 buffer size, then the key up to the first newline, then the value.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "driver/core/BrskDriverC.h"
#include "driver/core/TagSaveRestore.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "fuzz/FuzzSupport.h"
#include "host/isis/runtime/Dv1.h"

namespace {

struct Served {
  std::string value;
};

int32_t Answer(void* context, const char*, const char*, char* buffer, int32_t size, intptr_t) {
  const auto* const served = static_cast<const Served*>(context);
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(served->value.size()), size - 1);
  if (n < 0) return 0;
  std::memcpy(buffer, served->value.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

BrskDriverC& Driver() {
  static std::unique_ptr<BrskDriverC> driver = [] {
    fuzz::Sysroot();
    Dv1HostReset();
    auto made = std::make_unique<BrskDriverC>();
    SDKTagBusyScopeC busy(made.get());
    for (int32_t k = 0; k < made->GetTagCount(); ++k) made->GetTagEntry(k).m_Tag->InitValues();
    made->ResetAllTags();
    return made;
  }();
  return *driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BrskDriverC& driver = Driver();
  fuzz::Input input(data, size);
  const size_t bufferSize = input.U8();
  const std::string_view rest = input.Text(input.Left());
  const size_t newline = rest.find('\n');
  const std::string key(rest.substr(0, newline));
  Served served{.value = newline == std::string_view::npos ? std::string() : std::string(rest.substr(newline + 1))};
  std::string buffer(bufferSize, 'x');
  try {
    RestoreTagThrough(driver, &Answer, &served, key.c_str(), "", buffer.data(), static_cast<int32_t>(buffer.size()), 0);
  } catch (int) {
    // A setter's refusal is the restore's error code.
  }
  // The driver is left as the application would find it: Window 0, every tag readable.
  SDKTagBaseC* const window = driver.FindTagByName("Window");
  fuzz::Check(window && window->GetLong(0) == 0);
  return 0;
}
