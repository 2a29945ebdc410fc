#pragma once
// The page-size tags: PageSize lists the user's page-size store (the driver's built-in sizes,
// written there on first use, and the user's named sizes); DefaultPageSize lists the same store;
// the small tags the page-size dialog and the settings sheet bind their controls to.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/pagesize/PageSizeStore.h"
#include "framework/caps/SDKFeatures.h"
#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;

class PageSizeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kSetAscii | kRestore; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetAscii(CatalogueTagI& tag, const char* text) override;
  void RestoreValue(CatalogueTagI& tag) override;

  // The table as the list shows it, built on first use, with the list entries of its choice lists.
  // Read again from the store only when the store changes (Reload, ResetAll) or another scanner's
  // store is in use; a list lent entries keeps them readable for as long as the driver lives.
  struct TableC {
    std::vector<pagesize::EntryC> entries;
    std::unique_ptr<SDKAsciiChoiceItemC[]> items;  // each entry's name, width and length
  };
  std::shared_ptr<const TableC> SharedTable(const CatalogueTagI& tag) const;
  std::vector<pagesize::EntryC> Table(const CatalogueTagI& tag) const { return SharedTable(tag)->entries; }
  // The store under the driver's profile.
  pagesize::PageSizeStoreC Store(const CatalogueTagI& tag) const;
  // The table read again after a change to the store.
  void Reload(const CatalogueTagI& tag);
  // The entry of the current value (compared ignoring case), -1 when none.
  int32_t CurrentIndex(const CatalogueTagI& tag) const;
  // A built-in size's name or its translation, or "Auto-detection" or its translation.
  bool IsReservedName(const CatalogueTagI& tag, const std::string& text) const;
  // The name, a blank and the translated "(Rotated)".
  static std::string MakeRotatedName(const CatalogueTagI& tag, const std::string& name);
  // The current value moved to its twin, or to the first entry of that rotation; false when the
  // current entry already has it or no entry has.
  bool SelectRotation(CatalogueTagI& tag, bool rotated);
  // Deletes a stored size: the selection moves to the entry now at its place (or the last). The
  // registry's error, 0 when done.
  int32_t DeleteEntry(CatalogueTagI& tag, const std::string& name);
  // The whole store gone and written again with the built-in sizes; PageSize back to its default.
  int32_t ResetAll(CatalogueTagI& tag);
  // setscan.ini [<module>] "CustomPageSizeMaxCount", 100 by default; read once per process.
  static int32_t GetMaxCount();
  // The page's extent (rotated: turned by 90 degrees) raises the driver's maximum extents above
  // those saved at the first selection; the maximum inches go back to the saved ones.
  void ApplyPageGeometry(const CatalogueTagI& tag, const SDKRatC& width, const SDKRatC& length, bool rotated);

 private:
  // The device's maxima, saved once before a selection first changes them.
  struct MaximaC {
    bool saved = false;
    SDKAreaLimitC width, length;
  };
  void SaveMaxima(const CatalogueTagI& tag);
  // The selection's geometry: the maxima, TagRotationPage and, with `area`, every window's extent.
  void ApplyGeometry(CatalogueTagI& tag, bool area);
  MaximaC m_Maxima;
  void EnsureTable(const CatalogueTagI& tag) const;
  void SyncBuiltInSizes(const CatalogueTagI& tag) const;
  void LoadTable(const CatalogueTagI& tag) const;

  mutable std::recursive_mutex m_Lock;
  mutable bool m_Built = false;
  mutable std::string m_Path;  // the store the table was read from
  mutable std::shared_ptr<const TableC> m_Table;
  // Tables read before: choice lists handed out earlier still point at their entries.
  mutable std::vector<std::shared_ptr<const TableC>> m_Retired;
};

// The driver's PageSize behaviour, or null.
PageSizeBehaviourC* FindPageSizeBehaviour(const CatalogueTagI& tag, CatalogueTagI** pageSizeTag = nullptr);
PageSizeBehaviourC* FindPageSizeBehaviour(OxaDriverC& driver, CatalogueTagI** pageSizeTag = nullptr);

// DefaultPageSize: not offered while the model fixes it; then it reads the language's default.
class DefaultPageSizeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetAscii | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetAscii(CatalogueTagI& tag, const char* text) override;
  const char* GetDisabledAscii(const CatalogueTagI& tag) const override;

 private:
  SDKChoicePtrC FallbackChoices(const CatalogueTagI& tag) const;
};

class AddPageSizeEnabledBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

class DeletePageSizeEnabledBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

class PageSizeLegalBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

class PageSizeRotatedBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// PageWidthInch / PageLengthInch: the page's extent, the device's while automatic size is on.
class PageExtentInchBehaviourC final : public TagBehaviourC {
 public:
  explicit PageExtentInchBehaviourC(bool length) : m_Length(length) {}
  uint32_t Slots() const override { return kGetRat; }
  SDKRatC GetRat(const CatalogueTagI& tag, int32_t i) const override;

 private:
  bool m_Length;
};

// PageWidth / PageLength: the same in pixels of the resolution.
class PageExtentBehaviourC final : public TagBehaviourC {
 public:
  explicit PageExtentBehaviourC(bool length) : m_Length(length) {}
  uint32_t Slots() const override { return kGetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;

 private:
  bool m_Length;
};

// ImageWidthPlusMargin / ImageLengthPlusMargin: the image with the margin on it, in pixels.
class ImagePlusMarginBehaviourC final : public TagBehaviourC {
 public:
  explicit ImagePlusMarginBehaviourC(bool length) : m_Length(length) {}
  uint32_t Slots() const override { return kGetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;

 private:
  bool m_Length;
};

// CustomPageWidthInch / CustomPageLengthInch: kept within the device's page-size limits; shown
// and typed in the unit of Units (pixels of the resolution for unit 0).
class CustomPageExtentBehaviourC final : public TagBehaviourC {
 public:
  explicit CustomPageExtentBehaviourC(bool length) : m_Length(length) {}
  uint32_t Slots() const override { return kSetRat | kText; }
  void SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;
  void SetTextAt(CatalogueTagI& tag, int32_t i, const char* text, int32_t mask) override;

 private:
  bool m_Length;
  mutable std::string m_Text;
};
