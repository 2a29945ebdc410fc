/*
 * Keeps a scanner's page sizes in a per-profile user store and turns the chosen size into page and
 * image extents. PageSizeBehaviourC repairs the built-in entries in the store, then loads the
 * store into a shared table that the choice lists, the dialog's switches and the rotation handling
 * read. Replaced tables are retired rather than freed, because choice lists point into their
 * arrays. Selecting a size stores its name first and applies its geometry second, scaling from
 * device maxima that were saved beforehand. Until the device is open, the choice lists come from
 * the kit or the settings files instead.
 */
#include "driver/pagesize/PageSizeBehaviours.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "driver/core/DecimalPoint.h"
#include "driver/core/DriverMembersC.h"
#include "driver/core/EnhancePanelSwitches.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/pagesize/UserStoreKey.h"
#include "driver/preferences/UserPreferenceBehaviours.h"
#include "driver/tags/CatalogueTagC.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/settings/Setscan.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/values/PackRational16.h"
#include "framework/values/RatText.h"
#include "host/isis/runtime/Dv1.h"

namespace pagesizetags {

constexpr const char* kAutoDetection = "Auto-detection";
// SyncBuiltInSizes compares this text exactly, including case, with the feature list's names to
// find the entry whose size comes from the device limits.
constexpr const char* kScannerMaximum = "Scanner's Maximum";
constexpr const char* kLegal = "Legal - 8.5 x 14 in";
constexpr const char* kLegalRotated = "Legal (Rotated) - 14 x 8.5 in";
// OptionUnit bit 3 turns rotated-page handling on.
constexpr int32_t kOptionRotation = 8;

// Reads window 0 only. A missing tag gives 0, so callers cannot tell it from a tag that holds 0.
SDKRatC RatOf(const CatalogueTagI& tag, const char* name) {
  SDKTagBaseC* other = tag.Find(name);
  return other ? other->GetValidRat(0, false) : SDKRatC(0);
}

// Whole dots per inch, with any fraction cut off: 599/2 gives 299. A denominator that is not
// positive gives 0 instead of a division by zero.
int32_t ResolutionOf(const CatalogueTagI& tag, bool length) {
  const SDKRatC r = RatOf(tag, length ? "YResolution" : "XResolution");
  return r.m_Den > 0 ? r.m_Num / r.m_Den : 0;
}

// Matches either the English text or its translation, ignoring case, so a value stored under one
// interface language is still recognised where the English name was kept.
bool TextIs(OxaDriverC& driver, const std::string& value, const char* english) {
  return strcasecmp(value.c_str(), english) == 0 || strcasecmp(value.c_str(), SDKStdTranslate(&driver, english)) == 0;
}

// Clears the preference list's selection: the page size no longer is the preference's.
void ClearPreference(const CatalogueTagI& tag) { ClearUserPreferenceSelection(tag.Driver()); }

}  // namespace pagesizetags

namespace pst = pagesizetags;

// ---- PageSize ----

PageSizeBehaviourC* FindPageSizeBehaviour(const CatalogueTagI& tag, CatalogueTagI** pageSizeTag) {
  return FindPageSizeBehaviour(tag.Driver(), pageSizeTag);
}

// The out pointer is cleared first and can be set even when the result is null, namely when the
// tag exists but carries another behaviour. Callers therefore test the returned behaviour before
// they dereference the tag.
PageSizeBehaviourC* FindPageSizeBehaviour(OxaDriverC& driver, CatalogueTagI** pageSizeTag) {
  if (pageSizeTag) *pageSizeTag = nullptr;
  // The store belongs to a scanner: without the device there is none to read.
  if (!driver.IsDeviceOpen()) return nullptr;
  auto* catalogue = dynamic_cast<CatalogueTagI*>(driver.FindTagByName("PageSize"));
  if (pageSizeTag) *pageSizeTag = catalogue;
  return catalogue ? dynamic_cast<PageSizeBehaviourC*>(catalogue->Behaviour()) : nullptr;
}

// Built anew on each call from the current profile name, so a change of scanner leads to the other
// store without any reset here.
pagesize::PageSizeStoreC PageSizeBehaviourC::Store(const CatalogueTagI& tag) const {
  return pagesize::PageSizeStoreC(userstore::KeyPath(tag.Driver().GetProfileName(), "PageSize"));
}

// Builds the list of entries the store ought to hold from the model's features, asks the store
// which of them are faulty, and rewrites just those. A failed write is only logged; the caller
// goes on to load whatever the store holds.
void PageSizeBehaviourC::SyncBuiltInSizes(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  pagesize::PageSizeStoreC store = Store(tag);
  const SDKAreaLimitsC& limits = driver.Features().m_AreaLimits;
  // Entries keep each extent as one packed 32-bit rational, the same form as the feature list's
  // two choice values, so the limits are packed before they can stand in for them.
  const uint32_t maxWidth = PackRational16(limits.m_MaxWidth.m_Inches.m_Num, limits.m_MaxWidth.m_Inches.m_Den);
  const uint32_t maxLength = PackRational16(limits.m_MaxLength.m_Inches.m_Num, limits.m_MaxLength.m_Inches.m_Den);
  std::vector<pagesize::EntryC> wanted;
  wanted.reserve(driver.Features().m_PageSizes.size());
  for (const SDKAsciiChoiceItemC& size : driver.Features().m_PageSizes) {
    pagesize::EntryC& e = wanted.emplace_back();
    e.name = size.m_Text.Get();
    const bool maximum = e.name == pst::kScannerMaximum;
    e.width = maximum ? maxWidth : static_cast<uint32_t>(size.m_Value1);
    e.length = maximum ? maxLength : static_cast<uint32_t>(size.m_Value2);
    e.record.units = pagesize::BuiltInUnits(e.name);
    // A size wider than the device's maximum width counts as rotated: with a maximum of 17/2
    // inches, a 14 inch wide page gets 1 and an 8.5 inch one gets 0. LoadTable then leaves the
    // marked entries out of the list.
    e.record.rotation = limits.m_MaxWidth.m_Inches < UnpackRational16(e.width) ? 1 : 0;
    e.index = static_cast<int32_t>(wanted.size() - 1);
  }
  // An entry that lost a value or holds another is written again, as a missing one is: a built-in
  // size left damaged would vanish from the list for good. The model has no twins: a "VsPageSize"
  // stored stays. All of them in one rewrite of the user's store.
  const std::vector<std::string> faults = store.Faults(wanted);
  // The faults run parallel to the wanted entries, and an empty string means the stored entry is
  // intact.
  std::vector<pagesize::EntryC> repairs;
  size_t missing = 0;
  for (size_t k = 0; k < wanted.size(); ++k) {
    if (faults[k].empty()) continue;
    if (faults[k] == "missing") ++missing;
    repairs.push_back(wanted[k]);
  }
  if (repairs.empty()) return;
  // Must be worked out before WriteEntries, which changes the count. With every size missing and
  // nothing stored, one summary line is logged instead of one line for each size.
  const bool firstUse = missing == wanted.size() && store.Count() == 0;
  const platform::LONG error = store.WriteEntries(repairs);
  const std::string failed = error == platform::ERROR_SUCCESS ? "" : ": error " + std::to_string(error);
  if (firstUse) {
    WriteTraceLogF("SyncBuiltInSizes: the %zu built-in page sizes %s%s", wanted.size(),
                   failed.empty() ? "are written" : "cannot be written", failed.c_str());
    return;
  }
  for (size_t k = 0; k < wanted.size(); ++k) {
    if (faults[k].empty()) continue;
    WriteTraceLogF("SyncBuiltInSizes: built-in page size \"%s\" %s (%s)%s", wanted[k].name.c_str(),
                   failed.empty() ? "restored" : "cannot be restored", faults[k].c_str(), failed.c_str());
  }
}

// Builds the whole table before it takes the lock for the swap, so readers get either the old
// table or the new one, not a half-filled one.
void PageSizeBehaviourC::LoadTable(const CatalogueTagI& tag) const {
  const pagesize::PageSizeStoreC store = Store(tag);
  auto table = std::make_shared<TableC>();
  table->entries = store.Read();
  // Rotated sizes are not shown by this model: their entries stay in the store unlisted.
  std::erase_if(table->entries, [](const pagesize::EntryC& e) { return e.record.rotation != 0; });
  // Items and entries share their order, so one index serves both. This array must be built after
  // the rotated entries are erased, or the positions would differ.
  table->items = std::make_unique<SDKAsciiChoiceItemC[]>(table->entries.size());
  for (size_t k = 0; k < table->entries.size(); ++k) {
    const pagesize::EntryC& e = table->entries[k];
    table->items[k] = SDKAsciiChoiceItemC(e.name.c_str(), static_cast<int32_t>(e.width), static_cast<int32_t>(e.length));
  }
  std::lock_guard lock(m_Lock);
  // Choice lists handed out earlier still point into the old table's items. Keeping the old table
  // here stops those pointers from dangling after a reload.
  if (m_Table) m_Retired.push_back(std::move(m_Table));
  m_Table = std::move(table);
  // EnsureTable compares this path with the current profile's to notice that the table belongs to
  // another scanner.
  m_Path = store.Path();
  m_Built = true;
  tag.Driver().NoteValueChange();
}

// LoadTable takes m_Lock again while it is held here, so the lock has to be a recursive one.
// Holding it throughout also keeps two threads from repairing and loading the same store at once.
void PageSizeBehaviourC::EnsureTable(const CatalogueTagI& tag) const {
  std::lock_guard lock(m_Lock);
  // The profile names the scanner: another scanner has a store of its own.
  if (m_Built && m_Path == Store(tag).Path()) return;
  SyncBuiltInSizes(tag);
  LoadTable(tag);
}

// The result is not null: without a table the caller gets an empty one, and callers take empty
// entries as the sign to use the kit's choices. The shared pointer keeps the entries alive for the
// caller even if a reload swaps the table meanwhile.
std::shared_ptr<const PageSizeBehaviourC::TableC> PageSizeBehaviourC::SharedTable(const CatalogueTagI& tag) const {
  EnsureTable(tag);
  std::lock_guard lock(m_Lock);
  return m_Table ? m_Table : std::make_shared<const TableC>();
}

// Reads the store again even when the path is unchanged, as is needed after an entry was deleted.
// The built-in sizes are repaired only if no table has been built yet.
void PageSizeBehaviourC::Reload(const CatalogueTagI& tag) {
  std::lock_guard lock(m_Lock);
  if (!m_Built) SyncBuiltInSizes(tag);
  LoadTable(tag);
}

namespace {

// The kit's list with the wanted size as its default where the list has it.
SDKChoicePtrC KitChoices(const CatalogueTagI& tag, const std::string& wanted) {
  const SDKChoicePtrC kit = tag.BaseChoices();
  const auto* list = dynamic_cast<const SDKChoiceListAsciiC*>(kit.Get());
  const int32_t n = list ? list->GetCount() : 0;
  for (int32_t k = 0; k < n; ++k) {
    // The match is exact, including case. When no entry matches, the loop ends and the kit's own
    // list is returned with its own default.
    if (wanted != list->GetAscii(k)) continue;
    auto entries = std::make_unique<SDKAsciiChoiceItemC[]>(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) entries[static_cast<size_t>(i)] = list->GetItem(i);
    auto set = std::make_unique<SDKChoiceListAsciiC>(n, entries.get(), entries[static_cast<size_t>(k)], nullptr);
    // From here the list frees the array, so the unique_ptr has to let go of it below; otherwise
    // it would be freed twice.
    set->SetOwnsArray(true);
    entries.release();
    return SDKChoicePtrC(set.release());
  }
  return tag.BaseChoices();
}

}  // namespace

// Lists the table's sizes and picks the default by name. In TWAIN mode the default follows the
// language, otherwise the DefaultPageSize tag; without that tag the wanted name stays empty.
SDKChoicePtrC PageSizeBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  std::string wanted;
  if (driver.IsTwainMode()) {
    wanted = pagesize::LanguageDefaultPageSize(Dv1GetLanguage());
  } else if (SDKTagBaseC* def = tag.Find("DefaultPageSize")) {
    wanted = def->GetAscii();
  }
  // The store belongs to a scanner: until the device is open the kit's list stands, with the
  // same default.
  if (!driver.IsDeviceOpen()) return KitChoices(tag, wanted);
  const std::shared_ptr<const TableC> table = SharedTable(tag);
  if (table->entries.empty()) return KitChoices(tag, wanted);
  const size_t n = table->entries.size();
  // The default size, else the model's, else the first.
  const std::string model = driver.Features().m_DefaultPageSize.m_Text.Get();
  // The value n means not found yet. With three entries, the wanted name absent and the model's
  // default at position 1, chosen stays 3 through the loop and then becomes 1; with neither name
  // present it becomes 0.
  size_t chosen = n;
  size_t modelIndex = 0;
  for (size_t k = 0; k < n; ++k) {
    if (chosen == n && table->entries[k].name == wanted) chosen = k;
    if (table->entries[k].name == model) modelIndex = k;
  }
  if (chosen == n) chosen = modelIndex;
  // The list reads the table's own entries: the table outlives it.
  auto set = std::make_unique<SDKChoiceListAsciiC>(static_cast<int32_t>(n), table->items.get(), table->items[chosen],
                                                   nullptr);
  set->ApplyModifications(tag.ChoiceManager());
  return SDKChoicePtrC(set.release());
}

// Compares the stored text with the listed names, ignoring case, and gives the first match. The
// result is -1 when the text names no listed entry, so callers check for a negative index before
// they use it.
int32_t PageSizeBehaviourC::CurrentIndex(const CatalogueTagI& tag) const {
  const std::vector<pagesize::EntryC> table = Table(tag);
  const std::string current = const_cast<CatalogueTagI&>(tag).Tag().GetAsciiRaw();
  for (size_t k = 0; k < table.size(); ++k) {
    if (strcasecmp(table[k].name.c_str(), current.c_str()) == 0) return static_cast<int32_t>(k);
  }
  return -1;
}

// Only the first call stores anything. ApplyPageGeometry overwrites the limits in the features, so
// a later copy would take already altered values for the device's own.
void PageSizeBehaviourC::SaveMaxima(const CatalogueTagI& tag) {
  std::lock_guard lock(m_Lock);
  if (m_Maxima.saved) return;
  const SDKAreaLimitsC& limits = tag.Driver().Features().m_AreaLimits;
  m_Maxima = {.saved = true, .width = limits.m_MaxWidth, .length = limits.m_MaxLength};
}

// Works from the saved maxima and not from the current limits, so repeated selections do not build
// on each other. Does nothing until SaveMaxima has run.
void PageSizeBehaviourC::ApplyPageGeometry(const CatalogueTagI& tag, const SDKRatC& width, const SDKRatC& length,
                                           bool rotated) {
  MaximaC saved;
  {
    std::lock_guard lock(m_Lock);
    saved = m_Maxima;
  }
  if (!saved.saved) return;
  // Turned pages are fed along the other side.
  const SDKAreaLimitC& acrossLimit = rotated ? saved.length : saved.width;
  const SDKAreaLimitC& alongLimit = rotated ? saved.width : saved.length;
  // The page in the maximum's own pixels: the maximum counts pixels of the device, not of the
  // resolution the application chose.
  auto pixels = [](const SDKRatC& inches, const SDKAreaLimitC& limit) -> int32_t {
    // An unknown maximum of 0 inches would divide by zero; the page then counts 0 pixels and the
    // saved pixel count wins below.
    if (limit.m_Inches <= SDKRatC(0)) return 0;
    const SDKRatC scaled = inches * SDKRatC(limit.m_Pixels) / limit.m_Inches;
    return scaled.m_Den > 0 ? static_cast<int32_t>(scaled.m_Num / scaled.m_Den) : 0;
  };
  SDKAreaLimitsC& limits = tag.Driver().MutableFeatures().m_AreaLimits;
  // The pixel limit can grow but not fall below the saved one. If 12 inches are 7200 pixels, an
  // 8.5 inch page gives 5100 and the limit stays 7200, while a 14 inch page gives 8400 and raises
  // it.
  limits.m_MaxWidth.m_Pixels = std::max(pixels(width, acrossLimit), acrossLimit.m_Pixels);
  limits.m_MaxLength.m_Pixels = std::max(pixels(length, alongLimit), alongLimit.m_Pixels);
  limits.m_MaxWidth.m_Inches = saved.width.m_Inches;
  limits.m_MaxLength.m_Inches = saved.length.m_Inches;
}

// With area set, the image extents are written to the page's size as well; a restore passes false
// so that the restored extents are not overwritten.
void PageSizeBehaviourC::ApplyGeometry(CatalogueTagI& tag, bool area) {
  OxaDriverC& driver = tag.Driver();
  if (!driver.IsDeviceOpen()) return;
  try {
    const bool turning = (tag.LongOf("OptionUnit") & pst::kOptionRotation) != 0;
    const int32_t orientation = tag.LongOf("DataOrientation");
    const bool across = orientation == 2 || orientation == 4;
    SDKRatC width, length;
    if (!driver.GetPageDimensions(&width, &length)) return;
    ApplyPageGeometry(tag, width, length, (tag.LongOf("TagRotationPage") != 0) != (turning && across));
    driver.Members()->m_EnhancePanel.m_RotationRestored.store(false);
    SDKTagBaseC* rotation = tag.Find("TagRotationPage");
    int32_t rotated = 0;
    if (turning) {
      const int32_t k = CurrentIndex(tag);
      const std::vector<pagesize::EntryC> table = Table(tag);
      rotated = k >= 0 ? table[size_t(k)].record.rotation : 0;
    }
    // Stored as it is: TagRotationPage's own setter would select the page size again.
    if (rotation) rotation->SetLongRaw(0, rotated);
    if (turning) ApplyPageGeometry(tag, width, length, rotated != 0);
    if (!area) return;
    // Orientations 2 and 4 exchange the sides: an 8.5 x 14 page then sets ImageWidthInch to 14 and
    // ImageLengthInch to 8.5.
    if (across) std::swap(width, length);
    if (SDKTagBaseC* t = tag.Find("ImageWidthInch")) t->SetAllRat(width);
    if (SDKTagBaseC* t = tag.Find("ImageLengthInch")) t->SetAllRat(length);
  } catch (int) {
    // The selection stands; its geometry follows the next one.
  }
}

// The maxima are saved before ApplyGeometry can change them. The previous text is copied, because
// the comparison must be with what the tag really stored, which need not be the text passed in.
void PageSizeBehaviourC::SetAscii(CatalogueTagI& tag, const char* text) {
  SaveMaxima(tag);
  const std::string before = tag.Tag().GetAsciiRaw();
  tag.BaseSetAscii(text ? text : "");
  if (before != tag.Tag().GetAsciiRaw()) {
    for (const char* name : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"}) {
      // Spreads window 0's value over all windows, so that windows set differently under the old
      // size do not keep their own areas.
      if (SDKTagBaseC* t = tag.Find(name)) t->SetAllRat(t->GetRat(0));
    }
    pst::ClearPreference(tag);
  }
  ApplyGeometry(tag, true);
}

void PageSizeBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const std::string before = tag.Tag().GetAsciiRaw();
  tag.RuleRestore();
  if (before != tag.Tag().GetAsciiRaw()) pst::ClearPreference(tag);
  // The windows' extents come back with their own saved values.
  ApplyGeometry(tag, false);
}

// Custom entries do not reserve their names here. The model's feature list is searched as well as
// the table, because the table lacks the rotated sizes and their names would otherwise count as
// free.
bool PageSizeBehaviourC::IsReservedName(const CatalogueTagI& tag, const std::string& text) const {
  OxaDriverC& driver = tag.Driver();
  if (pst::TextIs(driver, text, pst::kAutoDetection)) return true;
  for (const pagesize::EntryC& e : Table(tag)) {
    if (e.record.custom == 0 && pst::TextIs(driver, text, e.name.c_str())) return true;
  }
  for (const SDKAsciiChoiceItemC& size : driver.Features().m_PageSizes) {
    if (pst::TextIs(driver, text, size.m_Text.Get())) return true;
  }
  return false;
}

std::string PageSizeBehaviourC::MakeRotatedName(const CatalogueTagI& tag, const std::string& name) {
  return name + " " + SDKStdTranslate(&tag.Driver(), "(Rotated)");
}

// Prefers the current entry's twin, else the first listed entry with the wanted rotation. False
// means that the selection was left alone, either because it already fits or because no candidate
// exists.
bool PageSizeBehaviourC::SelectRotation(CatalogueTagI& tag, bool rotated) {
  const std::vector<pagesize::EntryC> table = Table(tag);
  const int32_t k = CurrentIndex(tag);
  if (k >= 0 && (table[size_t(k)].record.rotation != 0) == rotated) return false;
  std::string target = k >= 0 ? table[size_t(k)].twin : std::string();
  if (target.empty()) {
    for (const pagesize::EntryC& e : table) {
      if ((e.record.rotation != 0) == rotated) {
        target = e.name;
        break;
      }
    }
  }
  if (target.empty()) return false;
  tag.Tag().SetAscii(target.c_str());
  return true;
}

// The current text is copied before the reload, and the table is reloaded before a new size is
// chosen, so the deleted name is no longer on offer. Deleting an entry that is not selected leaves
// the selection as it is.
int32_t PageSizeBehaviourC::DeleteEntry(CatalogueTagI& tag, const std::string& name) {
  pagesize::PageSizeStoreC store = Store(tag);
  int32_t index = 0;
  const int32_t error = store.Delete(name, &index);
  if (error != 0) return error;
  const std::string current = tag.Tag().GetAsciiRaw();
  Reload(tag);
  if (strcasecmp(current.c_str(), name.c_str()) == 0) {
    const std::vector<pagesize::EntryC> table = Table(tag);
    if (!table.empty()) {
      // Keeps the index inside the shortened table: with four entries left, an index of 4 selects
      // entry 3, and a negative one selects entry 0.
      const size_t k = std::min(static_cast<size_t>(std::max(index, 0)), table.size() - 1);
      tag.Tag().SetAscii(table[k].name.c_str());
    }
  }
  return 0;
}

int32_t PageSizeBehaviourC::ResetAll(CatalogueTagI& tag) {
  const int32_t error = Store(tag).Reset();
  if (error != 0) return error;
  {
    std::lock_guard lock(m_Lock);
    // Clearing the flag makes EnsureTable write the built-in sizes into the emptied store and load
    // them again. That has to happen before the tag is reset, so that its default is taken from
    // the new list.
    m_Built = false;
    if (m_Table) m_Retired.push_back(std::move(m_Table));
  }
  EnsureTable(tag);
  tag.Tag().ResetAllToDefault();
  return 0;
}

int32_t PageSizeBehaviourC::GetMaxCount() {
  // Read once and kept for the life of the process, so a changed setting takes effect at the next
  // start.
  static const int32_t count = GetSetscanInt(SDKGetModuleName().c_str(), "CustomPageSizeMaxCount", 100);
  return count;
}

// ---- DefaultPageSize ----

// Before the device is open: the one size the settings files name, else the language's.
SDKChoicePtrC DefaultPageSizeBehaviourC::FallbackChoices(const CatalogueTagI& tag) const {
  const std::string name = GetSetscanString(SDKGetModuleName().c_str(), "DefaultPageSize",
                                            pagesize::LanguageDefaultPageSize(Dv1GetLanguage()));
  auto entries = std::make_unique<SDKAsciiChoiceItemC[]>(1);
  // The size stays 0 x 0 unless the model's feature list knows the name, in which case the loop
  // below fills in the packed extents.
  entries[0] = SDKAsciiChoiceItemC(name.c_str(), 0, 0);
  for (const SDKAsciiChoiceItemC& size : tag.Driver().Features().m_PageSizes) {
    if (name == size.m_Text.Get()) entries[0] = SDKAsciiChoiceItemC(name.c_str(), size.m_Value1, size.m_Value2);
  }
  auto set = std::make_unique<SDKChoiceListAsciiC>(1, entries.get(), entries[0], nullptr);
  set->SetOwnsArray(true);
  entries.release();
  set->ApplyModifications(tag.ChoiceManager());
  return SDKChoicePtrC(set.release());
}

SDKChoicePtrC DefaultPageSizeBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  if (!driver.IsDeviceOpen()) return FallbackChoices(tag);
  CatalogueTagI* pageSize = nullptr;
  PageSizeBehaviourC* sizes = FindPageSizeBehaviour(tag, &pageSize);
  // Uses the PageSize tag's table, so both lists offer the same sizes and a reload reaches both.
  const std::shared_ptr<const PageSizeBehaviourC::TableC> table = sizes ? sizes->SharedTable(*pageSize) : nullptr;
  if (!table || table->entries.empty()) return tag.BaseChoices();
  const std::string current = const_cast<CatalogueTagI&>(tag).Tag().GetAsciiRaw();
  const std::string model = driver.Features().m_DefaultPageSize.m_Text.Get();
  const size_t n = table->entries.size();
  // The current value, else the model's default, else the first.
  size_t chosen = n;
  size_t modelIndex = 0;
  for (size_t k = 0; k < n; ++k) {
    if (table->entries[k].name == current) chosen = k;
    if (table->entries[k].name == model) modelIndex = k;
  }
  if (chosen == n) chosen = modelIndex;
  // The list reads the table's own entries: the table outlives it.
  auto set = std::make_unique<SDKChoiceListAsciiC>(static_cast<int32_t>(n), table->items.get(), table->items[chosen],
                                                   nullptr);
  set->ApplyModifications(tag.ChoiceManager());
  return SDKChoicePtrC(set.release());
}

bool DefaultPageSizeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.Members().m_PageSizeLock == 0;
}

const char* DefaultPageSizeBehaviourC::GetDisabledAscii(const CatalogueTagI&) const {
  return pagesize::LanguageDefaultPageSize(Dv1GetLanguage());
}

void DefaultPageSizeBehaviourC::SetAscii(CatalogueTagI& tag, const char* text) {
  // Null and empty text both become the Letter size, so an empty name is not passed on to the base
  // setter.
  tag.BaseSetAscii(text && *text ? text : "Letter - 8.5 x 11 in");
}

// ---- The dialog's switches ----

bool AddPageSizeEnabledBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  SDKTagBaseC* pageSize = tag.Find("PageSize");
  const SDKChoicePtrC choices = pageSize ? pageSize->GetChoices() : SDKChoicePtrC();
  // Counts the whole PageSize list, built-in sizes included, not only the custom ones. With a
  // maximum of 100, a list of 99 still allows an addition and a list of 100 does not.
  return (choices ? choices->GetCount() : 0) < PageSizeBehaviourC::GetMaxCount();
}

bool DeletePageSizeEnabledBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (tag.LongOf("TagAutoSize") == 1) return false;
  CatalogueTagI* pageSize = nullptr;
  PageSizeBehaviourC* sizes = FindPageSizeBehaviour(tag, &pageSize);
  if (!sizes) return false;
  if (strcasecmp(pageSize->Tag().GetAsciiRaw(), pst::kScannerMaximum) == 0) return false;
  const int32_t k = sizes->CurrentIndex(*pageSize);
  const std::vector<pagesize::EntryC> table = sizes->Table(*pageSize);
  // Built-in entries have custom 0 and cannot be deleted; neither can a current text that matches
  // no entry.
  return k >= 0 && table[size_t(k)].record.custom != 0;
}

int32_t PageSizeLegalBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  SDKTagBaseC* pageSize = tag.Find("PageSize");
  // Without the device there is no page-size list to read the switch from.
  if (!pageSize || !tag.Driver().IsDeviceOpen()) return tag.BaseGetLong(i);
  const std::string value = pageSize->GetAscii();
  return pst::TextIs(tag.Driver(), value, pst::kLegal) || pst::TextIs(tag.Driver(), value, pst::kLegalRotated) ? 1 : 0;
}

void PageSizeLegalBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  tag.BaseSetLong(i, value);
  SDKTagBaseC* pageSize = tag.Find("PageSize");
  if (!pageSize || !tag.Driver().IsDeviceOpen()) return;
  if (value != 0) {
    pageSize->SetValidAscii(pst::kLegal);
  } else {
    // Switching off does not bring back the size chosen before Legal; it resets PageSize to its
    // default.
    pageSize->ResetAllToDefault();
  }
}

int32_t PageSizeRotatedBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  if ((tag.LongOf("OptionUnit") & pst::kOptionRotation) == 0) return 0;
  CatalogueTagI* pageSize = nullptr;
  PageSizeBehaviourC* sizes = FindPageSizeBehaviour(tag, &pageSize);
  if (!sizes) return 0;
  const int32_t k = sizes->CurrentIndex(*pageSize);
  const std::vector<pagesize::EntryC> table = sizes->Table(*pageSize);
  return k >= 0 ? table[size_t(k)].record.rotation : 0;
}

void PageSizeRotatedBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  CatalogueTagI* pageSize = nullptr;
  if (PageSizeBehaviourC* sizes = FindPageSizeBehaviour(tag, &pageSize)) sizes->SelectRotation(*pageSize, value != 0);
}

// ---- Extents ----

SDKRatC PageExtentInchBehaviourC::GetRat(const CatalogueTagI& tag, int32_t) const {
  OxaDriverC& driver = tag.Driver();
  const SDKAreaLimitsC& limits = driver.Features().m_AreaLimits;
  // With automatic size on, no fixed page applies, so the device's maximum is reported.
  if (tag.LongOf("TagAutoSize") != 0) return m_Length ? limits.m_MaxLength.m_Inches : limits.m_MaxWidth.m_Inches;
  SDKRatC width, length;
  if (!driver.GetPageDimensions(&width, &length)) return SDKRatC(0);
  SDKRatC extent = m_Length ? length : width;
  const SDKRatC maximum = m_Length ? limits.m_MaxLength.m_Inches : limits.m_MaxWidth.m_Inches;
  // The cap applies only when a maximum is known; a limit of 0 leaves the extent as it is.
  if (maximum > SDKRatC(0) && extent > maximum) extent = maximum;
  return extent;
}

int32_t PageExtentBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  const SDKRatC inches = pst::RatOf(tag, m_Length ? "PageLengthInch" : "PageWidthInch");
  const SDKRatC resolution = pst::RatOf(tag, m_Length ? "YResolution" : "XResolution");
  // Multiplies in 64 bits so that large numerators do not overflow, and reads a zero denominator
  // as 1. For 17/2 inches at 300/1 this is 5100 / 2 = 2550 pixels, with any remainder cut off.
  const int64_t den = int64_t(inches.m_Den ? inches.m_Den : 1) * (resolution.m_Den ? resolution.m_Den : 1);
  return static_cast<int32_t>(int64_t(inches.m_Num) * resolution.m_Num / den);
}

int32_t ImagePlusMarginBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  SDKTagBaseC* image = tag.Find(m_Length ? "ImageLength" : "ImageWidth");
  const int64_t pixels = image ? image->GetValidLong(0, false) : 0;
  const int64_t margin = tag.LongOf("Marginmm");
  // Dividing by 254 after multiplying by 10 converts millimetres at 25.4 to the inch without
  // floating point. A margin of 5 at 300 dpi gives 15000 / 254 = 59 extra pixels.
  return static_cast<int32_t>(pixels + margin * pst::ResolutionOf(tag, m_Length) * 10 / 254);
}

void CustomPageExtentBehaviourC::SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) {
  const SDKAreaLimitsC& limits = tag.Driver().Features().m_AreaLimits;
  const SDKRatC low = m_Length ? limits.m_MinLength.m_Inches : limits.m_MinWidth.m_Inches;
  const SDKRatC high = m_Length ? limits.m_MaxLength.m_Inches : limits.m_MaxWidth.m_Inches;
  SDKRatC v = value;
  if (high > SDKRatC(0) && v > high) v = high;
  // The lower limit is applied last, so it wins if the two limits ever conflict.
  if (v < low) v = low;
  tag.BaseSetRat(i, v);
}

const char* CustomPageExtentBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t) const {
  const SDKRatC value = const_cast<CatalogueTagI&>(tag).Tag().GetRat(i);
  const int32_t units = tag.LongOf("Units");
  char text[256];
  // Units of 0 mean pixels: 17/2 inches at 200 dpi is shown as 1700. Other units go through the
  // kit's rational formatter.
  if (units != 0) {
    std::snprintf(text, sizeof text, "%s", SDKRatToText(value, units));
  } else {
    const SDKRatC r = pst::RatOf(tag, m_Length ? "YResolution" : "XResolution");
    const int64_t den = int64_t(value.m_Den ? value.m_Den : 1) * (r.m_Den ? r.m_Den : 1);
    std::snprintf(text, sizeof text, "%d", static_cast<int>(int64_t(value.m_Num) * r.m_Num / den));
  }
  DecimalPointToLocale(text, sizeof text, static_cast<uint16_t>(Dv1GetLanguage()));
  // The text is kept in the member because the local buffer ends with the call. The returned
  // pointer holds only until the next GetText on this behaviour.
  m_Text = text;
  return m_Text.c_str();
}

void CustomPageExtentBehaviourC::SetTextAt(CatalogueTagI& tag, int32_t, const char* text, int32_t) {
  char copy[256] = {};
  std::snprintf(copy, sizeof copy, "%s", text ? text : "");
  // The conversion rewrites the text in place, hence the private copy. It must come before
  // parsing, which is given the text with a decimal point.
  LocaleToDecimalPoint(copy, sizeof copy, static_cast<uint16_t>(Dv1GetLanguage()));
  const SDKRatC resolution = pst::RatOf(tag, m_Length ? "YResolution" : "XResolution");
  // The resolution goes along because text in pixels cannot be turned into inches without it. The
  // result is set for all windows, whatever index was passed.
  tag.Tag().SetAllRat(SDKTextToRat(copy, tag.LongOf("Units"), resolution));
}
