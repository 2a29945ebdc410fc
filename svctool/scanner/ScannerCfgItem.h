#pragma once
// The scanner's configuration items: named blocks the device reads and writes with vendor
// sub-codes (FF 00 sub, u24 parameter, u24 length). A scanner object supplies them
// (CScanner::GetConfigItems); the M-470's supplies none.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CScanner;

class CScannerCfgItem {
 public:
  enum EditorKind : int32_t { kValueEditor = 0, kByteEditor = 1 };

  CScannerCfgItem(std::string name, uint8_t readSub, uint8_t writeSub, uint32_t readParameter, uint32_t writeParameter,
                  int32_t editor, size_t size);

  // The bytes from the device (VendorRead with the read sub-code and parameter); CCmdError on failure.
  void Read(CScanner& scanner);
  // The bytes to the device (VendorWrite); CCmdError on failure.
  void Write(CScanner& scanner);

  const std::string& Name() const { return m_Name; }
  int32_t Editor() const { return m_Editor; }
  std::vector<uint8_t>& Bytes() { return m_Bytes; }
  const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
  uint8_t ReadSub() const { return m_ReadSub; }
  uint8_t WriteSub() const { return m_WriteSub; }

 private:
  std::string m_Name;
  uint8_t m_ReadSub;
  uint8_t m_WriteSub;
  uint32_t m_ReadParameter;
  uint32_t m_WriteParameter;
  int32_t m_Editor;
  std::vector<uint8_t> m_Bytes;
};

// The items in list order; the list owns them.
class CScannerCfgList {
 public:
  void Add(std::unique_ptr<CScannerCfgItem> item) { m_Items.push_back(std::move(item)); }
  size_t GetCount() const { return m_Items.size(); }
  bool IsEmpty() const { return m_Items.empty(); }
  CScannerCfgItem& At(size_t index) { return *m_Items[index]; }
  // The item of that name; null when none.
  CScannerCfgItem* Find(const std::string& name);
  void RemoveAll() { m_Items.clear(); }

 private:
  std::vector<std::unique_ptr<CScannerCfgItem>> m_Items;
};
