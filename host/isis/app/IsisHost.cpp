/*
 * Loads an ISIS driver library, opens one instance of it and passes messages to it, while a
 * recording object plays the next module of the pipe. The calls go in order: Load finds the
 * driver's DivOrod, Open creates the instance and registers it with the runtime, Send needs that
 * instance, and Close and Unload undo the two steps. What reaches the recorder through its link
 * record is logged under a mutex, then answered by a handler, a preset answer or 0.
 */
#include "host/isis/app/IsisHost.h"

#include <dlfcn.h>

#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"

namespace fs = std::filesystem;

namespace isis {

// ---- NextModule ----

void NextModule::SetAnswer(uint32_t message, int32_t result) {
  std::lock_guard lock(m_Mutex);
  m_Answers[message] = result;
}

void NextModule::SetHandler(Handler handler) {
  std::lock_guard lock(m_Mutex);
  m_Handler = std::move(handler);
}

std::vector<NextModule::Message> NextModule::Messages() const {
  std::lock_guard lock(m_Mutex);
  return {m_Messages.begin(), m_Messages.end()};
}

size_t NextModule::Count(uint32_t message) const {
  std::lock_guard lock(m_Mutex);
  const auto it = m_Counts.find(message);
  return it == m_Counts.end() ? 0 : it->second;
}

// Drops the preset answers and the handler along with the log, so later messages get 0 until new
// ones are set.
void NextModule::Clear() {
  std::lock_guard lock(m_Mutex);
  m_Messages.clear();
  m_Counts.clear();
  m_Answers.clear();
  m_Handler = nullptr;
}

// The record holds a bare pointer to this object, which must outlive every use of the link.
SDKPipeLink NextModule::Link() { return SDKPipeLink{&NextModule::MessageFunc, 0, this, 0}; }

int32_t NextModule::MessageFunc(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  if (!instance) return ERR_BAD_ARGUMENT;
  return static_cast<NextModule*>(instance)->Receive(Message{message, arg1, arg2});
}

int32_t NextModule::Receive(const Message& message) {
  Handler handler;
  {
    std::lock_guard lock(m_Mutex);
    // Only the log is bounded; the counts go on, so Count can exceed what Messages still holds.
    if (m_Messages.size() >= kKeptMessages) m_Messages.pop_front();
    m_Messages.push_back(message);
    ++m_Counts[message.message];
    // Works on a copy, so a handler that calls SetHandler or Clear does not destroy itself while
    // running.
    handler = m_Handler;
  }
  // The handler runs unlocked: it may send messages back into the pipe.
  if (handler) {
    if (const std::optional<int32_t> answer = handler(message)) return *answer;
  }
  std::lock_guard lock(m_Mutex);
  const auto it = m_Answers.find(message.message);
  return it == m_Answers.end() ? 0 : it->second;
}

// ---- IsisHost ----

IsisHost::~IsisHost() { Unload(); }

fs::path IsisHost::DefaultDriverPath() { return platform::folders::InstallRoot() / "M470" / "libM470.so"; }

int32_t IsisHost::Load(const fs::path& driver) {
  if (m_Library) {
    m_LastError = "a driver is already loaded: " + m_Path.string();
    return ERR_BAD_ARGUMENT;
  }
  std::error_code ec;
  const fs::path path = fs::absolute(driver, ec);
  if (ec || !fs::exists(path, ec)) {
    m_LastError = "no driver library at " + driver.string();
    return ERR_LIBRARY_MISSING;
  }
  // An absolute path: dlopen does not search.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    m_LastError = why ? why : "the driver library cannot be loaded";
    return ERR_EXPORT_MISSING;
  }
  dlerror();
  auto* divOrod = reinterpret_cast<IsisMessageFunc>(dlsym(library, "DivOrod"));
  if (!divOrod) {
    m_LastError = "the driver library " + path.string() + " does not export DivOrod";
    dlclose(library);
    return ERR_EXPORT_MISSING;
  }
  m_Library = library;
  m_DivOrod = divOrod;
  m_Path = path;
  m_ModuleName = path.stem().string();
  // "libM470.so" has the stem "libM470" and gives "M470"; a bare "lib" is kept, so the name never
  // becomes empty.
  if (m_ModuleName.rfind("lib", 0) == 0 && m_ModuleName.size() > 3) m_ModuleName.erase(0, 3);
  m_LastError.clear();
  // The driver's localisation file may lie next to it.
  Dv1HostAddLocalizationFolder(path.parent_path().c_str());
  return 0;
}

void IsisHost::Unload() {
  // The instance must end first: Close calls into the library that dlclose may unmap.
  Close();
  if (m_Library) dlclose(m_Library);
  m_Library = nullptr;
  m_DivOrod = nullptr;
}

int32_t IsisHost::Open() {
  if (!m_DivOrod || m_Instance) return ERR_BAD_ARGUMENT;
  SDKPipeLink link{&Dv1ModuleMessage, 0, nullptr, 0};
  const int32_t result = m_DivOrod(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&link));
  if (result < 0) return result;
  // A result that is not negative is not enough: without an instance in the record there is
  // nothing to send to.
  if (!link.instance) return ZIZ_ERR_SOFTWARE;
  m_Instance = link.instance;
  Dv1HostSetModule(m_Instance, m_DivOrod);
  m_NextLink = m_Next.Link();
  Dv1HostSetNext(m_Instance, m_NextLink.messageFunc, m_NextLink.instance);
  Dv1HostSetModuleName(kDriverModuleId, m_ModuleName.c_str());
  Send(ZIZ_DRV_SET_ERROR, kDriverModuleId, 0);
  return result;
}

int32_t IsisHost::Send(uint32_t message, intptr_t arg1, intptr_t arg2) {
  if (!m_Instance) return ERR_BAD_ARGUMENT;
  return m_DivOrod(m_Instance, message, arg1, arg2);
}

int32_t IsisHost::LinkNextModule() {
  // The record is a member, so the address handed to the driver stays valid after this call
  // returns.
  m_NextLink = m_Next.Link();
  return Send(ZIZ_DRV_SETNEXT, reinterpret_cast<intptr_t>(&m_NextLink), 0);
}

int32_t IsisHost::Close() {
  if (!m_Instance) return 0;
  const int32_t result = m_DivOrod(m_Instance, ZIZ_DRV_EDRIVER, 0, 0);
  Dv1HostForget(m_Instance);
  // Cleared even when the driver answers with an error, so a second Close does nothing and gives
  // 0.
  m_Instance = nullptr;
  return result;
}

std::string IsisHost::ErrorText(int32_t result) {
  char text[256];
  if (Dv1GetErrorText(0, nullptr, result, text, sizeof text) > 0) return text;
  return "error " + std::to_string(result);
}

}  // namespace isis
