// The catalogue's tags, built in declaration order from the rows.
#include "driver/tags/TagCatalogueC.h"

#include <cctype>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/preferences/UserPreferenceBehaviours.h"
#include "driver/tags/CatalogueTagC.h"

namespace {

// Tag names are ASCII: folded without the locale (the per-character tolower was a visible part of
// every page start).
unsigned char Folded(char c) {
  // The cast comes first because a plain char may be signed; a byte above 127 then passes through
  // unchanged instead of turning negative. 'Q' (81) becomes 81 + 32 = 113, which is 'q'.
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

SDKTagBaseC* MakeValueTag(OxaDriverC* driver, const TagRowC& row) {
  switch (row.kind) {
    case tagrow::Kind::kRational:
      return new CatalogueTagC<SDKTagRatC>(driver, row);
    case tagrow::Kind::kText:
      return new CatalogueTagC<SDKTagAsciiC>(driver, row);
    case tagrow::Kind::kLong:
      break;
  }
  return new CatalogueTagC<SDKTagLongC>(driver, row);
}

}  // namespace

const std::vector<const TagRowC*>& TagCatalogueRows() {
  // Built on the first call and kept. It holds the addresses of rows in the tables, so those
  // tables must stay in place for the life of the process.
  static const std::vector<const TagRowC*> rows = [] {
    std::vector<const TagRowC*> all;
    for (std::span<const TagRowC> table :
         {IdentityTagRows(), WindowAreaTagRows(), ImageFormatTagRows(), PreviewJobTagRows(), FeedingTagRows(),
          SideCounterTagRows(), GammaTagRows(), PageSizeTagRows(), ImageProcessingTagRows(), ColourEffectTagRows(),
          PanelTagRows(), DriverControlTagRows()}) {
      for (const TagRowC& row : table) all.push_back(&row);
    }
    return all;
  }();
  return rows;
}

void TagNoticeSinkC::ClearPreferenceSelection() {
  WriteTraceLog("UserPreference.ClearSelection");
  if (m_Driver) ClearUserPreferenceSelection(*m_Driver);
}

void TagNoticeSinkC::PushPanelSetting(uint16_t number, int32_t reason) {
  WriteTraceLogF("SendSettingsToPanel(%u, %d)", static_cast<unsigned>(number), reason);
  if (m_Driver) m_Driver->SendSettingsToPanel(number, reason);
}

TagCatalogueC::TagCatalogueC(OxaDriverC* driver)
    : m_Driver(driver), m_Notices(std::make_unique<TagNoticeSinkC>(driver)) {
  const std::vector<const TagRowC*>& rows = TagCatalogueRows();
  m_Tags.reserve(rows.size());
  m_Catalogue.reserve(rows.size());
  // A constructor that throws never reaches its own destructor, so the handler empties m_Tags from
  // the back itself to keep the reverse order for the tags built so far.
  try {
    for (const TagRowC* row : rows) {
      std::unique_ptr<SDKTagBaseC> tag(row->kit ? row->kit(driver, *row) : MakeValueTag(driver, *row));
      // Null for a tag that is not a CatalogueTagI, yet still pushed, so that one index means the
      // same tag in m_Catalogue and m_Tags.
      m_Catalogue.push_back(dynamic_cast<CatalogueTagI*>(tag.get()));
      // emplace keeps the first entry, so of two names that differ only in case the earlier row is
      // the one found. The key views the row's own text without copying it.
      m_ByName.emplace(row->name, tag.get());
      m_Tags.push_back(std::move(tag));
    }
  } catch (...) {
    while (!m_Tags.empty()) m_Tags.pop_back();
    throw;
  }
}

TagCatalogueC::~TagCatalogueC() {
  // Reverse declaration order, as members are destroyed.
  while (!m_Tags.empty()) m_Tags.pop_back();
}

size_t TagCatalogueC::NameHash::operator()(std::string_view name) const noexcept {
  size_t hash = 14695981039346656037u;
  // Folds just as NameEqual does. The two must change together, or names that compare equal, such
  // as "Gamma" and "GAMMA", would hash apart and lookups would miss.
  for (char c : name) hash = (hash ^ Folded(c)) * 1099511628211u;
  return hash;
}

bool TagCatalogueC::NameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (Folded(a[k]) != Folded(b[k])) return false;
  }
  return true;
}

SDKTagBaseC* TagCatalogueC::Find(const char* name) const {
  if (!name) return nullptr;
  const auto it = m_ByName.find(std::string_view(name));
  return it == m_ByName.end() ? nullptr : it->second;
}

void TagCatalogueC::SetNotices(std::unique_ptr<TagNoticeSinkC> sink) {
  // m_Notices is never left null, which Notices() relies on when it dereferences it. The previous
  // sink is destroyed here, so a reference taken from Notices() earlier must not be used
  // afterwards.
  m_Notices = sink ? std::move(sink) : std::make_unique<TagNoticeSinkC>(m_Driver);
}
