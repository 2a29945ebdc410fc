#pragma once
// A firmware download: the S-record file read and checked whole, the flash blocks it fills built
// from it, and then (only then) the device restarted into its boot loader, every block written and
// every block read back and compared.
//
// The job is the same for the firmware dialog (which runs it on its threads and shows its progress)
// and for the command line. Progress goes into a UI queue as the dialog's messages: a CMessageLong
// 52 with the bytes of the job, 49 with bytes just written, 51 with bytes just compared, and status
// texts as CMessageString 56 (write phase) and 57 (compare phase); a CMessageEnd ends the job.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "svctool/firmware/AddressData.h"
#include "svctool/scanner/CmdError.h"

class CScanner;
class CFlashMap;
class CMessageQueue;

enum FirmLoadMessageId : int32_t {
  kFirmLoadWritten = 49,
  kFirmLoadCompared = 51,
  kFirmLoadTotal = 52,
  kFirmLoadWriteStatus = 56,
  kFirmLoadCompareStatus = 57,
};

class CFirmLoadJob {
 public:
  // The device's time to restart into its boot loader after Boot.
  static constexpr int64_t kResetDelayMs = 4000;
  // The pause after the last compare before the job reports its end.
  static constexpr int64_t kEndDelayMs = 2000;

  CFirmLoadJob() = default;
  CFirmLoadJob(CFirmLoadJob&&) = default;
  CFirmLoadJob& operator=(CFirmLoadJob&&) = default;

  // Reads the file and builds its blocks from the flash maps (the scanner's, from its
  // identification). Throws CCmdError, with nothing sent to the device, when the file cannot be
  // read, a line is no well-formed S-record, a data byte lies outside both flash memories, or no
  // block receives data.
  void Prepare(const std::filesystem::path& path, const CFlashMap* main, const CFlashMap* sub);
  // The same for a file's text in memory; `name` is used in error texts.
  void PrepareText(std::string_view text, std::string_view name, const CFlashMap* main, const CFlashMap* sub);

  const std::filesystem::path& Path() const { return m_Path; }
  uint64_t FileBytes() const { return m_FileBytes; }
  // Data bytes of the file's records, and the total the dialog shows while reading (rounded up to
  // 8192).
  uint64_t DataBytes() const { return m_DataBytes; }
  // Bytes of all blocks to be written (whole blocks).
  uint64_t JobBytes() const;
  // The blocks, main flash first in address order, then the sub flash's.
  const std::vector<std::unique_ptr<CAddressData>>& Blocks() const { return m_Blocks; }
  // "0x10000000-0x1000FFFF" ranges of the blocks, one per line, for the confirmation.
  std::string DescribeTargets() const;

  // Restarts a device running its firmware into the boot loader (Boot), waits for the restart and
  // connects again; a device in its boot loader is left as it is. Throws CCmdError.
  void EnterBootLoader(CScanner& scanner);
  // Whether EnterBootLoader sent Boot.
  bool BootSent() const { return m_BootSent; }
  // Erases the first-erase block (when the device was identified running its firmware), writes
  // every block, reads every block back and compares it. Reports into `ui` (may be null); throws
  // CCmdError at the first failure ("Data Compare Error" for a difference). Posts CMessageEnd into
  // `ui` in both cases.
  void Download(CScanner& scanner, CMessageQueue* ui);

 private:
  void Build(class CAddressDataList& records, const CFlashMap* main, const CFlashMap* sub);
  void Post(CMessageQueue* ui, int32_t id, int32_t value);
  void Post(CMessageQueue* ui, int32_t id, const char* text);

  std::filesystem::path m_Path;
  uint64_t m_FileBytes = 0;
  uint64_t m_DataBytes = 0;
  std::vector<std::unique_ptr<CAddressData>> m_Blocks;
  bool m_BootSent = false;
};
