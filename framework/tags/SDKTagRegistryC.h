#pragma once
// The tag core of a driver: the array of its tags, looked up by number or name and walked as a
// whole, and the state every tag reads from its owner (busy, scanning, scan thread, caches, the
// runtime instance translations use). SDKTagRegistryC derives from it; a tag knows its owner
// through this class only, so the tag code never depends on the driver.
//
// Tags register themselves on construction and unregister on destruction. The array does not
// own them. Errors are thrown as int codes (framework/SDKErrors.h).

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "framework/tags/SDKTagIteratorC.h"

class SDKTagBaseC;

class SDKTagRegistryC {
 public:
  SDKTagRegistryC();
  SDKTagRegistryC(const SDKTagRegistryC&) = delete;
  SDKTagRegistryC& operator=(const SDKTagRegistryC&) = delete;
  virtual ~SDKTagRegistryC() = default;

  // ---- The array ----
  // One entry: the tag and its ISIS number (0 until NumberTags).
  struct TagEntry {
    SDKTagBaseC* m_Tag;
    uint16_t m_Number;
  };
  // Appends {tag, 0}; every tag constructor calls it.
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
  // The number of the i-th numbered tag, or 0 past the last; the count of numbered tags.
  uint16_t NumberedTag(int32_t i) const;
  int32_t NumberedTagCount() const;

  // ---- Lookup ----
  // The tag whose number equals the low 16 bits of `number`; ERR_TAG_NOT_FOUND when none.
  // Number 0 never matches. The entry found last is tried first.
  SDKTagBaseC* GetTag(uint32_t number);
  // Case-insensitive comparison with each tag's GetName; ERR_TAG_NOT_FOUND when none.
  SDKTagBaseC* GetTagByName(const char* name) const;
  // The same, null when there is no such tag.
  SDKTagBaseC* FindTag(uint32_t number);
  SDKTagBaseC* FindTagByName(const char* name) const;
  // The tag's GetLong(index), or `defaultValue` when there is no such tag.
  int32_t GetLongValueOr(uint32_t number, int32_t index, int32_t defaultValue);
  // The Window and SubWindow tags (found by name), or null.
  SDKTagBaseC* GetWindowTag() const;
  SDKTagBaseC* GetSubWindowTag() const;

  // ---- Walks over every tag ----
  // Every element of every tag back to its default.
  void ResetAllTags();
  // The saved-value stacks of one tag (ERR_TAG_NOT_FOUND when undeclared) or, for number 0, of
  // every tag (an error of a single tag is ignored).
  void TagSaveValue(uint32_t number);
  void TagRestoreValue(uint32_t number);
  void TagFlushValue(uint32_t number);
  // Every saved tag's elements through the tag-file callbacks, with the busy flag set.
  void SaveAllTags(SDKTagWriteFunc write, void* context, intptr_t user);
  void RestoreAllTags(SDKTagReadFunc read, void* context, intptr_t user);

  // ---- State the tags read ----
  // Set while the framework initialises, saves, restores or defaults tags: unavailable tags are
  // then read and written like available ones.
  bool IsTagBusy() const noexcept { return m_TagBusy.load(); }
  // Returns the previous value.
  bool SetTagBusy(bool busy) noexcept {
    const bool previous = m_TagBusy.exchange(busy);
    if (previous != busy) NoteValueChange();
    return previous;
  }
  // The scan thread (stored by the scan engine when it starts the thread).
  bool IsScanThread() const noexcept;
  void SetScanThreadId(std::thread::id id) noexcept {
    m_ScanThreadId.store(id);
    NoteValueChange();
  }
  std::thread::id GetScanThreadId() const noexcept { return m_ScanThreadId.load(); }
  // Set while a scan runs: the scan thread then reads the tags' scan copies.
  bool IsScanning() const noexcept { return m_Scanning.load(); }
  void SetScanning(bool scanning) noexcept {
    m_Scanning.store(scanning);
    NoteValueChange();
  }
  // The runtime instance that translations make current (SDKLocaleScopeC); null when none.
  void SetLocaleInstance(void* instance) noexcept { m_LocaleInstance.store(instance); }
  void* GetLocaleInstance() const noexcept { return m_LocaleInstance.load(); }

  // ---- Scan-time caches and copies ----
  // Every tag's scan-time cache on (emptied) or off; the caching flag follows.
  void EnableTagCaches();
  void DisableTagCaches();
  bool AreTagCachesOn() const noexcept { return m_TagCachesOn.load(); }
  // Every tag's scan copy made / released. A failed copy releases those made and is raised.
  void MakeScanCopyAll();
  void FreeScanCopyAll() noexcept;
  // Counts every change a tag's value may follow: a value stored, a value set restored or copied,
  // a choice modification, the busy and scanning flags, the scan thread, the caches switched, the
  // owner's model. The scan thread's cached values hold for one generation.
  void NoteValueChange() noexcept { m_ValueGeneration.fetch_add(1, std::memory_order_acq_rel); }
  uint64_t ValueGeneration() const noexcept { return m_ValueGeneration.load(std::memory_order_acquire); }

  // Where a read stands: the owner (a number no other owner of the process had), its value
  // generation and the Window and SubWindow values the tags are read at. Moving the window counts
  // no change, it picks the element read; so two reads at equal points see the same values.
  struct ReadPointC {
    uint64_t m_Owner = 0;
    uint64_t m_Generation = 0;
    int32_t m_Window = 0;
    int32_t m_SubWindow = 0;
    bool operator==(const ReadPointC&) const = default;
  };
  // False when a window cannot be read.
  bool GetReadPoint(ReadPointC* point) const noexcept;

 private:
  SDKTagBaseC* FindEntry(uint16_t number) noexcept;
  void ForgetFrequentTags() noexcept;

  std::vector<TagEntry> m_Tags;
  std::atomic<size_t> m_LastTagIndex{0};
  std::atomic<bool> m_TagBusy{false};
  std::atomic<bool> m_Scanning{false};
  std::atomic<bool> m_TagCachesOn{false};
  std::atomic<std::thread::id> m_ScanThreadId{};
  mutable std::atomic<bool> m_FrequentTagsFound{false};
  mutable std::atomic<SDKTagBaseC*> m_WindowTag{nullptr};
  mutable std::atomic<SDKTagBaseC*> m_SubWindowTag{nullptr};
  std::atomic<void*> m_LocaleInstance{nullptr};
  std::atomic<uint64_t> m_ValueGeneration{1};
  const uint64_t m_Owner;
};

// Turns the scan thread's caches on, emptied, for a run of reads outside a page (the settings the
// batch's end sends the panel) and off again after it. A set meanwhile still starts a new
// generation. On another thread, or with the caches already on, it does nothing.
class SDKTagCacheScopeC {
 public:
  explicit SDKTagCacheScopeC(SDKTagRegistryC* registry)
      : m_Registry(registry && registry->IsScanThread() && !registry->AreTagCachesOn() ? registry : nullptr) {
    if (m_Registry) m_Registry->EnableTagCaches();
  }
  ~SDKTagCacheScopeC() {
    if (m_Registry) m_Registry->DisableTagCaches();
  }
  SDKTagCacheScopeC(const SDKTagCacheScopeC&) = delete;
  SDKTagCacheScopeC& operator=(const SDKTagCacheScopeC&) = delete;

 private:
  SDKTagRegistryC* const m_Registry;
};

// Sets the owner's busy flag for a scope and puts back what it was.
class SDKTagBusyScopeC {
 public:
  explicit SDKTagBusyScopeC(SDKTagRegistryC* registry) noexcept
      : m_Registry(registry), m_Previous(registry ? registry->SetTagBusy(true) : false) {}
  ~SDKTagBusyScopeC() {
    if (m_Registry) m_Registry->SetTagBusy(m_Previous);
  }
  SDKTagBusyScopeC(const SDKTagBusyScopeC&) = delete;
  SDKTagBusyScopeC& operator=(const SDKTagBusyScopeC&) = delete;

 private:
  SDKTagRegistryC* m_Registry;
  bool m_Previous;
};
