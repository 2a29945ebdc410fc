/*
 * Serves two kinds of pipe client from background threads, one thread and one pipe per server
 * object. StartJobPipeServers makes each server or replaces one whose thread has ended, and start
 * opens the pipe and launches ThreadFunction. That thread repeats Communicate, which runs the
 * subclass's MessageLoop; ReadFile there first accepts a client if none is connected, then reads
 * its message. The HRESULT of a read or write steers the loop: "pipe listening" means no client
 * came, and other errors end the conversation. The polling side and the threads share atomics,
 * while one mutex guards the two server pointers.
 */
#include "eventservice/JobPipeServer.h"

#include <cerrno>
#include <memory>
#include <mutex>

#include "eventservice/ServiceTrace.h"
#include "wire/Bytes.h"

namespace svc {

namespace {

using platform::pipe::PipeStatus;

constexpr uint32_t kPipeMessageSize = 4;
constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005u);

// MessageLoop tests only for the NoClient result by value, so that status must keep a code of its
// own; the others just have to be nonzero.
HRESULT FromPipeStatus(PipeStatus status) {
  switch (status) {
    case PipeStatus::Done:
      return 0;
    case PipeStatus::NoClient:
      return HResultFromError(kErrorPipeListening);
    case PipeStatus::TimedOut:
      return HResultFromError(kErrorSemTimeout);
    case PipeStatus::Stopped:
      return HResultFromError(kErrorOperationAborted);
    case PipeStatus::Closed:
      break;
  }
  return HResultFromError(kErrorBrokenPipe);
}

// The process's two servers. Made on first use, so that whoever touches them first outlives them.
struct JobPipeServers {
  std::mutex lock;
  std::unique_ptr<CJobPipeServerBetweenServiceAndQuorvel> quorvel;
  std::unique_ptr<CJobPipeServerBetweenServiceAndSkendra> skendra;
};

JobPipeServers& Servers() {
  static JobPipeServers servers;
  return servers;
}

template <class Server>
bool StartOne(std::unique_ptr<Server>& server, const char* name) {
  // A server whose thread has ended is made again.
  if (server && !server->IsRunning()) server.reset();
  // A running server is left alone, so repeated polls keep its pipe, its client and its stored
  // values.
  if (server) return true;
  server = std::make_unique<Server>();
  if (server->start(name) != 0) {
    server.reset();
    return false;
  }
  return true;
}

}  // namespace

// Zero and negative values pass through unchanged, so 0 stays success and a finished HRESULT is
// not wrapped twice. A positive error goes into the low 16 bits: 536 is 0x218 and gives
// 0x80070218.
HRESULT HResultFromError(int32_t error) {
  if (error <= 0) return error;
  return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

// The subclasses call stop in their own destructors, because the thread runs their MessageLoop on
// their fields. When this call runs, those are gone and the thread must already be joined.
CJobPipeServer::~CJobPipeServer() { stop(); }

HRESULT CJobPipeServer::start(const char* name) {
  if (!name) return kEFail;
  std::string pipeName(name);
  // The prefix is added only when the name does not already begin with it.
  if (pipeName.rfind(platform::pipe::kPipePrefix, 0) != 0) pipeName.insert(0, platform::pipe::kPipePrefix);
  m_PipeName = pipeName;
  if (m_Thread.joinable()) {
    if (!m_ThreadEnded.load()) return 0;
    // An ended thread still has to be joined: assigning to a joinable std::thread terminates the
    // process.
    m_Thread.join();
  }
  // The pipe is made before the thread, so that a client can connect as soon as start returns and a
  // pipe that cannot be made is this call's failure.
  if (m_Pipe.StopRequested()) {
    m_Pipe.Close();
    m_Pipe.Rearm();
  }
  if (!m_Pipe.IsOpen()) {
    const int opened = m_Pipe.Open(m_PipeName);
    if (opened != 0) {
      // Open reports failure as a negated error number: -13 is traced as 13 and returned as
      // 0x8007000D.
      SvcTrace("CreateNamedPipe failed %d", -opened);
      return HResultFromError(-opened);
    }
  }
  // Reset before the thread exists. An m_bEnd of 1 left by an earlier stop would make the new
  // thread quit at once, and clearing m_ThreadEnded later could erase the new thread's own report.
  m_bEnd.store(0);
  m_PipeBroken.store(false);
  m_ThreadEnded.store(false);
  try {
    m_Thread = std::thread(ThreadFunction, this);
  } catch (const std::system_error& e) {
    // With no thread to serve it, an open pipe would let clients connect and wait for nothing.
    m_Pipe.Close();
    return HResultFromError(e.code().value());
  }
  return 0;
}

void CJobPipeServer::stop() {
  SvcTrace("CJobPipeServer::stop() start");
  // Set before the pipe's waits are woken, so that the thread finds the flag when it returns to
  // its loop.
  m_bEnd.store(1);
  m_Pipe.Stop();
  // Every wait of the thread ends at the stop, so the join is short.
  if (m_Thread.joinable()) m_Thread.join();
  m_Pipe.Close();
  SvcTrace("CJobPipeServer::stop() end");
}

void CJobPipeServer::ThreadFunction(CJobPipeServer* server) {
  while (!server->m_bEnd.load() && !server->m_PipeBroken.load()) {
    server->Communicate();
  }
  if (server->m_PipeBroken.load()) SvcTrace("CreateNamedPipe failed: the pipe no longer listens");
  // Stored last, since IsRunning reports the server as ended from here on.
  server->m_ThreadEnded.store(true);
}

void CJobPipeServer::Communicate() {
  SvcTrace("Communicate() start");
  if (MessageLoop()) {
    // The client is hung up on; the listening socket takes the next one.
    SvcTrace("ClosePipe start");
    SvcTrace("CloseHandle start");
    m_Pipe.Disconnect();
    SvcTrace("CloseHandle end");
    SvcTrace("ClosePipe end");
  }
  SvcTrace("Communicate() end");
}

HRESULT CJobPipeServer::ReadFile(void* buffer, uint32_t count) {
  if (!m_Pipe.IsOpen()) return kEFail;
  if (!m_Pipe.HasClient()) {
    // The pipe's "no client yet": a short wait for one.
    const PipeStatus accepted = m_Pipe.Accept(kClientWaitMs);
    // A listening socket that failed serves nobody again: the thread ends and the next poll makes
    // the server anew.
    if (accepted == PipeStatus::Closed) m_PipeBroken.store(true);
    if (accepted != PipeStatus::Done) return FromPipeStatus(accepted);
  }
  return FromPipeStatus(m_Pipe.Read(std::span(static_cast<uint8_t*>(buffer), count), kMessageWaitMs));
}

HRESULT CJobPipeServer::WriteFile(const void* buffer, uint32_t count) {
  // No client is accepted here: an answer goes to the client whose message ReadFile has just
  // delivered.
  if (!m_Pipe.IsOpen()) return kEFail;
  return FromPipeStatus(m_Pipe.Write(std::span(static_cast<const uint8_t*>(buffer), count), kMessageWaitMs));
}

bool CJobPipeServerBetweenServiceAndQuorvel::MessageLoop() {
  for (;;) {
    SvcTrace("CJobPipeServerBetweenServiceAndQuorvel::MessageLoop start");
    uint8_t bytes[kPipeMessageSize];
    const HRESULT read = ReadFile(bytes, sizeof(bytes));
    if (read == HResultFromError(kErrorPipeListening)) {
      SvcTrace("CJobPipeServerBetweenServiceAndQuorvel::MessageLoop Read File failed");
      return false;
    }
    // A silent client (time-out), a broken connection and a stop all end the conversation here,
    // and Communicate then disconnects.
    if (read != 0) return true;
    // The bytes 02 00 00 00 read as 2, kJobPipeGetJobNumber; job 7 is answered as 07 00 00 00.
    // Lock and unlock send no answer.
    switch (wire::LoadLE32(bytes)) {
      case kJobPipeGetJobNumber: {
        SvcTrace("OnGetJobNumber start");
        const int32_t job = m_JobNumber.load();
        SvcTrace("JobNumber is %d (OnGetJobNumber())", job);
        uint8_t answer[kPipeMessageSize];
        wire::StoreLE32(answer, static_cast<uint32_t>(job));
        const HRESULT written = WriteFile(answer, sizeof(answer));
        SvcTrace("OnGetJobNumber end");
        if (written != 0) return true;
        break;
      }
      case kJobPipeLockDisableSvc:
        SvcTrace("OnLockDisableSVC start");
        m_DisableSVC.store(1);
        SvcTrace("OnLockDisableSVC end");
        break;
      case kJobPipeUnlockDisableSvc:
        SvcTrace("OnUnlockDisableSVC start");
        // Cleared before the lock is released, so a poll that sees the button unlocked does not
        // pick up the finished job's number.
        m_JobNumber.store(0);
        m_DisableSVC.store(0);
        SvcTrace("OnUnlockDisableSVC end");
        break;
      case kJobPipeDisconnect:
        SvcTrace("JOBPIPE_MSG_DISCONNECT");
        [[fallthrough]];
      // An unknown message ends the conversation just as a disconnect does.
      default:
        SvcTrace("CJobPipeServerBetweenServiceAndQuorvel::MessageLoop end");
        return true;
    }
  }
}

bool CJobPipeServerBetweenServiceAndSkendra::MessageLoop() {
  while (!m_bEnd.load()) {
    SvcTrace("CJobPipeServerBetweenServiceAndSkendra::MessageLoop start");
    uint8_t bytes[kPipeMessageSize];
    const HRESULT read = ReadFile(bytes, sizeof(bytes));
    if (read == HResultFromError(kErrorPipeListening)) {
      SvcTrace("CJobPipeServerBetweenServiceAndSkendra::MessageLoop Read File failed");
      return false;
    }
    if (read != 0) return true;
    const uint32_t message = wire::LoadLE32(bytes);
    if (message != kJobPipeGetFunctionId) {
      if (message == kJobPipeDisconnect) SvcTrace("JOBPIPE_MSG_DISCONNECT");
      SvcTrace("CJobPipeServerBetweenServiceAndSkendra::MessageLoop end");
      return true;
    }
    SvcTrace("OnGetFunctionID start");
    m_FunctionAsked.store(1);
    // Read once, so that the number sent and the branch below agree even if the field changes in
    // between.
    const uint32_t pending = m_PendingFunction.load();
    uint8_t answer[kPipeMessageSize];
    wire::StoreLE32(answer, pending);
    if (WriteFile(answer, sizeof(answer)) != 0) return true;
    if (pending != 0) {
      wire::StoreLE32(answer, m_Exchange[0]);
      if (WriteFile(answer, sizeof(answer)) != 0) return true;
      if (ReadFile(answer, sizeof(answer)) != 0) return true;
      m_Exchange[1] = wire::LoadLE32(answer);
      m_PendingFunction.store(0);
      m_Event.Set();
    }
    SvcTrace("OnGetFunctionID end");
  }
  SvcTrace("CJobPipeServerBetweenServiceAndSkendra::MessageLoop end (m_bEnd is true)");
  // Either result ends the thread, as ThreadFunction tests m_bEnd next; it only decides whether
  // Disconnect runs before stop closes the pipe.
  return m_FunctionAsked.load() != 0;
}

// If the first server fails, the second is not tried until the next call.
bool StartJobPipeServers() {
  JobPipeServers& servers = Servers();
  std::lock_guard g(servers.lock);
  if (!StartOne(servers.quorvel, kQuorvelPipeName)) return false;
  return StartOne(servers.skendra, kSkendraPipeName);
}

void StopJobPipeServers() {
  JobPipeServers& servers = Servers();
  // Held while both destructors join their threads. The message loops never take this lock, so the
  // joins cannot deadlock on it.
  std::lock_guard g(servers.lock);
  servers.quorvel.reset();
  servers.skendra.reset();
}

// Null until a start has succeeded and after StopJobPipeServers. The server stays owned here, and
// the lock covers only the fetching of the pointer.
CJobPipeServerBetweenServiceAndQuorvel* QuorvelServer() {
  JobPipeServers& servers = Servers();
  std::lock_guard g(servers.lock);
  return servers.quorvel.get();
}

CJobPipeServerBetweenServiceAndSkendra* SkendraServer() {
  JobPipeServers& servers = Servers();
  std::lock_guard g(servers.lock);
  return servers.skendra.get();
}

}  // namespace svc
