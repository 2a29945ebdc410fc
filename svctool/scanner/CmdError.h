#pragma once
// A failed device command, or a failed device procedure of the tool, and the one line of text the
// dialogs show for it.
//
// The error holds one of three things: an 80-byte image of a SCSI request block with the status at
// byte 1 and the 14 sense bytes at 64 (what a transport returned), a 4-byte error number, or
// nothing (then its message text says what went wrong). A detail text may be added on the way to
// the catcher (the scanner's hardware diagnosis does).
//
// Errors are thrown by value and caught by reference, so that no handler can lose one; as a
// message (type 4) an error can also travel through a queue from a worker to the thread showing it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "svctool/data/MsgBuffer.h"

class CCmdError : public CMsgBuffer, public std::exception {
 public:
  static constexpr size_t kSrbSize = 80;
  static constexpr size_t kSrbStatusOffset = 1;
  static constexpr size_t kSenseOffset = 64;
  static constexpr size_t kSenseSize = 14;
  static constexpr uint8_t kSrbCompleted = 1;
  static constexpr uint8_t kSrbError = 4;

  // From a whole request block image (exactly 80 bytes; any other size holds nothing).
  static CCmdError FromSrb(std::span<const uint8_t> srb);
  // From sense bytes as a transport fetched them: an image with status 4 and at most 14 of the
  // given bytes at 64.
  CCmdError(const uint8_t* sense, size_t length);
  explicit CCmdError(int number);
  explicit CCmdError(const char* text);
  explicit CCmdError(std::string text);

  int GetType() const override { return kMsgError; }
  std::span<const uint8_t> HeldBytes() const { return Bytes(); }
  const std::string& MessageText() const { return m_Message; }
  const std::string& Detail() const { return m_Detail; }

  bool HasSense() const { return GetSize() == kSrbSize; }
  // The 14 sense bytes copied into `buffer` (zeros without an image); the address of the held
  // sense area, or null without an image.
  const uint8_t* GetSense(uint8_t* buffer = nullptr) const;
  uint8_t GetSenseKey() const;
  uint8_t GetASC() const;
  uint8_t GetASCQ() const;
  uint16_t GetASCASCQ() const { return static_cast<uint16_t>(GetASC() << 8 | GetASCQ()); }
  bool IsSense(uint8_t key, uint8_t asc, uint8_t ascq) const;
  bool IsSenseCode(uint8_t key, uint16_t code) const { return IsSense(key, code >> 8, code & 0xFF); }
  // Sense bytes 3-6: the bytes a short transfer did not deliver.
  uint32_t GetInformation() const;
  bool IsILI() const;
  // The held number of an error made from one, else 0.
  int GetNumber() const;

  void Clear();
  void SetDetail(std::string detail) { m_Detail = std::move(detail); }
  std::string GetErrorText() const;

  const char* what() const noexcept override;

 private:
  CCmdError() = default;
  uint8_t SenseByte(size_t index) const;

  std::string m_Message;
  std::string m_Detail;
  mutable std::string m_What;
};
