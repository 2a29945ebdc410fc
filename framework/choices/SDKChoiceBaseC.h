#pragma once
// The values a tag accepts: any value, a list, a range with a step, or one value.
//
// A choice set is built fresh by every request and lives in an SDKChoicePtrC for one call. Item
// indexes k: 0xFFFF or -1 is the first entry, 0xFFFE or -2 the last, 0xFFFD or -3 the step
// (ranges only); other values are entry numbers, refused with ERR_BAD_ARGUMENT outside the set.
// Operations a set does not answer throw ERR_BAD_ARGUMENT.

#include <cstdint>

#include "framework/values/SDKRatC.h"

class CBaseChoiceManager;

// Flags of a choice set.
enum : uint32_t {
  SDK_CHOICE_ANY = 0x80000,
  SDK_CHOICE_LIST = 0x40000,  // also one-value sets and modified ranges
  SDK_CHOICE_RANGE = 0x20000,
};

// Special item indexes, as they arrive in a message's 16-bit index.
enum : int32_t {
  SDK_CHOICE_FIRST = 0xFFFF,
  SDK_CHOICE_LAST = 0xFFFE,
  SDK_CHOICE_STEP = 0xFFFD,
};

class SDKChoiceBaseC {
 public:
  SDKChoiceBaseC() = default;
  SDKChoiceBaseC(const SDKChoiceBaseC&) = delete;
  SDKChoiceBaseC& operator=(const SDKChoiceBaseC&) = delete;
  virtual ~SDKChoiceBaseC() = default;

  virtual int32_t GetCount() const = 0;
  virtual uint32_t GetFlags() const = 0;
  // Texts stay valid while the set lives and is not modified.
  virtual const char* GetAscii(int32_t k) const;
  virtual int32_t GetAsciiLength(int32_t k) const;
  virtual int32_t GetLong(int32_t k) const;
  virtual SDKRatC GetRat(int32_t k) const;
  virtual const char* GetAsciiDefault() const;
  virtual int32_t GetLongDefault(int32_t i) const;
  virtual SDKRatC GetRatDefault(int32_t i) const;
  virtual int32_t GetDefaultCount() const;
  // value1 of the entry with this text, its value2 into *second (may be null).
  virtual int32_t FindAscii(const char* text, int32_t* second) const;
  // Removes excluded values / keeps only included ones; nothing without a manager.
  virtual void ApplyModifications(const CBaseChoiceManager* manager) = 0;
  // True for ranges, also after they turned into a list.
  virtual bool IsRangeList() const;

  enum class IndexKind { kFirst, kLast, kStep, kEntry };
  // Which of the special indexes k is (0xFFFF/-1, 0xFFFE/-2, 0xFFFD/-3), else an entry number.
  static IndexKind KindOf(int32_t k) noexcept;
  // The entry number of k in a set of `count` entries (first and last resolved); throws
  // ERR_BAD_ARGUMENT for the step index and for entry numbers outside 0 .. count - 1.
  static int32_t EntryOf(int32_t k, int32_t count);
};
