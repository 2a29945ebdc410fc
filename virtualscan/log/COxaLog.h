#pragma once
// The virtual scanner's trace log: one logger per process, serving every thread. Each line is
//   "yyyy/mm/dd hh:mm:ss.mmm  [NAME    :threadid]  text\r\n"
// with a 46-character prefix: the time stamp (a clock base taken when the logger is made, moved on
// by the high-resolution counter, the date included), the calling thread's name ("VELA" when it has
// none) and its id. The file lives in the private temporary directory, is opened and closed for
// every line, never through a link, and is rotated into ten numbered files past 0x80000 bytes.
// While logging is off every call returns false after one flag test.
//
// The logger also appends raw scanner pieces to a dump file beside the log (AppendRawImage): a
// 256-byte text header whose height counts every line appended so far, then the raw bytes.

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

class COxaImageRaster;

// What the log shows of a queue message; the queue fills it from the message it passes.
struct COxaLogMessage {
  const void* Address = nullptr;
  uint32_t Id = 0;
  // OXA_MSG_IMAGE: the carried raster.
  uint32_t Width = 0, Height = 0, XRes = 0;
  // OXA_MSG_TAG_POINTER: the tag id and the carried result page's fields by field number.
  uint32_t TagId = 0;
  std::array<uint32_t, 21> Fields{};
  // OXA_MSG_ERROR: the sense bytes.
  const uint8_t* Sense = nullptr;
  uint32_t SenseLength = 0;
};

class COxaLog {
 public:
  static constexpr uint32_t kSizeCap = 0x80000;
  static constexpr size_t kMaxPath = 259;
  static constexpr int kNumberedFiles = 10;
  static constexpr size_t kRawHeaderBytes = 256;

  // The logger, made (logging off) on the first call after the library is loaded or the logger
  // released.
  static COxaLog* GetInstance();
  // Ends the logger: logging goes off and the next GetInstance makes it anew; false when there was
  // none. A thread that still holds the logger is safe: its calls write nothing.
  static bool Release();

  // Logs to fileName in the private temporary directory from now on. A name with a folder part,
  // or one that makes the path longer than 259 characters, is refused.
  bool Open(const char* fileName);
  bool IsEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }
  std::string Path();

  bool Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool WriteLine(const char* text);
  // Title, three blanks and the bytes in hexadecimal; more than 64 bytes show the first 32, "... "
  // and the last 32.
  bool WriteHex(const char* title, const void* bytes, uint32_t length);
  // The command block by its opcode's name, showing at most cdbLength bytes of it, and a second
  // line with the data when data is given.
  bool WriteCdb(const char* title, const uint8_t* cdb, uint32_t cdbLength, const void* data, uint32_t dataLength);
  bool WriteMessage(const char* direction, const COxaLogMessage& message);
  // Appends the raster's bytes to the raw dump named by SetRawDumpName, beside the log.
  bool AppendRawImage(COxaImageRaster& raster);

  // The calling thread's name in the log (at most eight characters are kept).
  static bool SetThreadName(const char* name);
  static void ClearThreadName();
  // The raw dump's file name for the pieces that follow (the scan thread sets it per page).
  static void SetRawDumpName(const char* name);

 private:
  COxaLog();
  ~COxaLog() = default;
  static COxaLog& Instance();
  void ResetClockBase();

  // "yyyy/mm/dd hh:mm:ss.mmm  [NAME    :threadid]  " for now.
  std::string MakeLogPrefix();
  void CheckSize();
  void Rotate();

  struct ClockBase {
    std::time_t wall = 0;  // the local time when the logger was made
    int milliseconds = 0;
    uint64_t counter = 0;
    uint64_t frequency = 0;
  };

  std::atomic<bool> m_Enabled{false};
  std::string m_Path;
  uint32_t m_SizeCap = kSizeCap;
  std::mutex m_Lock;
  ClockBase m_Base;
};

// The logger every unit of the virtual scanner writes to.
inline COxaLog& Log() { return *COxaLog::GetInstance(); }

// The log path with a number put before its extension, as the rotated files are named:
// "/t/OxaVSBrisko.log" -> "/t/OxaVSBrisko3.log"; a file name without an extension gets the number
// at the end.
std::string NumberedLogPath(const std::string& path, int number);
