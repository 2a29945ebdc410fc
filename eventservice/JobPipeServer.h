#pragma once
// The job pipes: after a button event the job application asks which job the operator chose, and
// may lock the button out while it works. Each pipe is served by a thread of its own, one client
// at a time; every message and answer is one 32-bit little-endian integer.
//
// A pipe is a Unix socket (platform/pipe/NamedPipe.h). The server waits 300 ms at a time for a
// client, reads each message with a time-out, and its thread ends as soon as stop asks it to.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/pipe/NamedPipe.h"
#include "platform/sync/Event.h"

namespace svc {

using HRESULT = int32_t;

inline constexpr const char* kQuorvelPipeName = "M-470 Service Pipe for Quorvel";
inline constexpr const char* kSkendraPipeName = "M-470 Service Pipe for Skendra";

enum : uint32_t {
  kJobPipeGetJobNumber = 2,
  kJobPipeLockDisableSvc = 3,
  kJobPipeUnlockDisableSvc = 4,
  kJobPipeDisconnect = 5,
  kJobPipeGetFunctionId = 6,
};

// Windows error numbers the pipe reports, and their HRESULTs.
enum : uint32_t {
  kErrorPipeListening = 536,   // no client has connected
  kErrorBrokenPipe = 109,      // the client went away
  kErrorSemTimeout = 121,      // the client sent nothing in time
  kErrorOperationAborted = 995,  // the server is stopping
};
HRESULT HResultFromError(int32_t error);

class CJobPipeServer {
 public:
  // How long the server waits for a client before it looks at its stop flag again.
  static constexpr int kClientWaitMs = 300;
  // How long a connected client may take to send a whole message, or to take an answer.
  static constexpr int kMessageWaitMs = 5000;

  CJobPipeServer() = default;
  virtual ~CJobPipeServer();
  CJobPipeServer(const CJobPipeServer&) = delete;
  CJobPipeServer& operator=(const CJobPipeServer&) = delete;

  // Opens the pipe and starts the thread when none runs: 0, or the error as an HRESULT.
  HRESULT start(const char* name);
  // Asks the thread to end, wakes it and waits for it; closes the pipe.
  void stop();
  // The thread runs (a server whose thread ended counts as stopped).
  bool IsRunning() const { return m_Thread.joinable() && !m_ThreadEnded.load(); }
  const std::string& PipeName() const { return m_PipeName; }

 protected:
  // One conversation: true when the client is to be hung up on, false when none had connected.
  virtual bool MessageLoop() = 0;
  HRESULT ReadFile(void* buffer, uint32_t count);
  HRESULT WriteFile(const void* buffer, uint32_t count);

  std::atomic<int32_t> m_bEnd{0};

 private:
  static void ThreadFunction(CJobPipeServer* server);
  void Communicate();

  platform::pipe::PipeServer m_Pipe;
  std::thread m_Thread;
  std::atomic<bool> m_ThreadEnded{false};
  std::atomic<bool> m_PipeBroken{false};
  std::string m_PipeName;
};

class CJobPipeServerBetweenServiceAndQuorvel final : public CJobPipeServer {
 public:
  ~CJobPipeServerBetweenServiceAndQuorvel() override { stop(); }
  int32_t get_JobNumber() const { return m_JobNumber.load(); }
  void set_JobNumber(int32_t number) { m_JobNumber.store(number); }
  bool get_DisableSVC() const { return m_DisableSVC.load() != 0; }

 protected:
  bool MessageLoop() override;

 private:
  std::atomic<int32_t> m_JobNumber{0};
  std::atomic<int32_t> m_DisableSVC{0};
};

class CJobPipeServerBetweenServiceAndSkendra final : public CJobPipeServer {
 public:
  CJobPipeServerBetweenServiceAndSkendra() : m_Event(platform::EventReset::Auto) {}
  ~CJobPipeServerBetweenServiceAndSkendra() override { stop(); }
  bool FunctionAsked() const { return m_FunctionAsked.load() != 0; }

 protected:
  bool MessageLoop() override;

 private:
  std::atomic<int32_t> m_FunctionAsked{0};
  platform::Event m_Event;
  uint32_t m_Exchange[2] = {0, 0};
  std::atomic<uint32_t> m_PendingFunction{0};
};

// The two servers of the process, made and started on the first poll. True when both run; a
// server that cannot start is deleted and made again on the next call.
bool StartJobPipeServers();
// Stops and deletes both (the library's unload).
void StopJobPipeServers();
CJobPipeServerBetweenServiceAndQuorvel* QuorvelServer();
CJobPipeServerBetweenServiceAndSkendra* SkendraServer();

}  // namespace svc
