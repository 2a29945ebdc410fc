/*
 * Keeps a local byte buffer for a named block and exchanges it with the device through the scanner
 * passed in. Both directions use the buffer's current size as the transfer length.
 */
#include "svctool/scanner/ScannerCfgItem.h"

#include "svctool/scanner/Scanner.h"

CScannerCfgItem::CScannerCfgItem(std::string name, uint8_t readSub, uint8_t writeSub, uint32_t readParameter,
                                 uint32_t writeParameter, int32_t editor, size_t size)
    : m_Name(std::move(name)),
      m_ReadSub(readSub),
      m_WriteSub(writeSub),
      m_ReadParameter(readParameter),
      m_WriteParameter(writeParameter),
      m_Editor(editor),
      m_Bytes(size, 0) {}

void CScannerCfgItem::Read(CScanner& scanner) {
  scanner.VendorRead(m_ReadSub, m_ReadParameter, m_Bytes.data(), static_cast<uint32_t>(m_Bytes.size()));
}

void CScannerCfgItem::Write(CScanner& scanner) {
  scanner.VendorWrite(m_WriteSub, m_WriteParameter, m_Bytes.data(), static_cast<uint32_t>(m_Bytes.size()));
}

// Exact, case-sensitive match in list order. Add accepts duplicate names, so the first one wins.
// The list still owns the result, which dangles after RemoveAll.
CScannerCfgItem* CScannerCfgList::Find(const std::string& name) {
  for (const auto& item : m_Items) {
    if (item->Name() == name) return item.get();
  }
  return nullptr;
}

// The M-470 has no configuration items.
void CScanner::GetConfigItems(CScannerCfgList&) {}
