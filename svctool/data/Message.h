#pragma once
// Messages: what the tool's threads hand each other through queues (scan requests, options, raw
// data blocks, page marks, errors, report texts). A message is owned by whoever holds its
// unique_ptr: the creator, then the queue it was posted to, then the thread that took it.

#include <cstdint>
#include <string>
#include <string_view>

// Message types, as GetType reports them.
enum MessageType : int {
  kMsgStart = 0,
  kMsgEnd = 1,
  kMsgLong = 2,
  kMsgError = 4,
  kMsgBuffer = 5,
  kMsgAddressData = 6,
  kMsgImage = 7,
  kMsgPageStart = 8,
  kMsgPageEnd = 9,
  kMsgNextPage = 10,
  kMsgString = 11,
  kMsgStep = 12,
};

class CMessage {
 public:
  CMessage() = default;
  CMessage(const CMessage&) = default;
  CMessage& operator=(const CMessage&) = default;
  virtual ~CMessage() = default;
  virtual int GetType() const = 0;
};

// Start of a scan.
class CMessageStart : public CMessage {
 public:
  int GetType() const override { return kMsgStart; }
};

// End of a scan or of a thread's work.
class CMessageEnd : public CMessage {
 public:
  int GetType() const override { return kMsgEnd; }
};

class CMessagePageStart : public CMessage {
 public:
  int GetType() const override { return kMsgPageStart; }
};

class CMessagePageEnd : public CMessage {
 public:
  int GetType() const override { return kMsgPageEnd; }
};

// A message that carries an id besides its type.
class CMessageAny : public CMessage {
 public:
  virtual int32_t GetId() const = 0;
};

// An option with a 32-bit value; the ids are the scan-setting options (1 to 53).
class CMessageLong : public CMessageAny {
 public:
  CMessageLong(int32_t id, int32_t value) : m_Id(id), m_Value(value) {}
  int GetType() const override { return kMsgLong; }
  int32_t GetId() const override { return m_Id; }
  int32_t GetValue() const { return m_Value; }

 private:
  int32_t m_Id;
  int32_t m_Value;
};

// A text with an id; report texts carry kReportId.
class CMessageString : public CMessageAny {
 public:
  static constexpr int32_t kReportId = 56;

  CMessageString(std::string_view text, int32_t id) : m_Text(text), m_Id(id) {}
  int GetType() const override { return kMsgString; }
  int32_t GetId() const override { return m_Id; }
  const std::string& GetText() const { return m_Text; }

 private:
  std::string m_Text;
  int32_t m_Id;
};

// The read thread goes on with the next page.
class CMessageNextPage : public CMessage {
 public:
  int GetType() const override { return kMsgNextPage; }
};

// A step of an adjustment or test procedure run between pages: a code character, a text and a
// message-box style (see CScanner::RunStep).
class CMessageStep : public CMessage {
 public:
  CMessageStep(char code, std::string_view text, uint32_t style) : m_Code(code), m_Text(text), m_Style(style) {}
  int GetType() const override { return kMsgStep; }
  char GetCode() const { return m_Code; }
  const std::string& GetText() const { return m_Text; }
  uint32_t GetStyle() const { return m_Style; }

 private:
  char m_Code;
  std::string m_Text;
  uint32_t m_Style;
};
