#pragma once
// The calibration's side of COxaAdjustData: its result table addressed by the index the trace and
// the lamp arithmetic use (0 Current_Front ... 29 ReferenceDarkBlue_Back), the copies of the last
// measurement into the reference entries, the page saved around a measurement, ranges of fields and
// the trace dump of page and table.

#include <cstdint>

#include "virtualscan/cdb/AdjustPages.h"

// Result entries by index.
enum AdjustEntry : uint32_t {
  Current_Front = 0,
  CurrentRed_Front = 1,
  CurrentGreen_Front = 2,
  CurrentBlue_Front = 3,
  Current_Back = 4,
  CurrentRed_Back = 5,
  CurrentGreen_Back = 6,
  CurrentBlue_Back = 7,
  Dark_Front = 8,
  Dark_Back = 9,
  Saturate_Front = 10,
  Saturate_Back = 11,
  Target_Front = 12,
  Target_Back = 13,
  Reference_Front = 14,
  ReferenceRed_Front = 15,
  ReferenceGreen_Front = 16,
  ReferenceBlue_Front = 17,
  Reference_Back = 18,
  ReferenceRed_Back = 19,
  ReferenceGreen_Back = 20,
  ReferenceBlue_Back = 21,
  ReferenceDark_Front = 22,
  ReferenceDarkRed_Front = 23,
  ReferenceDarkGreen_Front = 24,
  ReferenceDarkBlue_Front = 25,
  ReferenceDark_Back = 26,
  ReferenceDarkRed_Back = 27,
  ReferenceDarkGreen_Back = 28,
  ReferenceDarkBlue_Back = 29,
  kAdjustEntries = 30,
};

// The entry of an index; an index past the table is a range error of the page.
AdjustResult& AdjustEntryOf(COxaAdjustData& data, uint32_t index);
const AdjustResult& AdjustEntryOf(const COxaAdjustData& data, uint32_t index);
inline int32_t GetLightPower(const COxaAdjustData& data, uint32_t index) { return AdjustEntryOf(data, index).power; }
inline int32_t GetSensorLevel(const COxaAdjustData& data, uint32_t index) { return AdjustEntryOf(data, index).level; }

// Writes the value to every field from first to last, in either direction; false at the first
// refused write (a value outside the field).
bool SetDataContentRange(COxaAdjustData& data, AdjustField first, AdjustField last, int32_t value);

// The eight Current entries into the Reference (SaveReference) or ReferenceDark entries; a power
// below 0 (the measurement kept the page's lamps) becomes the page's LED power of that channel.
void SaveReference(COxaAdjustData& data);
void SaveReferenceDark(COxaAdjustData& data);

// The page into the saved page before a measurement, and back after it (the saved page emptied).
bool SavePage(COxaAdjustData& data);
bool RestorePage(COxaAdjustData& data);

// The trace dump of the page and the result table.
void DumpAdjustData(const COxaAdjustData& data);
