#pragma once
// What the panel shows, shared by the exports (any thread) and the panel's thread under one lock:
// the items the driver sent, the changes the user made, the state and keys, the driver's
// callbacks and the names the driver gave.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "makerlibs/records/PanelRecords.h"

namespace vedavavi {

struct PanelChoice {
  std::string text;
  int32_t value = 0;
};

struct PanelItem {
  bool hasValue = false;
  int32_t value = 0;
  bool enabled = true;
  bool hasRange = false;
  int32_t minimum = 0;
  int32_t maximum = 0;
  std::vector<PanelChoice> choices;
  std::string label;  // the group's text the driver sent with the item
};

// The driver a panel serves: the callbacks its scanner information named.
struct DriverLink {
  void* driver = nullptr;
  PanelRequestFn* request = nullptr;
  PanelTextFn* text = nullptr;
  std::string name;
};

class PanelModel {
 public:
  std::mutex lock;
  std::map<int32_t, PanelItem> items;
  std::deque<int32_t> changed;  // items the user changed, for the driver's collection
  // The user's changes on the panel that the driver has not collected yet keep their values against
  // the driver's pushes: a push may carry what the driver read before the change.
  std::set<int32_t> held;
  uint32_t state = 0;
  uint32_t keys = 0;
  int32_t lastAnswer = 0;
  bool startPressed = false;  // the last key was Start
  bool settingsKept = false;  // the driver keeps its settings from before the user's changes
  std::vector<DriverLink> drivers;  // every driver that gave its scanner information
  // The driver the panel serves: the one that registered last when the panel was made, or the
  // first to register after that when none had; null once it takes its information back. Another
  // driver registering later does not take the panel's requests over.
  void* served = nullptr;
  std::string normalDialog = "NORMALDIALOG";
  std::string prescanDialog = "PRESCANDIALOG";
  int32_t language = 1033;
  bool screenReaderAbsent = true;
  std::map<int32_t, uint32_t> buttonColours;  // (kind << 16) | button id -> COLORREF
  uint32_t createFlags = 0;
  int32_t feedWait = -1;  // the last feed-wait notice, -1 none

  // A change of the user's: recorded once for the next collection.
  void MarkChanged(int32_t item);
  // The served driver's link; false when it has none.
  bool CurrentDriver(DriverLink* out);
};

PanelModel& Model();

// Checks an item record of the driver's and takes its content into the model; 0 or -4501.
int32_t TakeItem(const PanelItemRecord* record);

}  // namespace vedavavi
