#pragma once
// COxaRequestSenseData: the 14-byte fixed-format sense page (its field table is wire/SenseData.h) and the
// word that travels with it; the predicates the handlers ask of a sense and the presets the pipeline
// answers the driver with.

#include "virtualscan/cdb/CdbData.h"
#include "wire/SenseData.h"

using wire::SenseField;
using wire::kSenseFields;

class COxaRequestSenseData : public COxaCdbPage<SenseField, kSenseFields> {
 public:
  static constexpr uint32_t kSize = 14;

  // Valid, current error, the six bytes that follow byte 7 counted in it (a reader of sense data takes
  // no byte past that count, ASC and ASCQ included), everything else 0.
  COxaRequestSenseData() : COxaCdbPage({0xF0, 0, 0, 0, 0, 0, 0, kSize - 8, 0, 0, 0, 0, 0, 0}) {}

  // ASC x 256 + ASCQ.
  uint32_t GetCode() const;

  bool IsPowerOnReset() const { return IsSense(6, 0x2900); }
  bool IsSense(uint32_t senseKey, uint32_t code) const;
  // A sense that reports a failure: not "no sense", not a missing medium, not a power-on reset, and
  // not a short transfer (ILI set).
  bool IsErrorSense() const;
  bool IsILISet() const { return GetDataContent(SenseField::ILI) == 1; }

  // Presets. Each clears ILI first; true when every write succeeded. A page shorter than 14 bytes
  // takes none and stays as it was.
  // A short transfer: no sense, ILI set and the bytes not transferred in Information.
  bool SetInformationBytes(uint32_t residue);
  bool SetUnKnownError() { return SetCondition(7, 0x01, 0x00); }
  bool SetCommandSequenceError() { return SetCondition(5, 0x2C, 0x00); }
  bool SetMediumNotPresent() { return SetCondition(3, 0x3A, 0x00); }
  bool SetSystemResourceFailure() { return SetCondition(5, 0x55, 0x00); }

  // The word that travels with the page.
  uint32_t GetWord() const { return m_Word; }
  void SetWord(uint32_t word) { m_Word = word; }
  // Takes both the page and its word from another sense.
  void SetSenseData(const COxaRequestSenseData& other) { *this = other; }

 private:
  bool SetCondition(uint32_t senseKey, uint32_t asc, uint32_t ascq);

  uint32_t m_Word = 0;
};
