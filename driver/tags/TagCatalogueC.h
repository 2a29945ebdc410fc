#pragma once
// The driver's 294 tags: built in declaration order from the catalogue's rows (each tag registers
// with the driver as it is built) and destroyed in reverse order. Lookups by name serve the rules
// that name other tags.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/tags/TagNotices.h"

class OxaDriverC;
class SDKTagBaseC;
class CatalogueTagI;
struct TagRowC;
struct ExtendedTagRequest;

// Every row in declaration order (the twelve tables in turn).
const std::vector<const TagRowC*>& TagCatalogueRows();

// The tables, one per file of driver/tags/catalogue/.
std::span<const TagRowC> IdentityTagRows();
std::span<const TagRowC> WindowAreaTagRows();
std::span<const TagRowC> ImageFormatTagRows();
std::span<const TagRowC> PreviewJobTagRows();
std::span<const TagRowC> FeedingTagRows();
std::span<const TagRowC> SideCounterTagRows();
std::span<const TagRowC> GammaTagRows();
std::span<const TagRowC> PageSizeTagRows();
std::span<const TagRowC> ImageProcessingTagRows();
std::span<const TagRowC> ColourEffectTagRows();
std::span<const TagRowC> PanelTagRows();
std::span<const TagRowC> DriverControlTagRows();

class TagCatalogueC {
 public:
  explicit TagCatalogueC(OxaDriverC* driver);
  ~TagCatalogueC();
  TagCatalogueC(const TagCatalogueC&) = delete;
  TagCatalogueC& operator=(const TagCatalogueC&) = delete;

  int32_t Count() const noexcept { return static_cast<int32_t>(m_Tags.size()); }
  SDKTagBaseC* At(int32_t order) const { return m_Tags.at(static_cast<size_t>(order)).get(); }
  CatalogueTagI* CatalogueAt(int32_t order) const { return m_Catalogue.at(static_cast<size_t>(order)); }
  // By name, without regard to case; null when none.
  SDKTagBaseC* Find(const char* name) const;

  TagNoticeSinkC& Notices() const noexcept { return *m_Notices; }
  // Null puts back the default (traced notices, no panel).
  void SetNotices(std::unique_ptr<TagNoticeSinkC> sink);

 private:
  OxaDriverC* m_Driver;
  std::vector<std::unique_ptr<SDKTagBaseC>> m_Tags;
  std::vector<CatalogueTagI*> m_Catalogue;
  // Names compared without regard to case; the keys are the rows' own names.
  struct NameHash {
    size_t operator()(std::string_view name) const noexcept;
  };
  struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  std::unordered_map<std::string_view, SDKTagBaseC*, NameHash, NameEqual> m_ByName;
  std::unique_ptr<TagNoticeSinkC> m_Notices;
};
