#pragma once
// The framework's driver object: owner of the driver's tags and the place where ISIS messages
// are dispatched.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class SDKTagBaseC;

class SDKDriverBaseC {
 public:
  SDKDriverBaseC() = default;
  SDKDriverBaseC(const SDKDriverBaseC&) = delete;
  SDKDriverBaseC& operator=(const SDKDriverBaseC&) = delete;
  virtual ~SDKDriverBaseC() = default;

  // ==== tag core: registry, scan-time state, caches (framework/driver/DriverTags.cpp) ====

  // One entry of the tag array: the tag and its ISIS number (0 until NumberTags).
  struct TagEntry {
    SDKTagBaseC* m_Tag;
    uint16_t m_Number;
  };

  // Appends {tag, 0}; every tag constructor calls it. The array does not own the tags.
  void AddTag(SDKTagBaseC* tag);
  // Drops the tag's entry (its destructor calls it).
  void RemoveTag(const SDKTagBaseC* tag) noexcept;
  // Numbers every entry from its tag's GetNumber (call once all tags exist).
  void NumberTags();
  // Numbers entry `index` alone; ERR_BAD_ARGUMENT outside the array.
  void NumberTag(int32_t index);
  int32_t GetTagCount() const noexcept { return static_cast<int32_t>(m_Tags.size()); }
  // Entry `index` in registration order; ERR_BAD_ARGUMENT outside the array.
  const TagEntry& GetTagEntry(int32_t index) const;

  // The tag whose number equals the low 16 bits of `number`; ERR_TAG_NOT_FOUND when none.
  // Number 0 never matches. The entry found last is tried first.
  SDKTagBaseC* GetTag(uint32_t number);
  // Case-insensitive comparison with each tag's GetName; ERR_TAG_NOT_FOUND when none.
  SDKTagBaseC* GetTagByName(const char* name) const;
  // The same, null when there is no such tag.
  SDKTagBaseC* FindTag(uint32_t number);
  SDKTagBaseC* FindTagByName(const char* name) const;
  // The tag's GetLong(index), or `defaultValue` when the driver has no such tag.
  int32_t GetLongValueOr(uint32_t number, int32_t index, int32_t defaultValue);

  // The Window and SubWindow tags (found by name), or null.
  SDKTagBaseC* GetWindowTag() const;
  SDKTagBaseC* GetSubWindowTag() const;

  // Set while the framework initialises, saves, restores or defaults tags: unavailable tags are
  // then read and written like available ones.
  bool IsTagBusy() const noexcept { return m_TagBusy.load(); }
  // Returns the previous value.
  bool SetTagBusy(bool busy) noexcept { return m_TagBusy.exchange(busy); }

  // The scan thread (stored by the scan engine when it starts the thread).
  bool IsScanThread() const noexcept;
  void SetScanThreadId(std::thread::id id) noexcept { m_ScanThreadId.store(id); }
  std::thread::id GetScanThreadId() const noexcept { return m_ScanThreadId.load(); }

  // Set while a scan runs: the scan thread then reads the tags' scan copies.
  bool IsScanning() const noexcept { return m_Scanning.load(); }
  void SetScanning(bool scanning) noexcept { m_Scanning.store(scanning); }

  // Every tag's scan-time cache on (emptied) or off; the driver's caching flag follows.
  void EnableTagCaches();
  void DisableTagCaches();
  bool AreTagCachesOn() const noexcept { return m_TagCachesOn.load(); }

  // Every tag's scan copy made / released. A failed copy releases those made and is raised.
  void MakeScanCopyAll();
  void FreeScanCopyAll() noexcept;

  // The runtime instance that translations make current (SDKLocaleScopeC); null when none.
  void SetLocaleInstance(void* instance) noexcept { m_LocaleInstance.store(instance); }
  void* GetLocaleInstance() const noexcept { return m_LocaleInstance.load(); }

 private:
  SDKTagBaseC* FindEntry(uint16_t number) noexcept;
  void ForgetFrequentTags() noexcept;

  std::vector<TagEntry> m_Tags;
  std::atomic<size_t> m_LastTagIndex{0};  // of this driver's array only
  std::atomic<bool> m_TagBusy{false};
  std::atomic<bool> m_Scanning{false};
  std::atomic<bool> m_TagCachesOn{false};
  std::atomic<std::thread::id> m_ScanThreadId{};
  mutable std::atomic<bool> m_FrequentTagsFound{false};
  mutable std::atomic<SDKTagBaseC*> m_WindowTag{nullptr};
  mutable std::atomic<SDKTagBaseC*> m_SubWindowTag{nullptr};
  std::atomic<void*> m_LocaleInstance{nullptr};

  // ==== end of tag core ====
};
