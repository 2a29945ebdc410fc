/*
 * Makes errors from a request block image, sense bytes, a number or a text, and turns each into
 * one line for the user. The size of the held bytes alone tells the kind: 80 is an image, the size
 * of an int is a number. The sense readers give 0 without an image, so they can be called on any
 * error. GetErrorText goes by kind, then status, then sense key, and adds the detail last.
 */
#include "svctool/scanner/CmdError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>


namespace {

// Key and code are matched together, as the same code may stand under two keys (0x3A00 does).
struct SenseText {
  uint8_t key;
  uint16_t code;  // ASC x 256 + ASCQ
  const char* text;
};

constexpr const char* kUnknown = "Unknown error.";
constexpr const char* kHardware = "Scanner hardware problem.";
constexpr uint8_t kMediumError = 3;
constexpr uint8_t kHardwareError = 4;
constexpr uint8_t kIllegalRequest = 5;

// The device's texts, spelling included; the write error's is ours (the device has none).
constexpr SenseText kSenseTexts[] = {
    {kMediumError, 0x0C00, "The scanner could not write its memory (write error)."},
    {kMediumError, 0x3A00, "No page was found in the feeder."},
    {kMediumError, 0x6000, "Lamp was over."},
    {kMediumError, 0x8000, "Paper jammed in scanner; clear paper and continue."},
    {kMediumError, 0x8001, "Scanner cover is open."},
    {kMediumError, 0x8002, "Paper jammed in scanner; clear paper and continue."},
    {kIllegalRequest, 0x1A00, "Paramater list length error."},
    {kIllegalRequest, 0x2000, "Invalid operation code"},
    {kIllegalRequest, 0x2400, "Invalid cdb"},
    {kIllegalRequest, 0x2600, "Invalid field in parameter list."},
    {kIllegalRequest, 0x2C00, "Command sequence error."},
    {kIllegalRequest, 0x2C01, "Too many Windows specified."},
    {kIllegalRequest, 0x3A00, "No page was found in the feeder."},
};

}  // namespace

CCmdError CCmdError::FromSrb(std::span<const uint8_t> srb) {
  CCmdError error;
  if (srb.size() == kSrbSize) error.SetData(srb);
  return error;
}

CCmdError::CCmdError(const uint8_t* sense, size_t length) : CMsgBuffer(static_cast<int>(kSrbSize)) {
  SetByte(kSrbStatusOffset, kSrbError);
  // A null `sense` still leaves a full-size image, so HasSense is true for it.
  if (sense) std::copy_n(sense, std::min(length, kSenseSize), Bytes().begin() + kSenseOffset);
}

CCmdError::CCmdError(int number) : CMsgBuffer(static_cast<int>(sizeof(int))) {
  // Stored in the machine's own byte order; GetNumber copies it back the same way.
  std::memcpy(GetData(), &number, sizeof(int));
}

// A std::string must not be built from a null pointer, so null becomes an empty text.
CCmdError::CCmdError(const char* text) : m_Message(text ? text : "") {}

CCmdError::CCmdError(std::string text) : m_Message(std::move(text)) {}

uint8_t CCmdError::SenseByte(size_t index) const { return HasSense() ? GetByte(kSenseOffset + index) : 0; }

const uint8_t* CCmdError::GetSense(uint8_t* buffer) const {
  if (buffer) {
    for (size_t i = 0; i < kSenseSize; ++i) buffer[i] = SenseByte(i);
  }
  // Points into this error's own buffer, so it must not be used after the error is gone or its
  // bytes are replaced.
  return HasSense() ? GetData() + kSenseOffset : nullptr;
}

// The mask drops the flag bits that share the byte: 0x23 gives key 3, and its 0x20 is what IsILI
// tests.
uint8_t CCmdError::GetSenseKey() const { return SenseByte(2) & 0x0F; }
uint8_t CCmdError::GetASC() const { return SenseByte(12); }
uint8_t CCmdError::GetASCQ() const { return SenseByte(13); }

bool CCmdError::IsSense(uint8_t key, uint8_t asc, uint8_t ascq) const {
  // Without the HasSense test, an error holding no image would match key 0 with code 0.
  return HasSense() && GetSenseKey() == key && GetASC() == asc && GetASCQ() == ascq;
}

uint32_t CCmdError::GetInformation() const { return HasSense() ? GetDWord(kSenseOffset + 3) : 0; }

bool CCmdError::IsILI() const { return (SenseByte(2) & 0x20) != 0; }

int CCmdError::GetNumber() const {
  if (GetSize() != sizeof(int)) return 0;
  int number = 0;
  std::memcpy(&number, GetData(), sizeof(int));
  return number;
}

void CCmdError::Clear() {
  SetSize(0);
  m_Message.clear();
}

std::string CCmdError::GetErrorText() const {
  std::string text;
  if (!HasSense()) {
    // An error made from a number has no message and reads as unknown; its number comes only from
    // GetNumber.
    text = m_Message.empty() ? kUnknown : m_Message;
  } else if (const uint8_t status = GetByte(kSrbStatusOffset); status != kSrbCompleted && status != kSrbError) {
    text = kUnknown;
  } else {
    const uint8_t key = GetSenseKey();
    const uint16_t code = GetASCASCQ();
    // This key has one text for all its codes, so the table is not searched.
    if (key == kHardwareError) {
      text = kHardware;
    } else if (key == kMediumError || key == kIllegalRequest) {
      const auto it = std::find_if(std::begin(kSenseTexts), std::end(kSenseTexts),
                                   [&](const SenseText& t) { return t.key == key && t.code == code; });
      if (it != std::end(kSenseTexts)) {
        text = it->text;
      } else {
        char buffer[48];
        // The parts are printed in decimal: key 3 with code 0x8003 gives "Unknown error. 3-128-3".
        std::snprintf(buffer, sizeof buffer, "Unknown error. %d-%d-%d", key, GetASC(), GetASCQ());
        text = buffer;
      }
    } else {
      text = kUnknown;
    }
  }
  if (!m_Detail.empty()) text += " - " + m_Detail;
  return text;
}

const char* CCmdError::what() const noexcept {
  try {
    // The member keeps the returned pointer valid after the call, until the next what() rebuilds
    // the text. Building it may throw, which would end the program in a noexcept function, hence
    // the constant fallback.
    m_What = GetErrorText();
    return m_What.c_str();
  } catch (...) {
    return kUnknown;
  }
}
