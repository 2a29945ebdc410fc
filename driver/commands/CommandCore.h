#pragma once
// What every device command of the driver passes through: the process-wide command lock, the
// trace lines of commands and their data, READ(10) throughput statistics and the maker's throw
// trace line. The nine executors that use them are operations of OxaDriverC (CommandCore.cpp).
//
// Trace lines, written only while the trace log is on:
//   raw command bytes   "SCSI: <letter>: " and the bytes
//   command block       "SCSI: <letter>: <block name>: " and the bytes
// Letters: N no data, R a command with data in, r the data read, W a command with data out, w the
// data written. Bytes are "%02X " each; more than 128 show the first 118, "... " and the last 10.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/WindowHandle.h"

class SDKCmdC;

// One lock for the commands of every driver object in the process; re-entrant on one thread, so
// that a command's error handling may run another command.
std::recursive_mutex& CommandLock();

// Command length of raw bytes by their operation code: 0x00-0x1F and 0xC0-0xDF give 6, 0x20-0x3F
// and 0xE0-0xEF 10, all others 12.
uint32_t GetCdbLength(const uint8_t* cdb);

inline constexpr uint32_t kTraceBytesMax = 128;
inline constexpr uint32_t kTraceBytesHead = 118;

// Appends the bytes as the trace shows them (capped as above).
void FormatCommandBytes(std::string& text, const uint8_t* bytes, uint32_t length);
void TraceCommandBytes(const uint8_t* bytes, uint32_t length, char letter);
// The block's bytes up to `length` (never past the block).
void TraceCommandBlock(const SDKCmdC& block, uint32_t length, char letter);

// The maker's line before a throw: "<unit>(<line>) : throw <code>".
void TraceThrow(const char* unit, int line, int32_t code);
[[noreturn]] void TraceAndThrow(const char* unit, int line, int32_t code);

// Time spent per READ(10) transfer size, in the order the sizes were first seen. Every operation
// takes the statistics' own lock: the virtual scanner's threads record while the scan thread
// clears and shows.
class CommandStatisticsC {
 public:
  struct Entry {
    uint32_t TransferLength = 0;
    uint32_t Count = 0;
    uint64_t Total = 0;  // high-resolution clock ticks
  };

  // "CommandStatistics" of section "Options", read once per process.
  bool IsEnabled();
  void SetEnabled(bool enabled);

  void Clear();
  // Marks the start of one transfer.
  void Start();
  // Charges the time since the pending start to `length`; nothing without a pending start.
  void Record(uint32_t length);
  // Entry `index` in list order: its length and count, returning the total (0 past the end).
  uint64_t GetEntry(size_t index, uint32_t* length, uint32_t* count);
  size_t GetEntryCount();
  // The lines "%d bytes x %d: total %d ms: %f KB/s\r\n" of the entries with count and time.
  std::string Report();

 private:
  std::mutex m_Lock;
  int m_Enabled = -1;  // not read yet
  uint64_t m_PendingStart = 0;
  std::vector<Entry> m_Entries;
};

CommandStatisticsC& CommandStatistics();

// The statistics in a box "Statistics" owned by the window, when they are enabled.
void ShowCommandStatistics(platform::ui::HWND owner);
