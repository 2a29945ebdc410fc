#pragma once
// What an ISIS application does with a driver module: loads the library, resolves its entry point
// DivOrod, opens an instance the way the runtime does, sends messages, closes it, and plays the
// module after the driver in the pipe.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/isis/IsisAbi.h"

namespace isis {

// The module after the driver in the pipe. It counts every message that reaches it, keeps the
// latest kKeptMessages of them (an application's long batch must not grow it without end) and
// answers as a test scripts it: the handler first (when it gives an answer), then the answer set
// for the message id, else 0. Messages may arrive on any thread.
class NextModule {
 public:
  struct Message {
    uint32_t message;
    intptr_t arg1;
    intptr_t arg2;
  };
  using Handler = std::function<std::optional<int32_t>(const Message&)>;
  static constexpr size_t kKeptMessages = 4096;

  void SetAnswer(uint32_t message, int32_t result);
  void SetHandler(Handler handler);
  // The kept messages, oldest first.
  std::vector<Message> Messages() const;
  // How many messages with this id arrived since the last Clear, kept or not.
  size_t Count(uint32_t message) const;
  // Forgets the recorded messages, the answers and the handler.
  void Clear();

  // The link record of this module: {MessageFunc, 0, this, 0}.
  SDKPipeLink Link();
  static int32_t MessageFunc(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2);

 private:
  int32_t Receive(const Message& message);

  mutable std::mutex m_Mutex;
  std::deque<Message> m_Messages;
  std::map<uint32_t, size_t> m_Counts;
  std::map<uint32_t, int32_t> m_Answers;
  Handler m_Handler;
};

class IsisHost {
 public:
  // The driver's id in error results (ZIZ_DRV_SET_ERROR); the runtime knows its name by it.
  static constexpr uint16_t kDriverModuleId = 1;

  IsisHost() = default;
  ~IsisHost();  // closes an open instance and unloads the driver
  IsisHost(const IsisHost&) = delete;
  IsisHost& operator=(const IsisHost&) = delete;

  // "Program Files/Tarvo Electronics/M470/libM470.so" of the sysroot.
  static std::filesystem::path DefaultDriverPath();

  // Loads a driver library (a relative path is taken from the current directory, never searched)
  // and resolves DivOrod. 0; ERR_LIBRARY_MISSING when there is no such file; ERR_EXPORT_MISSING
  // when the file is no loadable library or lacks DivOrod; ERR_BAD_ARGUMENT when a driver is
  // already loaded. LastError() then holds the loader's words.
  int32_t Load(const std::filesystem::path& driver = DefaultDriverPath());
  void Unload();
  bool IsLoaded() const { return m_DivOrod != nullptr; }
  IsisMessageFunc DivOrod() const { return m_DivOrod; }
  const std::filesystem::path& DriverPath() const { return m_Path; }
  // The file name without "lib" and extension: "M470".
  const std::string& ModuleName() const { return m_ModuleName; }
  const std::string& LastError() const { return m_LastError; }

  // ZIZ_DRV_NDRIVER with a link record {Dv1ModuleMessage, 0, null, 0}; the driver writes the
  // instance into its word 2. On success the runtime learns the instance's module function and
  // its next module (Next()), the driver's name under kDriverModuleId, and the driver gets
  // ZIZ_DRV_SET_ERROR with that id (its answer is not used). Returns the driver's answer;
  // ZIZ_ERR_SOFTWARE when it claims success without an instance; ERR_BAD_ARGUMENT when no
  // driver is loaded or an instance is open. A failed open leaves nothing to close.
  int32_t Open();
  bool IsOpen() const { return m_Instance != nullptr; }
  void* Instance() const { return m_Instance; }
  // A message to the open instance: the driver's answer; ERR_BAD_ARGUMENT without an instance.
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0);
  // ZIZ_DRV_SETNEXT with the link record of Next().
  int32_t LinkNextModule();
  // ZIZ_DRV_EDRIVER, then the runtime forgets the instance. The driver's answer; 0 when no
  // instance is open.
  int32_t Close();

  NextModule& Next() { return m_Next; }

  // The runtime's text of a result ("Not enough memory."), or "error <value>" without one.
  static std::string ErrorText(int32_t result);

 private:
  void* m_Library = nullptr;
  IsisMessageFunc m_DivOrod = nullptr;
  void* m_Instance = nullptr;
  std::filesystem::path m_Path;
  std::string m_ModuleName;
  std::string m_LastError;
  NextModule m_Next;
  SDKPipeLink m_NextLink{};
};

}  // namespace isis
