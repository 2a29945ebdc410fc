// The executors of the common driver, the command lock, command traces, READ(10) statistics and
// the command time-out.
#include "driver/commands/CommandCore.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <new>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/PixProfileC.h"
#include "framework/SDKErrors.h"
#include "framework/cmd/SDKCmdC.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "framework/queue/SDKMsgC.h"
#include "host/isis/IsisErrorBoundary.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageBox.h"
#include "wire/StiEscape.h"

namespace {

constexpr const char kUnit[] = "OxaScsiCommand";
constexpr uint8_t kRead10 = 0x28;

// The command as the executor got it: a block, or raw bytes with the length its trace shows.
struct Command {
  // Either block or bytes is set, never both; block decides which way Opcode and Trace go.
  const SDKCmdC* block = nullptr;
  const uint8_t* bytes = nullptr;
  uint32_t traceLength = 0;

  uint8_t Opcode() const {
    // An empty block has no first byte to read and reports 0, which is not READ(10).
    if (block) return block->GetLength() > 0 ? block->GetBuffer()[0] : 0;
    return bytes[0];
  }
  void Trace(char letter) const {
    if (!IsTraceLogOn()) return;
    if (block) {
      TraceCommandBlock(*block, block->GetLength(), letter);
    } else {
      TraceCommandBytes(bytes, traceLength, letter);
    }
  }
};

Command BlockCommand(const SDKCmdC* block) { return {.block = block, .bytes = nullptr, .traceLength = 0}; }
Command RawCommand(const uint8_t* bytes, uint32_t length) {
  return {.block = nullptr, .bytes = bytes, .traceLength = length};
}

// The data of a read or write as its trace shows it.
struct Data {
  // As in Command, a set block takes priority over bytes. Neither is owned, so the caller's data
  // must outlive the executor call.
  const SDKCmdC* block = nullptr;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;

  void Trace(char letter) const {
    if (!IsTraceLogOn()) return;
    if (block) {
      TraceCommandBlock(*block, length, letter);
    } else {
      TraceCommandBytes(bytes, length, letter);
    }
  }
};

void RequireArguments(const void* command, const void* data) {
  // A null pointer is reported with the out-of-memory code, before the lock is taken or anything
  // is traced. ExecNone has no data and passes its command twice.
  if (!command || !data) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
}

// A command needs a connection: the simulated one answers by itself, an ASPI device through the
// framework; an STI device only once the still-image side exists.
void RequireConnection(OxaDriverC& driver) {
  OxaDeviceC& device = driver.StiDevice();
  // The three alternatives are tried in turn; an STI device passes once GetSti returns an object,
  // whether or not that is open.
  if (device.IsSimulated() || device.IsAspiSelected() || device.GetSti()) return;
  TraceAndThrow(kUnit, __LINE__, ERR_NO_DEVICE);
}

// Releases the command lock however the command ends.
class CommandScope {
 public:
  // The lock is taken through the driver's own LockCommand, so a caller holding it for a series of
  // commands can still run each of them on the same thread.
  explicit CommandScope(OxaDriverC& driver) : m_Driver(driver) { m_Driver.LockCommand(); }
  ~CommandScope() { m_Driver.UnlockCommand(); }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  OxaDriverC& m_Driver;
};

// The trace comes before the connection check, so a command refused for lack of a device still
// shows in the log. An exception from send passes through, and the scope frees the lock.
template <class Send>
void RunNone(OxaDriverC& driver, const Command& command, Send send) {
  CommandScope scope(driver);
  command.Trace('N');
  RequireConnection(driver);
  send();
}

// The data read is traced also when the command failed; the error is thrown once the lock is free.
template <class Send>
void RunRead(OxaDriverC& driver, const Command& command, const Data& data, Send send) {
  // Holds the error past the inner block, whose end releases the lock.
  std::exception_ptr failure;
  {
    CommandScope scope(driver);
    command.Trace('R');
    CommandStatisticsC& statistics = CommandStatistics();
    // Asked once per command, so Start and Record below go by the same answer even if the switch
    // changes meanwhile.
    const bool counting = statistics.IsEnabled();
    try {
      // Only READ(10) starts a measurement. The time runs from before the connection check to the
      // return of send.
      if (counting && command.Opcode() == kRead10) statistics.Start();
      RequireConnection(driver);
      send();
      // Called after other reads too; Record does nothing if no start is pending.
      if (counting) statistics.Record(data.length);
    } catch (...) {
      failure = std::current_exception();
    }
    // Still under the lock, so another thread's command cannot put its trace lines between this
    // command and its data.
    data.Trace('r');
  }
  if (failure) std::rethrow_exception(failure);
}

// Unlike a read, the data is known beforehand and is traced before sending, so the log holds it
// even if the command fails.
template <class Send>
void RunWrite(OxaDriverC& driver, const Command& command, const Data& data, Send send) {
  CommandScope scope(driver);
  command.Trace('W');
  data.Trace('w');
  RequireConnection(driver);
  send();
}

}  // namespace

// ---- Lock, traces, statistics ----

std::recursive_mutex& CommandLock() {
  // One lock for the whole process, shared by all driver objects. It is recursive because
  // LockCommand may be called around executors that lock again.
  static std::recursive_mutex lock;
  return lock;
}

uint32_t GetCdbLength(const uint8_t* cdb) {
  // The first byte alone decides, so cdb must hold at least one byte.
  const uint8_t op = cdb[0];
  // Gives 6 for 0x12 or 0xC6, 10 for 0x28 and 12 for 0x85. The raw-byte executors use the result
  // as the length of the traced command.
  if (op <= 0x1F || (op >= 0xC0 && op <= 0xDF)) return 6;
  if ((op >= 0x20 && op <= 0x3F) || (op >= 0xE0 && op <= 0xEF)) return 10;
  return 12;
}

void FormatCommandBytes(std::string& text, const uint8_t* bytes, uint32_t length) {
  if (!bytes) return;
  // Two digits, a blank and the terminator fill the four bytes exactly.
  char hex[4];
  auto put = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
      std::snprintf(hex, sizeof(hex), "%02X ", bytes[i]);
      text += hex;
    }
  };
  // Up to the limit the bytes are shown in full; beyond it the line has a head and a tail with
  // dots between.
  if (length <= kTraceBytesMax) {
    put(0, length);
    return;
  }
  put(0, kTraceBytesHead);
  text += "... ";
  // The tail gets what the head leaves of kTraceBytesMax. As length exceeds that limit here, the
  // tail starts behind the head and the two never overlap.
  put(length - (kTraceBytesMax - kTraceBytesHead), length);
}

void TraceCommandBytes(const uint8_t* bytes, uint32_t length, char letter) {
  // Checked here as well as in the Trace methods, so direct callers build no string while the log
  // is off.
  if (!IsTraceLogOn()) return;
  try {
    std::string line = "SCSI: ";
    line += letter;
    line += ": ";
    FormatCommandBytes(line, bytes, length);
    WriteTraceLog(line.c_str());
  } catch (const std::bad_alloc&) {
    // The command runs without its line.
  }
}

void TraceCommandBlock(const SDKCmdC& block, uint32_t length, char letter) {
  if (!IsTraceLogOn()) return;
  try {
    std::string line = "SCSI: ";
    line += letter;
    line += ": ";
    line += block.GetName();
    line += ": ";
    // The length asked for may exceed the block; the smaller of the two keeps the trace inside its
    // buffer.
    FormatCommandBytes(line, block.GetBuffer(), std::min(length, block.GetLength()));
    WriteTraceLog(line.c_str());
  } catch (const std::bad_alloc&) {
  }
}

void TraceThrow(const char* unit, int line, int32_t code) { WriteTraceLogF("%s(%d) : throw %d", unit, line, code); }

void TraceAndThrow(const char* unit, int line, int32_t code) {
  // The line is written first, since IsisThrow leaves by exception. Callers use the checked
  // pointer right afterwards and rely on not getting control back.
  TraceThrow(unit, line, code);
  IsisThrow(code);
}

bool CommandStatisticsC::IsEnabled() {
  std::lock_guard guard(m_Lock);
  // A negative value means the setting has not been read yet. It is read at the first question and
  // kept, unless SetEnabled has decided before.
  if (m_Enabled < 0) m_Enabled = PixProfile().GetInt("Options", "CommandStatistics", 0) != 0 ? 1 : 0;
  return m_Enabled == 1;
}

void CommandStatisticsC::SetEnabled(bool enabled) {
  std::lock_guard guard(m_Lock);
  m_Enabled = enabled ? 1 : 0;
}

void CommandStatisticsC::Clear() {
  std::lock_guard guard(m_Lock);
  m_Entries.clear();
  // Also drops a running measurement, so a read under way during Clear adds nothing when it ends.
  // The on/off state is kept.
  m_PendingStart = 0;
}

void CommandStatisticsC::Start() {
  const uint64_t now = platform::GetClock().HighResCounter();
  std::lock_guard guard(m_Lock);
  // A counter reading of 0 would look like no start at all.
  m_PendingStart = now == 0 ? 1 : now;
}

void CommandStatisticsC::Record(uint32_t length) {
  // The clock is read before waiting for the lock, so that wait does not count as transfer time.
  const uint64_t now = platform::GetClock().HighResCounter();
  std::lock_guard guard(m_Lock);
  // Zero means that no start is pending, as after a read that was not READ(10).
  if (m_PendingStart == 0) return;
  // One entry per distinct length, in order of first use; a linear search finds it.
  auto entry = std::find_if(m_Entries.begin(), m_Entries.end(),
                            [&](const Entry& e) { return e.TransferLength == length; });
  if (entry == m_Entries.end()) {
    try {
      m_Entries.push_back({.TransferLength = length, .Count = 0, .Total = 0});
    } catch (const std::bad_alloc&) {
      return;  // the start stays pending
    }
    // push_back may move the entries and make the old iterator invalid, so it is taken afresh.
    entry = m_Entries.end() - 1;
  }
  ++entry->Count;
  entry->Total += now - m_PendingStart;
  // Consumes the start, so one Start is counted once at most.
  m_PendingStart = 0;
}

uint64_t CommandStatisticsC::GetEntry(size_t index, uint32_t* length, uint32_t* count) {
  std::lock_guard guard(m_Lock);
  // An index past the end gives 0 and leaves the outputs unwritten, so 0 alone does not tell a
  // missing entry from one with no time. The total is in counter ticks, not milliseconds.
  if (index >= m_Entries.size()) return 0;
  const Entry& e = m_Entries[index];
  if (length) *length = e.TransferLength;
  if (count) *count = e.Count;
  return e.Total;
}

size_t CommandStatisticsC::GetEntryCount() {
  std::lock_guard guard(m_Lock);
  return m_Entries.size();
}

std::string CommandStatisticsC::Report() {
  // At least 1, because the frequency is a divisor below.
  const uint64_t frequency = std::max<uint64_t>(platform::GetClock().HighResFrequency(), 1);
  std::lock_guard guard(m_Lock);
  std::string text;
  char line[160];
  for (const Entry& e : m_Entries) {
    // A total of 0 ticks can arise when both clock readings are equal; it would be a division by
    // zero in the rate.
    if (e.Count == 0 || e.Total == 0) continue;
    // The product is formed in 128 bits, as ticks times 1000 could overflow 64 in a long session.
    const uint64_t ms = static_cast<uint64_t>(static_cast<unsigned __int128>(e.Total) * 1000 / frequency);
    // Example: 10 transfers of 65536 bytes in 500000 ticks at 1000000 per second give 500 ms and
    // 1310720 bytes per second, shown as 1280 KB/s.
    const unsigned __int128 bytesPerSecond =
        static_cast<unsigned __int128>(e.TransferLength) * e.Count * frequency / e.Total;
    std::snprintf(line, sizeof(line), "%u bytes x %u: total %" PRIu64 " ms: %f KB/s\r\n", e.TransferLength, e.Count,
                  ms, static_cast<double>(bytesPerSecond) / 1024.0);
    text += line;
  }
  return text;
}

CommandStatisticsC& CommandStatistics() {
  static CommandStatisticsC statistics;
  return statistics;
}

void ShowCommandStatistics(platform::ui::HWND owner) {
  CommandStatisticsC& statistics = CommandStatistics();
  if (!statistics.IsEnabled()) return;
  // Report returns a finished copy and has released the statistics lock by then, so commands can
  // go on recording while the box is open.
  const std::string text = statistics.Report();
  platform::ui::MessageBoxA(owner, text.c_str(), "Statistics", platform::ui::MB_OK);
}

// ---- Executors ----

bool OxaDriverC::LockCommand() {
  // Blocks until the lock is free and so returns nothing but true. Each call needs its own
  // UnlockCommand on the same thread.
  CommandLock().lock();
  return true;
}

bool OxaDriverC::UnlockCommand() {
  CommandLock().unlock();
  return true;
}

void OxaDriverC::ExecNone(const SDKCmdC* cdb) {
  // A missing command is refused before it is dereferenced in the lambda.
  RequireArguments(cdb, cdb);
  RunNone(*this, BlockCommand(cdb), [&] { StiDevice().ExecNoneCmd(*cdb); });
}

void OxaDriverC::ExecNone(const uint8_t* cdb, uint32_t length) {
  RequireArguments(cdb, cdb);
  // The length serves both the trace and the device call; here it comes from the caller, not from
  // GetCdbLength.
  RunNone(*this, RawCommand(cdb, length), [&] { StiDevice().ExecNone(cdb, length); });
}

void OxaDriverC::ExecRead(const SDKCmdC* cdb, SDKMsgDataBaseC* message, uint32_t length) {
  RequireArguments(cdb, message);
  // Length 0 stands for the full message in the trace, while the device call gets the 0 as passed.
  const uint32_t shown = length == 0 ? message->GetSize() : length;
  // The trace never goes past the message's size. The pointer is fetched before the read and used
  // after it, so the message must keep its buffer in place during the command.
  const Data data{.block = nullptr, .bytes = message->GetData(), .length = std::min(shown, message->GetSize())};
  RunRead(*this, BlockCommand(cdb), data, [&] { StiDevice().ExecReadMsg(*cdb, *message, length); });
}

void OxaDriverC::ExecRead(const SDKCmdC* cdb, uint8_t* buffer, uint32_t length) {
  RequireArguments(cdb, buffer);
  // The length is taken as given, with no meaning for 0; buffer must have room for that many
  // bytes, since the trace reads them all or their head and tail.
  const Data data{.block = nullptr, .bytes = buffer, .length = length};
  RunRead(*this, BlockCommand(cdb), data, [&] { StiDevice().ExecReadCmdBuf(*cdb, buffer, length); });
}

void OxaDriverC::ExecRead(const SDKCmdC* cdb, SDKCmdC* block, uint32_t length) {
  RequireArguments(cdb, block);
  // The trace and the statistics need a real number, so 0 becomes the block's length here. The
  // device call still receives the original 0.
  const Data data{.block = block, .bytes = nullptr, .length = length == 0 ? block->GetLength() : length};
  RunRead(*this, BlockCommand(cdb), data, [&] { StiDevice().ExecReadCmd(*cdb, *block, length); });
}

void OxaDriverC::ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length) {
  RequireArguments(cdb, buffer);
  const Data data{.block = nullptr, .bytes = buffer, .length = length};
  // The caller gives no command length, so the trace derives it from the operation code; cdb must
  // really hold that many bytes.
  RunRead(*this, RawCommand(cdb, GetCdbLength(cdb)), data, [&] { StiDevice().ExecRead(cdb, buffer, length); });
}

void OxaDriverC::ExecWrite(const SDKCmdC* cdb, const uint8_t* buffer, uint32_t length) {
  RequireArguments(cdb, buffer);
  const Data data{.block = nullptr, .bytes = buffer, .length = length};
  RunWrite(*this, BlockCommand(cdb), data, [&] { StiDevice().ExecWriteCmdBuf(*cdb, buffer, length); });
}

void OxaDriverC::ExecWrite(const SDKCmdC* cdb, const SDKCmdC* block, uint32_t length) {
  RequireArguments(cdb, block);
  // With length 0 the whole block is traced, with a smaller one just its start: CheckScanSize
  // sends 1 byte of its 2-byte block this way.
  const Data data{.block = block, .bytes = nullptr, .length = length == 0 ? block->GetLength() : length};
  RunWrite(*this, BlockCommand(cdb), data, [&] { StiDevice().ExecWriteCmd(*cdb, *block, length); });
}

void OxaDriverC::ExecWrite(const uint8_t* cdb, const uint8_t* buffer, uint32_t length) {
  RequireArguments(cdb, buffer);
  const Data data{.block = nullptr, .bytes = buffer, .length = length};
  // As with the raw read, the derived command length is for the trace; the device call gets the
  // command without one.
  RunWrite(*this, RawCommand(cdb, GetCdbLength(cdb)), data, [&] { StiDevice().ExecWrite(cdb, buffer, length); });
}

// ---- Command time-out ----

int32_t OxaDriverC::SetScsiTimeout(int32_t milliseconds) {
  OxaDeviceC& device = StiDevice();
  ScsiIoTypeSTI* sti = device.GetSti();
  // The escape goes only to an open still-image connection; with an ASPI device or none, the
  // framework call below is the sole step.
  if (!device.IsAspiSelected() && sti && sti->IsOpen()) {
    std::array<uint8_t, wire::kStiValueSize> value = wire::StiEncodeValue(static_cast<uint32_t>(milliseconds));
    uint32_t returned = 0;
    const int32_t result =
        device.Escape(wire::kStiEscapeSetTimeout, value.data(), static_cast<uint32_t>(value.size()), nullptr, 0, &returned);
    // A failed escape is just logged; the return value comes from the framework call, which is
    // made in either case.
    if (result != 0) WriteTraceLogF("SetScsiTimeout: Escape return %d", result);
  }
  // Our platform counts as NT: the time-out goes to the framework as given.
  return device.PassThroughSetTimeout(milliseconds);
}
