// The driver's settings on the scan panel: the items pushed to the panel and the panel's changes
// applied to the tags.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/panel/PanelLabels.h"
#include "driver/panel/VedAvaviC.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/values/SDKRatC.h"

namespace {

constexpr int32_t kNotifySendItem = 6;
constexpr uint32_t kItemValue = 0x1;
constexpr uint32_t kItemRange = 0x10;
// A panel that was made to keep its own settings takes none from the driver.
constexpr uint32_t kOptionsOwnSettings = 0x2 | 0x8;
constexpr int32_t kTagTypeText = 2;
constexpr int32_t kTagTypeRational = 5;
constexpr size_t kChoiceTextChars = 64;

// How an item shows its tag: a value with its range, one of a radio pair, or a list of choices.
enum class ItemKind { Value, Radio, Choices };

// Which member-block flag lets a row stand for another tag.
enum class ItemProxy { None, Brightness, Contrast };

struct PanelItemRow {
  int32_t ItemId;
  const char* Tag;
  uint32_t Group;  // the tag number a push of one tag sends this item for
  const char* Label;
  ItemKind Kind;
  int32_t ChoiceValue;  // Radio: the value the item stands for
  ItemProxy Proxy = ItemProxy::None;
  const char* ProxyTag = nullptr;  // with the row's proxy flag on
  const char* FrontTag = nullptr;  // with the front/back brightness flag on
};

constexpr PanelItemRow kPanelItems[] = {
    {.ItemId = 1004, .Tag = "BrightnessManual", .Group = 1282, .Label = "Brightness", .Kind = ItemKind::Value,
     .ChoiceValue = 0, .Proxy = ItemProxy::Brightness, .ProxyTag = "BrightnessEx", .FrontTag = "BrightnessManualFront"},
    {.ItemId = 1005, .Tag = "Brightness", .Group = 1282, .Label = "Brightness", .Kind = ItemKind::Value,
     .ChoiceValue = 0, .Proxy = ItemProxy::Brightness, .ProxyTag = "BrightnessEx", .FrontTag = "BrightnessFront"},
    {.ItemId = 1009, .Tag = "BrightnessAuto", .Group = 1282, .Label = "Manual", .Kind = ItemKind::Radio,
     .ChoiceValue = 0, .FrontTag = "BrightnessAutoFront"},
    {.ItemId = 1010, .Tag = "BrightnessAuto", .Group = 1282, .Label = "Automatic", .Kind = ItemKind::Radio,
     .ChoiceValue = 1, .FrontTag = "BrightnessAutoFront"},
    {.ItemId = 1011, .Tag = "ContrastManual", .Group = 1281, .Label = "Contrast", .Kind = ItemKind::Value,
     .ChoiceValue = 0, .Proxy = ItemProxy::Contrast, .ProxyTag = "ContrastEx"},
    {.ItemId = 1012, .Tag = "Contrast", .Group = 1281, .Label = "Contrast", .Kind = ItemKind::Value,
     .ChoiceValue = 0, .Proxy = ItemProxy::Contrast, .ProxyTag = "ContrastEx"},
    {.ItemId = 1013, .Tag = "ContrastAuto", .Group = 1281, .Label = "Manual", .Kind = ItemKind::Radio,
     .ChoiceValue = 0},
    {.ItemId = 1014, .Tag = "ContrastAuto", .Group = 1281, .Label = "Automatic", .Kind = ItemKind::Radio,
     .ChoiceValue = 1},
    {.ItemId = 1006, .Tag = "ScanSide", .Group = 2122, .Label = "Paper source", .Kind = ItemKind::Choices,
     .ChoiceValue = 0},
    {.ItemId = 1007, .Tag = "PageSizeEx", .Group = 1294, .Label = "Page Size", .Kind = ItemKind::Choices,
     .ChoiceValue = 0},
    {.ItemId = 1008, .Tag = "XResolution", .Group = 282, .Label = "Dots per inch", .Kind = ItemKind::Value,
     .ChoiceValue = 0},
    {.ItemId = 1015, .Tag = "TagPreScan", .Group = 1807, .Label = "Prescan", .Kind = ItemKind::Radio,
     .ChoiceValue = 1},
};

bool ProxyOn(const PanelStateC& p, ItemProxy proxy) {
  switch (proxy) {
    case ItemProxy::Brightness: return p.m_BrightnessProxy.load();
    case ItemProxy::Contrast: return p.m_ContrastProxy.load();
    case ItemProxy::None: return false;
  }
  return false;
}

// The tag a row shows now.
const char* RowTag(const PanelItemRow& row, const PanelStateC& p) {
  if (row.ProxyTag && ProxyOn(p, row.Proxy)) return row.ProxyTag;
  if (row.FrontTag && p.m_FrontBackBrightness.load()) return row.FrontTag;
  return row.Tag;
}

// A tag's value as the panel shows numbers: rationals by their integer quotient.
int32_t NumberOf(const SDKTagBaseC& tag) {
  if (tag.GetType() == kTagTypeRational) return static_cast<int32_t>(static_cast<long>(tag.GetRat(0)));
  return tag.GetLong(0);
}

int32_t ChoiceNumber(const SDKChoiceBaseC& choices, int32_t k, int32_t type) {
  if (type == kTagTypeText) return k;
  if (type == kTagTypeRational) return static_cast<int32_t>(static_cast<long>(choices.GetRat(k)));
  return choices.GetLong(k);
}

// The choice list the panel gets: a header and its entries, in one block.
std::vector<uint8_t> ChoiceList(const SDKTagBaseC& tag, int32_t* selected) {
  const SDKChoicePtrC choices = tag.GetChoices();
  const int32_t type = tag.GetType();
  const int32_t count = choices ? std::max(0, choices->GetCount()) : 0;
  std::vector<uint8_t> block(sizeof(PanelChoiceHeader) +
                             static_cast<size_t>(count) * sizeof(PanelChoiceEntry));
  PanelChoiceHeader header;
  header.Count = count;
  std::memcpy(block.data(), &header, sizeof header);
  const std::string current = type == kTagTypeText ? std::string(tag.GetAscii()) : std::string();
  for (int32_t k = 0; k < count; ++k) {
    PanelChoiceEntry entry;
    // A number's entry shows the number's label.
    const char* text = type == kTagTypeText ? choices->GetAscii(k) : tag.GetChoiceText(k, 0);
    std::strncpy(entry.Text, text ? text : "", kChoiceTextChars - 1);
    entry.Value = ChoiceNumber(*choices, k, type);
    if (type == kTagTypeText ? current == entry.Text : entry.Value == NumberOf(tag)) *selected = entry.Value;
    std::memcpy(block.data() + sizeof header + static_cast<size_t>(k) * sizeof entry, &entry, sizeof entry);
  }
  return block;
}

}  // namespace

int32_t VedAvaviC::SendItem(PanelItemRecord* record) {
  return NotifyPanel(0, kNotifySendItem, 0, reinterpret_cast<intptr_t>(record));
}

int32_t VedAvaviC::SendSettings(int32_t tagNumber, int32_t reason) {
  std::unique_lock lock(m_SettingsLock, std::try_to_lock);
  if (m_Collecting || !lock.owns_lock()) return kPanelErrCollecting;
  if (!m_Driver || !m_Driver->IsDriverStarted()) return kPanelErrNotStarted;
  (void)reason;
  for (const PanelItemRow& row : kPanelItems) {
    if (tagNumber != 0 && static_cast<uint32_t>(tagNumber) != row.Group) continue;
    SDKTagBaseC* const tag = m_Driver->FindTagByName(RowTag(row, m_Driver->Members()->m_Panel));
    if (!tag) continue;
    const std::string label = TranslatePanelText(row.Label);
    PanelItemRecord record;
    record.ItemId = row.ItemId;
    record.Data = const_cast<char*>(label.c_str());
    PanelRangeBlock range;
    std::vector<uint8_t> choices;
    try {
      record.Enabled = tag->IsAvailable() ? 1 : 0;
      switch (row.Kind) {
        case ItemKind::Radio:
          record.Flags = kItemValue;
          record.Value = tag->GetLong(0) == row.ChoiceValue ? 1 : 0;
          break;
        case ItemKind::Value: {
          record.Flags = kItemRange | kItemValue;
          record.Value = NumberOf(*tag);
          if (const SDKChoicePtrC set = tag->GetChoices(); set && set->GetCount() > 0) {
            const int32_t type = tag->GetType();
            const int32_t first = ChoiceNumber(*set, -1, type);
            const int32_t last = ChoiceNumber(*set, -2, type);
            range.Minimum = std::min(first, last);
            range.Maximum = std::max(first, last);
          }
          record.Range = &range;
          break;
        }
        case ItemKind::Choices:
          record.Flags = kItemRange | kItemValue;
          choices = ChoiceList(*tag, &record.Value);
          record.Range = choices.data();
          break;
      }
    } catch (int) {
      // A tag that cannot say its value now is left off the panel.
      continue;
    }
    SendItem(&record);
  }
  return 0;
}

int32_t VedAvaviC::ReceiveSettings(PanelItemRecord* record) {
  if (!record || record->Size < static_cast<int32_t>(sizeof(PanelItemRecord))) return kPanelErrBadValue;
  if (!m_Driver || !m_Driver->IsDriverStarted()) return kPanelErrNotStarted;
  const PanelStateC& p = m_Driver->Members()->m_Panel;
  // While the driver pushes, the panel only echoes what it was sent (and the pushing thread
  // holds the settings lock).
  if (p.m_Pushing.load()) return 0;
  std::lock_guard lock(m_SettingsLock);
  if (!m_PrescanRunning && (p.m_PanelOptions.load() & kOptionsOwnSettings)) return 0;
  // A change the panel sends while this panel applies one waits for the next collection.
  if (m_Receiving.exchange(true)) return 0;
  WriteTraceLog("_ReceiveSettings start");
  int32_t result = 0;
  try {
    result = ApplyItem(*record);
  } catch (...) {
    m_Receiving.store(false);
    WriteTraceLog("_ReceiveSettings end");
    throw;
  }
  m_Driver->Members()->m_Panel.m_PanelChanged.store(true);
  m_Receiving.store(false);
  WriteTraceLog("_ReceiveSettings end");
  return result;
}

int32_t VedAvaviC::ApplyItem(const PanelItemRecord& record) {
  constexpr int32_t kAllWindowsCurrentFirst = 0;
  OxaDriverC& d = *m_Driver;
  // The item goes to the window the panel stands for: window 1 during a pre-scan, else both.
  WindowGuardC guard(d, m_PrescanRunning ? 1 : 0);
  const auto setLong = [&](const char* name, int32_t value) {
    if (SDKTagBaseC* tag = d.FindTagByName(name)) d.SetLongForWindows(tag, 0, value, kAllWindowsCurrentFirst);
  };
  // A level reaches the current window first and then every front and back window.
  const auto setLevel = [&](std::initializer_list<const char*> names, int32_t value) {
    for (const char* name : names) {
      SDKTagBaseC* tag = d.FindTagByName(name);
      if (!tag) continue;
      tag->SetValidLong(0, value);
      WindowGuardC every(d, 0);
      d.SetLongForWindows(tag, 0, value, kAllWindows);
    }
  };
  const int32_t v = record.Value;
  const PanelStateC& p = d.Members()->m_Panel;
  switch (record.ItemId) {
    case 1004:
    case 1005:
      if (p.m_BrightnessProxy.load()) {
        setLevel({"BrightnessEx"}, v);
      } else {
        setLevel({"BrightnessManual", "BrightnessManualFront", "BrightnessManualBack"}, v);
      }
      return 0;
    case 1011:
    case 1012:
      if (p.m_ContrastProxy.load()) {
        setLevel({"ContrastEx"}, v);
      } else {
        setLevel({"ContrastManual", "ContrastManualFront", "ContrastManualBack"}, v);
      }
      return 0;
    case 1006: setLong("ScanSide", v); return 0;
    case 1007: {
      SDKTagBaseC* tag = d.FindTagByName("PageSizeEx");
      if (!tag) return 0;
      const SDKChoicePtrC choices = tag->GetChoices();
      if (!choices || v < 0 || v >= choices->GetCount()) return kPanelErrBadValue;
      const std::string text = choices->GetAscii(v);
      d.SetAsciiForWindows(tag, text.c_str(), kAllWindowsCurrentFirst);
      return 0;
    }
    case 1008:
      if (SDKTagBaseC* tag = d.FindTagByName("XResolution")) {
        d.SetRatForWindows(tag, 0, SDKRatC(v, 1), kAllWindowsCurrentFirst);
      }
      return 0;
    case 1009: setLong("BrightnessAuto", v == 0 ? 1 : 0); return 0;
    case 1010: setLong("BrightnessAuto", v != 0 ? 1 : 0); return 0;
    case 1013: setLong("ContrastAuto", v == 0 ? 1 : 0); return 0;
    case 1014: setLong("ContrastAuto", v != 0 ? 1 : 0); return 0;
    case 1015: setLong("TagPreScan", v != 0 ? 1 : 0); return 0;
    default: return kPanelErrBadValue;
  }
}
