#pragma once
// A tag: one ISIS setting of the driver, a named value with a 16-bit ISIS number (0 for a tag known
// by its name only).
//
// The virtual operations are in the order of the tag design; SDKTagBaseC gives every one a body
// that a concrete tag class may override (most read and write nothing here). SDKTagC<T> adds the
// value storage, SDKTagLongC, SDKTagRatC and SDKTagAsciiC the typed access and validation.
//
// A tag registers itself with its driver on construction and unregisters on destruction; it
// must not outlive the driver. Errors are thrown as int codes (framework/SDKErrors.h).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/choices/SDKChoicePtrC.h"
#include "framework/tags/SDKTagIteratorC.h"
#include "framework/tags/SDKWindowCursorC.h"
#include "framework/values/SDKRatC.h"

class SDKTagRegistryC;
class SDKTagBaseC;
class SDKTagIteratorC;

// Value types (the TIFF field types). 1, 3 and 4 are all held and handled as longs.
enum : int32_t {
  SDK_TYPE_BYTE = 1,
  SDK_TYPE_ASCII = 2,
  SDK_TYPE_SHORT = 3,
  SDK_TYPE_LONG = 4,
  SDK_TYPE_RATIONAL = 5,
};

inline constexpr bool SDKIsLongType(int32_t type) noexcept {
  return type == SDK_TYPE_BYTE || type == SDK_TYPE_SHORT || type == SDK_TYPE_LONG;
}

inline constexpr uint16_t SDK_TAG_WINDOW = 1690;   // the ISIS number of the Window tag
inline constexpr uint32_t SDK_NO_COLOR = 0xFF010101;  // a control keeps its own colour

// One dimension of a tag as its class declares it; the framework fills in m_Tag.
struct SDKTagDimensionC {
  const char* m_Name;
  SDKTagBaseC* m_Tag = nullptr;
};

// One dimension as InitValues lays it out: values first .. first + span - 1 of the dimension tag,
// whose choice set has choiceCount entries.
struct SDKDimensionEntryC {
  int32_t m_Span = 1;
  int32_t m_First = 0;
  int32_t m_ChoiceCount = 1;
  SDKTagBaseC* m_Tag = nullptr;
};

class SDKTagBaseC {
 public:
  static constexpr int32_t kMaxDimensions = 3;
  // Most elements a tag may have (the product of its dimension spans).
  static constexpr int32_t kMaxElements = 1 << 16;

  // Registers the tag with `registry` (may be null: a tag of no driver).
  explicit SDKTagBaseC(SDKTagRegistryC* registry);
  SDKTagBaseC(const SDKTagBaseC&) = delete;
  SDKTagBaseC& operator=(const SDKTagBaseC&) = delete;

  // ---- The operations, in slot order ----
  virtual ~SDKTagBaseC();
  virtual void InitValues();
  virtual void MakeScanCopy();
  virtual void FreeScanCopy();
  virtual int32_t GetType() const;                 // 4
  virtual uint16_t GetNumber() const;              // 0
  virtual uint32_t GetNumberEx() const;            // GetNumber zero-extended
  virtual bool IsSaved() const;                    // number != 0
  virtual bool AcceptsScanValue() const;           // true
  virtual bool IsAvailable() const;                // true
  virtual bool IsCachedInScan() const;             // false
  virtual bool IsShown() const;                    // true
  // Has a Window dimension, the driver has a Window tag, and it reads 0.
  virtual bool ReadsWindowOne() const;
  // Has no Window dimension, the driver has a Window tag, and it reads non-zero.
  virtual bool IsLockedForWindow() const;
  virtual SDKChoicePtrC GetChoices() const;          // no set
  virtual SDKChoicePtrC GetDisabledChoices() const;  // no set

  virtual int32_t GetLong(int32_t i) const;        // 1
  virtual void SetLong(int32_t i, int32_t value);  // nothing
  virtual int32_t GetValidLong(int32_t i, bool direct);  // 1
  virtual void SetValidLong(int32_t i, int32_t value);   // nothing
  virtual int32_t GetDisabledLong() const;         // 0
  virtual int32_t GetLongDefault(int32_t i) const; // long default i of GetChoices
  virtual void SetLongRaw(int32_t i, int32_t value);  // SetLong
  virtual int32_t GetLongRaw(int32_t i) const;     // GetLong
  virtual int32_t GetScanLong(int32_t i);          // 0

  // Texts returned by the text operations stay valid until the tag's value changes, or, for
  // framework buffers, until the calling thread's next call of the same operation.
  virtual const char* GetAscii() const;            // "bad"
  virtual void SetAscii(const char* text);         // nothing
  virtual const char* GetValidAscii(bool direct);  // "bad"
  virtual void SetValidAscii(const char* text);    // nothing
  virtual const char* GetDisabledAscii() const;    // "bad; called SDKTagBaseC::GetDisabledAscii"
  // Text default i of GetChoices, whole.
  virtual std::string GetAsciiDefault(int32_t i) const;
  virtual void SetAsciiRaw(const char* text);      // nothing
  virtual const char* GetAsciiRaw() const;         // "bad"
  virtual const char* GetScanAscii();              // "bad"

  virtual SDKRatC GetRat(int32_t i) const;         // 1/1
  virtual void SetRat(int32_t i, const SDKRatC& value);      // nothing
  virtual SDKRatC GetValidRat(int32_t i, bool direct);       // 1/1
  virtual void SetValidRat(int32_t i, const SDKRatC& value); // nothing
  virtual SDKRatC GetDisabledRat() const;          // 0/1
  virtual SDKRatC GetRatDefault(int32_t i) const;  // rational default i of GetChoices
  virtual void SetRatRaw(int32_t i, const SDKRatC& value);   // nothing
  virtual SDKRatC GetRatRaw(int32_t i) const;      // 0/1
  virtual SDKRatC GetScanRat(int32_t i);           // 0/1

  virtual void ResetToDefault();                   // nothing
  // Every element reset with the tag busy flag set; returns the flag's previous value. An error
  // of one reset ends the walk and is not passed on.
  virtual bool ResetAllToDefault();
  virtual int32_t GetDefaultCount() const;         // default count of GetChoices
  virtual const char* GetName() const;             // "bad; from SDKTagBaseC\n"

  // Display texts; mask 0 means none (tags/TagText.cpp).
  virtual const char* GetText(int32_t i, int32_t mask) const;
  virtual const char* GetChoiceText(int32_t k, int32_t mask) const;
  virtual void SetText(const char* text, int32_t mask);  // SetTextAt(0, ...)
  virtual void SetTextAt(int32_t i, const char* text, int32_t mask);

  virtual int32_t GetTwainCapNumber() const;       // 0
  virtual void SaveValue();                        // nothing
  virtual void RestoreValue();                     // nothing
  virtual void FlushValue();                       // nothing
  virtual int32_t GetValueCount() const;           // 1
  virtual void SetValueCount(int32_t n);           // nothing
  // The class's dimension list (the framework fills in the tag pointers); count 0, null here.
  virtual SDKTagDimensionC* GetDimensions(int32_t* count);
  // Index of the element the dimension tags' current values address; ERR_BAD_ARGUMENT when a
  // dimension tag's value lies outside its first .. last.
  virtual int32_t GetElementIndex() const;
  virtual uint32_t GetControlTextColor() const;    // SDK_NO_COLOR
  virtual uint32_t GetControlBackColor() const;    // SDK_NO_COLOR
  virtual int32_t GetCompanionControl(int32_t k) const;  // 0
  virtual void OnControlUpdate(void* dialogWindow);      // nothing
  virtual bool CanRefreshControl() const;          // true

  // ---- Plain operations ----
  // The stored value as an application reads it: the disabled value while the tag is unavailable
  // (and the owner not busy), window 1's value while Window selects both; not fitted into the
  // choices. GetValidLong and its kin fit it.
  int32_t GetShownLong(int32_t i);
  SDKRatC GetShownRat(int32_t i);
  const char* GetShownAscii();
  SDKTagRegistryC* GetRegistry() const noexcept { return m_Registry; }
  // SetRat(i, value) for every value of the current element.
  void SetAllRat(const SDKRatC& value);
  // Accessor walking every element (not bound to a driver).
  SDKTagIteratorC AllElements();
  // Accessor reading window w (pinned first dimension), bound to the driver.
  SDKTagIteratorC At(int32_t w);

  int32_t GetDimensionCount() const noexcept { return m_DimensionCount; }
  int32_t GetElementCount() const noexcept { return m_ElementCount; }
  bool HasWindowDimension() const noexcept { return m_HasWindowDimension; }
  // Entry k of the dimension table (0 <= k < GetDimensionCount()).
  const SDKDimensionEntryC& GetDimensionEntry(int32_t k) const { return m_DimensionTable[k]; }
  bool HasSubWindowFlag() const noexcept { return m_SubWindowFlag; }
  SDKTagBaseC* GetSubWindowTag() const noexcept { return m_SubWindowTag; }

  // The scan-time cache of GetValidLong (SDKTagRegistryC::EnableTagCaches and DisableTagCaches).
  void EnableCache() noexcept;
  void DisableCache() noexcept;
  bool IsCacheEnabled() const noexcept { return m_CacheEnabled.load(std::memory_order_relaxed); }
  // The values kept for the scan thread made so far in the process, each the room of one element
  // at one window.
  static uint64_t ScanValuesMade() noexcept;

 protected:
  // Builds the dimension table from GetDimensions (InitValues of the storage classes).
  void BuildDimensions();
  void SetSubWindowFlag(bool on) noexcept { m_SubWindowFlag = on; }

  // Runs `access` with Window set to `window` on this thread's own window cursor; other threads
  // and the caller afterwards read the window they had.
  template <class F>
  decltype(auto) WithWindow(int32_t window, F&& access);
  // Writes through `write` at window 1 and then window -1; an error propagates at once, Window is
  // restored on every path.
  template <class F>
  void WriteFrontAndBack(F&& write);
  // Reads the value the scan thread caches for this tag (GetValidLong's and GetValidRat's first
  // step). A cached value lasts while no tag value, scan copy or owner state changes
  // (SDKTagRegistryC::NoteValueChange) and the caches stay on; a value computed from a tag that
  // is not cached, or from a tag whose own computation is still under way, is not kept.
  int32_t CachedScanLong(int32_t i);
  SDKRatC CachedScanRat(int32_t i);
  // Tells the scan thread's cached computations under way that they read a tag that is not cached
  // (its availability, choices or stored value): they are not kept.
  static void NoteUncachedRead() noexcept;
  // For a read that has just found the tag available (or its owner busy): the shown value, and the
  // choices, whose own gate need not ask again at the same window (TakeKnownAvailable).
  int32_t ShownLongWhenAvailable(int32_t i);
  SDKRatC ShownRatWhenAvailable(int32_t i);
  const char* ShownAsciiWhenAvailable();
  SDKChoicePtrC ChoicesWhenAvailable() const;
  // Whether `tag`'s choices are being asked by ChoicesWhenAvailable; true once only.
  static bool TakeKnownAvailable(const SDKTagBaseC* tag) noexcept;
  // Tells the owner that a value the tags follow has changed (NoteValueChange).
  void Changed() noexcept;
  // Whether the calling thread is the driver's scan thread.
  bool OnScanThread() const noexcept;
  // The driver's tag busy flag (false without a driver).
  bool TagBusy() const noexcept;
  // The driver's Window tag, or null.
  SDKTagBaseC* WindowTag() const noexcept;

  int32_t m_DimensionCount = 0;
  int32_t m_ElementCount = 1;
  bool m_HasWindowDimension = false;
  bool m_SubWindowFlag = false;
  SDKTagBaseC* m_SubWindowTag = nullptr;
  SDKTagRegistryC* m_Registry;
  std::unique_ptr<SDKDimensionEntryC[]> m_DimensionTable;
  // The scan thread's cached values of elements 0 .. kCachedValues - 1 (made on first use), each
  // valid while the owner's value generation equals its own (0: never), with the long tags its
  // computation read: a value that read a tag whose computation is under way where it is asked for
  // would have read that tag's shown value instead. Only the scan thread reads and writes them.
  static constexpr int32_t kCachedValues = 2;
  static constexpr int32_t kCachedReads = 30;
  struct CachedValue {
    CachedValue() noexcept;
    uint64_t m_Generation = 0;
    SDKRatC m_Value;
    int32_t m_ReadCount = 0;  // kCachedReads + 1: more than it keeps
    const SDKTagBaseC* m_Reads[kCachedReads] = {};
  };
  // Whether element i's value can be kept now.
  bool KeepsScanValue(int32_t i) const;
  // Element i's slot at a window, made on its first use: a tag read at one window of one element
  // holds the room of that one value.
  CachedValue& CachedSlot(int32_t i, int32_t window);
  template <class Compute>
  SDKRatC Cached(int32_t i, bool guarded, Compute&& compute);
  std::unique_ptr<std::unique_ptr<CachedValue>[]> m_Cached;
  std::atomic<bool> m_CacheEnabled{false};
};

template <class F>
decltype(auto) SDKTagBaseC::WithWindow(int32_t window, F&& access) {
  // The cursor ends with this call, and with it every move made inside.
  const SDKWindowCursorC cursor(m_Registry);
  if (SDKTagBaseC* const windowTag = WindowTag()) windowTag->SetLong(0, window);
  return access();
}

template <class F>
void SDKTagBaseC::WriteFrontAndBack(F&& write) {
  WithWindow(1, [&] {
    write();
    if (SDKTagBaseC* const windowTag = WindowTag()) windowTag->SetLong(0, -1);
    write();
  });
}
