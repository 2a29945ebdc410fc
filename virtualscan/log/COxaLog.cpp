/*
 * Formats trace lines and appends them to a log file, and gathers raw scanner pieces in a dump
 * file beside it. The Write variants build their text and end in WriteLine, which under m_Lock
 * rotates an oversized file, opens it, appends one stamped line and closes it. GetInstance and
 * Release reset one static object and flip its flags, so a pointer to it outlives a Release; both
 * take g_LogLifetime before m_Lock, and that order must hold. Trace lines need Open first, while
 * the raw dump needs only a name and works with logging off.
 */
#include "virtualscan/log/COxaLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/thread/ThreadId.h"
#include "platform/time/Clock.h"
#include "virtualscan/raster/ImageRaster.h"
#include "virtualscan/raster/OxaFile.h"

namespace {

// Limits what Write and WriteMessage format: longer text is cut at 1023 characters. WriteLine and
// WriteHex build strings and have no such limit.
constexpr size_t kLineBytes = 1024;
constexpr uint32_t kHexWhole = 64;  // longer dumps show their ends only
// Twice this equals kHexWhole, so a shortened dump shows no byte twice: of 65 bytes only the
// middle one is left out.
constexpr uint32_t kHexEnd = 32;
constexpr size_t kThreadNameChars = 8;
constexpr const char* kNoThreadName = "VELA";

// A row covers the opcodes from first to last, both included. A row with bytes = 0 logs the name
// without any command-block bytes.
struct CommandRow {
  uint8_t first, last;  // opcodes
  const char* name;
  uint32_t bytes;  // command-block bytes shown
};

// Command names by opcode, and how many command-block bytes a trace line shows.
constexpr CommandRow kCommands[] = {
    {.first = 0x00, .last = 0x00, .name = "TestUnitReady", .bytes = 6},
    {.first = 0x03, .last = 0x03, .name = "RequestSense", .bytes = 6},
    {.first = 0x12, .last = 0x12, .name = "Inquiry", .bytes = 6},
    {.first = 0x15, .last = 0x15, .name = "ModeSelect", .bytes = 6},
    {.first = 0x16, .last = 0x16, .name = "ReserveUnit", .bytes = 6},
    {.first = 0x17, .last = 0x17, .name = "ReleaseUnit", .bytes = 6},
    {.first = 0x1A, .last = 0x1A, .name = "ModeSense", .bytes = 6},
    {.first = 0x1B, .last = 0x1B, .name = "Scan", .bytes = 6},
    {.first = 0x1C, .last = 0x1C, .name = "ReceiveDiagnostic", .bytes = 6},
    {.first = 0x1D, .last = 0x1D, .name = "SendDiagnostic", .bytes = 6},
    {.first = 0x24, .last = 0x24, .name = "SetWindow", .bytes = 10},
    {.first = 0x25, .last = 0x25, .name = "GetWindow", .bytes = 10},
    {.first = 0x28, .last = 0x28, .name = "Read", .bytes = 10},
    {.first = 0x2A, .last = 0x2A, .name = "Send", .bytes = 10},
    {.first = 0x31, .last = 0x31, .name = "ObjectPosition", .bytes = 10},
    {.first = 0x3B, .last = 0x3C, .name = "UnknownCommand", .bytes = 10},
    {.first = 0xC3, .last = 0xC3, .name = "Rescan", .bytes = 6},
    {.first = 0xC4, .last = 0xC4, .name = "Discard", .bytes = 6},
    {.first = 0xC5, .last = 0xC5, .name = "UnknownCommand", .bytes = 6},
    {.first = 0xC6, .last = 0xC6, .name = "CheckScanSize", .bytes = 0},
    {.first = 0xD5, .last = 0xD5, .name = "GetScanMode", .bytes = 6},
    {.first = 0xD6, .last = 0xD6, .name = "DefineScanMode", .bytes = 6},
    {.first = 0xD8, .last = 0xD8, .name = "StopBatch", .bytes = 6},
    {.first = 0xD9, .last = 0xD9, .name = "SleepControl", .bytes = 6},
    {.first = 0xE0, .last = 0xE0, .name = "GetAdjustData", .bytes = 10},
    {.first = 0xE1, .last = 0xE1, .name = "SetAdjustData", .bytes = 10},
    {.first = 0xE2, .last = 0xE3, .name = "UnknownCommand", .bytes = 10},
    {.first = 0xE4, .last = 0xE4, .name = "GetImprinter", .bytes = 10},
    {.first = 0xE5, .last = 0xE5, .name = "SetImprinter", .bytes = 10},
    {.first = 0xE6, .last = 0xEF, .name = "UnknownCommand", .bytes = 10},
    {.first = 0xFF, .last = 0xFF, .name = "Service", .bytes = 10},
};
constexpr CommandRow kOtherCommand = {.first = 0, .last = 0, .name = "UnknownCommand", .bytes = 0};

// 0xE8 falls in the row 0xE6 to 0xEF and shows up to ten bytes; 0x40 is in no row and gets the
// same name from kOtherCommand, with no bytes.
const CommandRow& CommandOf(uint8_t opcode) {
  for (const CommandRow& row : kCommands) {
    if (opcode >= row.first && opcode <= row.last) return row;
  }
  return kOtherCommand;
}

struct MessageRow {
  uint32_t id;
  const char* name;
};

// Queue message ids as the log names them.
constexpr MessageRow kMessages[] = {
    {.id = 0, .name = "OXA_MSG_ABORT"},
    {.id = 1, .name = "OXA_MSG_BATCH_START"},
    {.id = 2, .name = "OXA_MSG_IMAGE_START"},
    {.id = 3, .name = "OXA_MSG_IMAGE"},
    {.id = 4, .name = "OXA_MSG_IMAGE_DONE"},
    {.id = 5, .name = "OXA_MSG_NEXT_INFORMATION"},
    {.id = 6, .name = "OXA_MSG_NEXT_PAGE"},
    {.id = 7, .name = "OXA_MSG_BATCH_DONE"},
    {.id = 8, .name = "OXA_MSG_ERROR"},
    {.id = 9, .name = "OXA_MSG_TAG_LONG"},
    {.id = 10, .name = "OXA_MSG_TAG_ASCII"},
    {.id = 11, .name = "OXA_MSG_TAG_RAT"},
    {.id = 12, .name = "OXA_MSG_TAG_POINTER"},
    {.id = 13, .name = "OXA_MSG_TAG_RASTER"},
    {.id = 14, .name = "OXA_MSG_SEMAPHORE"},
};
// WriteMessage branches on these three ids, so they must agree with the rows of kMessages.
constexpr uint32_t kImageMessage = 3;
constexpr uint32_t kErrorMessage = 8;
constexpr uint32_t kTagPointerMessage = 12;

// WriteMessage passes eight consecutive fields from firstField on, whatever the format uses. With
// 21 fields in a message, firstField can be 13 at most, since 13 + 8 = 21; a row beyond that would
// read past the array.
struct TagRow {
  uint32_t tagId;
  const char* name;
  const char* values;  // printf format over the fields from firstField on; null: none
  uint32_t firstField;
};

// Result pages carried by pointer-tag messages: what the log shows of each.
constexpr TagRow kTags[] = {
    {.tagId = 3, .name = " tagID :OXA_FILTER_OBJECT", .values = nullptr, .firstField = 0},
    {.tagId = 4, .name = " tagID :OXA_AUTO_SIZE_RESULT", .values = " ulx=0x%x, uly=0x%x, w=0x%x, len=0x%x", .firstField = 1},
    {.tagId = 5, .name = " tagID :OXA_MARGIN_RESULT", .values = " left=0x%x, top=0x%x, right=0x%x, bottom=0x%x", .firstField = 5},
    {.tagId = 9,
     .name = " tagID :OXA_DETECT_COLOR_OR_GRAY_RESULT",
     .values = " DCGResultFront=%d, DCGColorLinesFront=%d DCGResultBack=%d, DCGColorLinesBack=%d",
     .firstField = 9},
    {.tagId = 10,
     .name = " tagID :OXA_DETECT_SLANT_RESULT",
     .values = "leftTop.x=0x%x, leftTop.y=0x%x; rightTop.x=0x%x, rightTop.y=0x%x, leftBottom.x=0x%x, "
               "leftBottom.y=0x%x; rightBottom.x=0x%x, rightBottom.y=0x%x",
     .firstField = 13},
};

// Each thread has its own copy, so no lock is needed. The extra byte holds the terminator after
// eight characters.
thread_local char t_ThreadName[kThreadNameChars + 1] = "";

// Whether the logger is made; the object itself lives as long as the library, so that a thread
// that still holds it after a release writes nothing rather than into freed memory.
std::atomic<bool> g_LogMade{false};
// Serialises making and ending the logger, so that the reset of the object and the change of
// g_LogMade are seen as one step.
std::mutex g_LogLifetime;

// Guards the name only; the dump file is written after this lock has been given up.
std::mutex g_RawDumpLock;
std::string g_RawDumpName;

// The string starts as blanks, three per byte, and the two digits overwrite the first two: 0xA5
// becomes "A5 " with its trailing blank. A length of 0 gives an empty string and leaves the
// pointer untouched, which WriteHex relies on for null.
std::string HexText(const uint8_t* bytes, uint32_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(size_t{length} * 3, ' ');
  for (uint32_t i = 0; i < length; ++i) {
    text[3 * i] = kDigits[bytes[i] >> 4];
    text[3 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

// Opens a regular file for appending without following a link or waiting on a FIFO.
int OpenForAppend(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // The type is checked on the open descriptor rather than the path, so the answer is about the
  // very file that will be written. A FIFO that has a reader, or a device, can get through open
  // and is turned away here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A write may take only part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, or the loop might not end.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The height a raw dump's header holds: the digits after "height=", 0 when the text is something
// else, -1 when there is no text at all.
int64_t ParseDumpHeight(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  // Kept apart from 0 because AppendRawImage refuses to append after a blank header, while other
  // text merely starts the count at zero.
  if (*text == '\0') return -1;
  static constexpr char kKey[] = "height=";
  if (std::strncmp(text, kKey, sizeof kKey - 1) != 0) return 0;
  text += sizeof kKey - 1;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int64_t value = 0;
  // Stops taking digits once the value reaches INT32_MAX. One step from just below that limit
  // gives about 21 billion, which fits in 64 bits, and the return line clamps it.
  for (; *text >= '0' && *text <= '9' && value < INT32_MAX; ++text) value = value * 10 + (*text - '0');
  return negative ? 0 : std::min<int64_t>(value, INT32_MAX);
}

}  // namespace

std::string NumberedLogPath(const std::string& path, int number) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const std::string n = std::to_string(number);
  // A dot before the last slash belongs to a folder, not to an extension: "/t.d/log" with 3
  // becomes "/t.d/log3". A path without any slash also gets its number at the end.
  if (slash == std::string::npos || dot == std::string::npos || dot < slash) return path + n;
  return path.substr(0, dot) + n + path.substr(dot);
}

COxaLog::COxaLog() { ResetClockBase(); }

// Takes the wall time and the counter together, since MakeLogPrefix later adds counter ticks to
// this wall time. The system clock is not read again for stamps, so a change to it shows only
// after the logger is made anew.
void COxaLog::ResetClockBase() {
  platform::Clock& clock = platform::GetClock();
  std::tm local{};
  clock.LocalTime(&local, &m_Base.milliseconds);
  m_Base.counter = clock.HighResCounter();
  m_Base.frequency = clock.HighResFrequency();
  m_Base.wall = std::mktime(&local);
}

COxaLog& COxaLog::Instance() {
  static COxaLog log;
  return log;
}

COxaLog* COxaLog::GetInstance() {
  COxaLog& log = Instance();
  // Pairs with the release store below: a thread that sees the flag set also sees the reset state.
  // The second test, under the lock, keeps two threads that both found it clear from resetting the
  // logger twice.
  if (g_LogMade.load(std::memory_order_acquire)) return &log;
  std::lock_guard lifetime(g_LogLifetime);
  if (!g_LogMade.load(std::memory_order_relaxed)) {
    // Made anew: logging off, the time stamps counted from now.
    std::lock_guard lock(log.m_Lock);
    log.m_Enabled.store(false, std::memory_order_relaxed);
    log.m_Path.clear();
    log.m_SizeCap = kSizeCap;
    log.ResetClockBase();
    g_LogMade.store(true, std::memory_order_release);
  }
  return &log;
}

bool COxaLog::Release() {
  std::lock_guard lifetime(g_LogLifetime);
  if (!g_LogMade.load(std::memory_order_relaxed)) return false;
  COxaLog& log = Instance();
  // Waits for a line being written to finish. A writer that gets the lock afterwards finds logging
  // off in its second test and leaves the empty path alone.
  std::lock_guard lock(log.m_Lock);
  log.m_Enabled.store(false, std::memory_order_relaxed);
  log.m_Path.clear();
  g_LogMade.store(false, std::memory_order_release);
  return true;
}

bool COxaLog::Open(const char* fileName) {
  if (!fileName || !*fileName || std::strchr(fileName, '/') || !std::strcmp(fileName, ".") ||
      !std::strcmp(fileName, "..")) {
    return false;
  }
  std::string path;
  try {
    path = (platform::folders::TempDir() / fileName).string();
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
  // Everything that can fail is done before the lock is taken, so a refused name leaves an earlier
  // log open and in use.
  if (path.size() > kMaxPath) return false;
  std::lock_guard lock(m_Lock);
  m_Path = path;
  m_Enabled.store(true, std::memory_order_relaxed);
  return true;
}

std::string COxaLog::Path() {
  std::lock_guard lock(m_Lock);
  return m_Path;
}

std::string COxaLog::MakeLogPrefix() {
  platform::Clock& clock = platform::GetClock();
  int64_t elapsedMs = 0;
  // Without a counter frequency the elapsed time stays 0 and lines carry the base time.
  if (m_Base.frequency != 0) {
    const int64_t ticks = static_cast<int64_t>(clock.HighResCounter() - m_Base.counter);
    const int64_t frequency = static_cast<int64_t>(m_Base.frequency);
    // Whole seconds and the remainder are scaled separately so that the ticks are not multiplied
    // by 1000 at full size. At 1,000,000 ticks a second, 2,500,000 ticks give 2 * 1000 + 500, or
    // 2500 ms.
    elapsedMs = ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
  }
  // The date moves on with the time: the whole stamp comes from the base plus the time elapsed.
  const int64_t ms = m_Base.milliseconds + elapsedMs;
  // Division rounds toward zero, so a negative time with a remainder needs one second less: -1500
  // ms becomes -2 seconds here and 500 milliseconds below.
  const std::time_t when = m_Base.wall + static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int milliseconds = static_cast<int>((ms % 1000 + 1000) % 1000);
  std::tm local{};
  localtime_r(&when, &local);
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d.%03d  [%-8s:%08x]  ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds,
                t_ThreadName[0] ? t_ThreadName : kNoThreadName, static_cast<unsigned>(platform::CurrentThreadId()));
  return prefix;
}

// Runs before the append, so a file can pass the cap by its last line and is moved away at the
// next one. A path that is missing or is not a regular file is left alone.
void COxaLog::CheckSize() {
  struct stat st {};
  if (lstat(m_Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (static_cast<uint64_t>(st.st_size) > m_SizeCap) Rotate();
}

void COxaLog::Rotate() {
  // Goes from the highest number down so that each name is free before the next file moves into
  // it. For x.log, x9.log is dropped, x8.log becomes x9.log, and at the end x.log becomes x0.log.
  // Calls on numbers that do not exist yet simply fail. The next open creates a new x.log.
  for (int n = kNumberedFiles - 1; n >= 0; --n) {
    const std::string to = NumberedLogPath(m_Path, n);
    unlink(to.c_str());
    const std::string from = n == 0 ? m_Path : NumberedLogPath(m_Path, n - 1);
    rename(from.c_str(), to.c_str());
  }
}

bool COxaLog::WriteLine(const char* text) {
  if (!IsEnabled()) return false;
  // Held from the size check to the close, so that no other thread writes between a rotation and
  // the reopening and lines do not mix.
  std::lock_guard lock(m_Lock);
  // Released since the flag was read.
  if (!IsEnabled()) return false;
  CheckSize();
  const int fd = OpenForAppend(m_Path);
  if (fd < 0) return false;
  // Built under the lock because GetInstance may reset m_Base, and so that stamps are taken in the
  // order the lines are written.
  std::string line = MakeLogPrefix();
  if (text) line += text;
  line += "\r\n";
  const bool written = WriteAll(fd, line);
  close(fd);
  return written;
}

bool COxaLog::Write(const char* format, ...) {
  if (!IsEnabled() || !format) return false;
  char text[kLineBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return WriteLine(text);
}

bool COxaLog::WriteHex(const char* title, const void* bytes, uint32_t length) {
  if (!IsEnabled()) return false;
  std::string text;
  if (title && *title) {
    text = title;
    text += "   ";
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (!p) length = 0;
  if (length > kHexWhole) {
    text += HexText(p, kHexEnd);
    text += "... ";
    // For 100 bytes this shows offsets 68 to 99, after offsets 0 to 31 above.
    text += HexText(p + length - kHexEnd, kHexEnd);
  } else {
    text += HexText(p, length);
  }
  return WriteLine(text.c_str());
}

bool COxaLog::WriteCdb(const char* title, const uint8_t* cdb, uint32_t cdbLength, const void* data,
                       uint32_t dataLength) {
  if (!IsEnabled()) return false;
  std::string name;
  if (title) {
    name = title;
    name += ": ";
  }
  if (!cdb) cdbLength = 0;
  const CommandRow& command = cdbLength ? CommandOf(cdb[0]) : kOtherCommand;
  name += command.name;
  // The smaller length wins: an Inquiry given with 10 bytes shows 6, and one given with 4 shows 4.
  // An empty command block is not looked up and logs the fallback name.
  bool written = WriteHex(name.c_str(), cdb, std::min(command.bytes, cdbLength));
  if (written && data) written = WriteHex((name + ": Data").c_str(), data, dataLength);
  return written;
}

bool COxaLog::WriteMessage(const char* direction, const COxaLogMessage& message) {
  if (!IsEnabled()) return false;
  std::string description = "UnKnownMessage";
  for (const MessageRow& row : kMessages) {
    if (row.id == message.Id) description = row.name;
  }
  char values[kLineBytes] = "";
  if (message.Id == kImageMessage) {
    std::snprintf(values, sizeof values, " w=%d,h=%d,dpi=%d", static_cast<int>(message.Width),
                  static_cast<int>(message.Height), static_cast<int>(message.XRes));
    description += values;
  } else if (message.Id == kTagPointerMessage) {
    for (const TagRow& row : kTags) {
      if (row.tagId != message.TagId) continue;
      description += row.name;
      if (row.values) {
        const uint32_t* f = &message.Fields[row.firstField];
        // A format with four values uses f[0] to f[3]; printf functions evaluate surplus arguments
        // and ignore them.
        std::snprintf(values, sizeof values, row.values, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
        description += values;
      }
    }
  }
  bool written = Write("%s,(pMsg=0x%" PRIxPTR ")%s", direction ? direction : "",
                       reinterpret_cast<uintptr_t>(message.Address), description.c_str());
  if (written && message.Id == kErrorMessage) {
    written = WriteHex("Error Sense Data", message.Sense, message.Sense ? message.SenseLength : 0);
  }
  return written;
}

// Adds a piece to the dump and brings the header's height up to date. False means an empty raster,
// no dump name or a blank header in the existing file; a failure to open or write the file still
// returns true, so callers cannot use the result as proof of storage.
bool COxaLog::AppendRawImage(COxaImageRaster& raster) {
  const uint32_t size = raster.GetSize();
  if (size == 0) return false;
  std::string name;
  {
    std::lock_guard lock(g_RawDumpLock);
    name = rst::FilePart(g_RawDumpName);
  }
  if (name.empty()) return false;
  std::filesystem::path folder;
  // Path takes m_Lock, so it is called after g_RawDumpLock has been given up and the two are not
  // nested.
  const std::string logPath = Path();
  try {
    folder = logPath.empty() ? platform::folders::TempDir() : std::filesystem::path(logPath).parent_path();
  } catch (const std::filesystem::filesystem_error&) {
    return true;
  }
  rst::COxaFile dump;
  if (!dump.OpenOrCreate(folder / name)) return true;

  // One byte more than is read, so the text stays zero-terminated for ParseDumpHeight. In a new
  // file nothing is read and the count starts at 0.
  char head[15] = {};
  int64_t earlier = 0;
  if (dump.ReadAt(0, head, 14) > 0) {
    earlier = ParseDumpHeight(head);
    if (earlier < 0) return false;
  }
  const VSImageInfo& info = raster.Info();
  // Adds this piece to the lines counted so far: 1200 in the header and a piece of 300 give 1500.
  // The other header fields are those of the latest piece.
  const int64_t height = std::min<int64_t>(earlier + info.Height, INT32_MAX);
  char header[kRawHeaderBytes] = {};
  std::snprintf(header, sizeof header,
                "height=%d\r\nwidth=%d\r\nsync=%d\r\nbps=%d\r\nspp=%d\r\nbpp=%d\r\ndpi=%d\r\n\r\nData:",
                static_cast<int>(height), static_cast<int>(info.Width), static_cast<int>(ImageLineBytes(info)),
                static_cast<int>(info.Bps), static_cast<int>(info.Spp), static_cast<int>(info.Spp * info.Bps),
                static_cast<int>(info.XRes));
  // The full 256 bytes are written, zeros after the text included, so the data begins at the same
  // offset however long the numbers are.
  if (dump.WriteAt(0, header, sizeof header) != sizeof header) return true;

  // The piece's bytes go to the end, read in blocks so a list or file raster stays as it is.
  uint64_t at = static_cast<uint64_t>(std::max<int64_t>(dump.Length(), kRawHeaderBytes));
  if (raster.GetBufferTypeID() == rst::VECTORBUFFER) {
    dump.WriteAt(at, raster.GetBuffer(), size);
    return true;
  }
  // At most 1 MiB is held at a time. The raster is read from its start and its position is set
  // back to the start afterwards, also when a write stops the loop.
  std::vector<uint8_t> block(std::min<uint32_t>(size, 1u << 20));
  raster.Seek(0, rst::OXA_SEEK_SET);
  while (uint32_t n = raster.Read(block.data(), static_cast<uint32_t>(block.size()))) {
    if (dump.WriteAt(at, block.data(), n) != n) break;
    at += n;
  }
  raster.Seek(0, rst::OXA_SEEK_SET);
  return true;
}

bool COxaLog::SetThreadName(const char* name) {
  if (!name) {
    ClearThreadName();
    return true;
  }
  // snprintf cuts the name to eight characters, which keeps the name column of the prefix at its
  // fixed width.
  std::snprintf(t_ThreadName, sizeof t_ThreadName, "%s", name);
  return true;
}

void COxaLog::ClearThreadName() { t_ThreadName[0] = '\0'; }

// Unlike the thread name, this one is shared by the process: the last name set applies to
// whichever thread appends next.
void COxaLog::SetRawDumpName(const char* name) {
  std::lock_guard lock(g_RawDumpLock);
  g_RawDumpName = name ? name : "";
}
