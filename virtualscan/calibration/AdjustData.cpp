/*
 * Gives the calibration an indexed view of the result table and the helpers that wrap a
 * measurement. An index is translated through kEntries into a side and a result id, and reads and
 * writes by index go through that one table. A measurement saves the page, overwrites its lamp
 * fields, fills the Current entries and restores the page; SaveReference or SaveReferenceDark can
 * then copy those entries before the next measurement replaces them.
 */
#include "virtualscan/calibration/AdjustData.h"

#include <array>

#include "virtualscan/log/COxaLog.h"

namespace {

using enum AdjustResultId;
using enum AdjustField;

struct EntryRow {
  uint8_t side;
  AdjustResultId id;
};

// The position of a row is its AdjustEntry value, so rows and enumerators have to change together.
// Index 19, ReferenceRed_Back, for example, must stay on side 1 with ReferenceRed.
constexpr std::array<EntryRow, kAdjustEntries> kEntries = {{
    {.side = 0, .id = Current},           {.side = 0, .id = CurrentRed},
    {.side = 0, .id = CurrentGreen},      {.side = 0, .id = CurrentBlue},
    {.side = 1, .id = Current},           {.side = 1, .id = CurrentRed},
    {.side = 1, .id = CurrentGreen},      {.side = 1, .id = CurrentBlue},
    {.side = 0, .id = Dark},              {.side = 1, .id = Dark},
    {.side = 0, .id = Saturate},          {.side = 1, .id = Saturate},
    {.side = 0, .id = Target},            {.side = 1, .id = Target},
    {.side = 0, .id = Reference},         {.side = 0, .id = ReferenceRed},
    {.side = 0, .id = ReferenceGreen},    {.side = 0, .id = ReferenceBlue},
    {.side = 1, .id = Reference},         {.side = 1, .id = ReferenceRed},
    {.side = 1, .id = ReferenceGreen},    {.side = 1, .id = ReferenceBlue},
    {.side = 0, .id = ReferenceDark},     {.side = 0, .id = ReferenceDarkRed},
    {.side = 0, .id = ReferenceDarkGreen}, {.side = 0, .id = ReferenceDarkBlue},
    {.side = 1, .id = ReferenceDark},     {.side = 1, .id = ReferenceDarkRed},
    {.side = 1, .id = ReferenceDarkGreen}, {.side = 1, .id = ReferenceDarkBlue},
}};

// The LED field whose power stands in for a Current entry measured with the page's own lamps.
constexpr std::array<AdjustField, 8> kCurrentLeds = {
    Feeder_Front_LED_Red, Feeder_Front_LED_Red, Feeder_Front_LED_Green, Feeder_Front_LED_Blue,
    Feeder_Back_LED_Red,  Feeder_Back_LED_Red,  Feeder_Back_LED_Green,  Feeder_Back_LED_Blue,
};

// Copies eight consecutive entries to the block starting at firstTarget. With Reference_Front =
// 14, entry 5 (CurrentRed_Back) lands on 19 (ReferenceRed_Back), which is why both target blocks
// must keep the order of the Current block.
void CopyCurrent(COxaAdjustData& data, uint32_t firstTarget) {
  for (uint32_t i = 0; i < kCurrentLeds.size(); ++i) {
    AdjustResult entry = AdjustEntryOf(data, Current_Front + i);
    // MeasureSensorLevel records -1 when it left the lamps alone. The entry is a copy, so the
    // Current entry itself keeps its -1. The entries without a colour, 0 and 4, take the red LED's
    // power.
    if (entry.power < 0) entry.power = static_cast<int32_t>(data.GetDataContent(kCurrentLeds[i]));
    AdjustEntryOf(data, firstTarget + i) = entry;
  }
}

}  // namespace

AdjustResult& AdjustEntryOf(COxaAdjustData& data, uint32_t index) {
  // The checked access throws std::out_of_range for an index of 30 or more.
  const EntryRow& row = kEntries.at(index);
  return data.Result(row.side, row.id);
}

const AdjustResult& AdjustEntryOf(const COxaAdjustData& data, uint32_t index) {
  const EntryRow& row = kEntries.at(index);
  return data.Result(row.side, row.id);
}

// Walks the numeric ids with both ends included, so what gets written depends on the order of the
// AdjustField enumerators. Fields written before a refusal keep the new value.
bool SetDataContentRange(COxaAdjustData& data, AdjustField first, AdjustField last, int32_t value) {
  const int step = first <= last ? 1 : -1;
  for (int id = static_cast<int>(first);; id += step) {
    // A negative value is refused before the cast, which would otherwise turn -1 into 4294967295.
    if (value < 0 || !data.SetDataContent(static_cast<AdjustField>(id), static_cast<uint32_t>(value))) return false;
    if (id == static_cast<int>(last)) return true;
  }
}

void SaveReference(COxaAdjustData& data) { CopyCurrent(data, Reference_Front); }
void SaveReferenceDark(COxaAdjustData& data) { CopyCurrent(data, ReferenceDark_Front); }

// There is one saved page per data object, so a second save before the restore replaces the first
// and measurements cannot be nested. Callers read the Current entries after the restore, so the
// result table must stay outside the bytes copied here.
bool SavePage(COxaAdjustData& data) { return data.Extra().Copy(data.GetBuffer(), data.GetSize()); }

bool RestorePage(COxaAdjustData& data) {
  if (data.Extra().GetSize() == 0 || !data.Copy(data.Extra().GetBuffer(), data.Extra().GetSize())) return false;
  // Emptying the saved page makes a second restore return false instead of bringing back an old
  // page. When the copy fails, the saved page is kept.
  data.Extra().SetSize(0);
  return true;
}

void DumpAdjustData(const COxaAdjustData& d) {
  auto v = [&d](AdjustField f) { return static_cast<int>(d.GetDataContent(f)); };
  Log().WriteLine("COxaAdjustData------------------------------------------->");
  Log().Write("\tFeeder_Front_Offset = %d", v(Feeder_Front_Offset));
  Log().Write("\tFeeder_Front_Gain = %d", v(Feeder_Front_Gain));
  Log().Write("\tFeeder_Front_LED = (%d, %d, %d)", v(Feeder_Front_LED_Red), v(Feeder_Front_LED_Green),
              v(Feeder_Front_LED_Blue));
  Log().Write("\tFeeder_Front_OppositeLED = (%d, %d, %d)", v(Feeder_Front_OppositeLED_Red),
              v(Feeder_Front_OppositeLED_Green), v(Feeder_Front_OppositeLED_Blue));
  Log().Write("\tFeeder_Back_Offset = %d", v(Feeder_Back_Offset));
  Log().Write("\tFeeder_Back_Gain = %d", v(Feeder_Back_Gain));
  Log().Write("\tFeeder_Back_LED = (%d, %d, %d)", v(Feeder_Back_LED_Red), v(Feeder_Back_LED_Green),
              v(Feeder_Back_LED_Blue));
  Log().Write("\tFeeder_Back_OppositeLED = (%d, %d, %d)", v(Feeder_Back_OppositeLED_Red),
              v(Feeder_Back_OppositeLED_Green), v(Feeder_Back_OppositeLED_Blue));
  // These fields take their printed names from the page's own field table, so a renamed field
  // needs no change here.
  for (const AdjustField f : {Flatbed_Offset_Red, Flatbed_Offset_Green, Flatbed_Offset_Blue, Flatbed_Offset_Gray_Odd,
                              Flatbed_Offset_Gray_Even, Flatbed_Gain_Red, Flatbed_Gain_Green, Flatbed_Gain_Blue,
                              Flatbed_Gain_Gray_Odd, Flatbed_Gain_Gray_Even}) {
    Log().Write("\t%s = %d", COxaAdjustData::Row(f).name, v(f));
  }
  Log().WriteLine("\tResult");
  // Indexed by AdjustResultId, so the names must follow that enumeration and number at least
  // kResults; a new result without a name would read past the array.
  static constexpr const char* kNames[] = {
      "Current",   "CurrentRed",    "CurrentGreen",     "CurrentBlue",       "Dark",
      "Saturate",  "Target",        "Reference",        "ReferenceRed",      "ReferenceGreen",
      "ReferenceBlue", "ReferenceDark", "ReferenceDarkRed", "ReferenceDarkGreen", "ReferenceDarkBlue",
  };
  for (size_t id = 0; id < COxaAdjustData::kResults; ++id) {
    for (size_t side = 0; side < COxaAdjustData::kSides; ++side) {
      const AdjustResult& r = d.Result(side, static_cast<AdjustResultId>(id));
      Log().Write("\t%s_%s (Power = %d, Level = %d)", kNames[id], side == 0 ? "Front" : "Back", r.power, r.level);
    }
  }
  Log().WriteLine("COxaAdjustData<-------------------------------------------");
}
