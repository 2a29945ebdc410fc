#pragma once
// The hook through which a behaviour class's own bodies reach a catalogue tag. A catalogue row
// names its behaviour class; when a behaviour of that name is registered, every tag of the row
// gets its own instance, and the operations the behaviour declares in Slots() replace the row's
// rules for that tag (they are the class's own accessors: the framework's validation still runs
// around them). Everything else stays as the row says.

#include <cstdint>
#include <memory>

#include "framework/choices/SDKChoicePtrC.h"
#include "framework/values/SDKRatC.h"

class CatalogueTagI;

class TagBehaviourC {
 public:
  enum Slot : uint32_t {
    kAvailable = 1u << 0,
    kChoices = 1u << 1,
    kGetLong = 1u << 2,
    kSetLong = 1u << 3,
    kChoiceText = 1u << 4,
    kDisabled = 1u << 5,
    kResetAll = 1u << 6,
    kInitValues = 1u << 7,
    kSetValueCount = 1u << 8,
    kGetAscii = 1u << 9,
    kSetAscii = 1u << 10,
    kRestore = 1u << 11,
    kPanelAvailable = 1u << 12,
    kSetRat = 1u << 13,
    kText = 1u << 14,
    kReportedLong = 1u << 15,
    kGetRat = 1u << 16,
    kGetText = 1u << 17,
  };

  virtual ~TagBehaviourC() = default;
  virtual uint32_t Slots() const = 0;

  virtual bool IsAvailable(const CatalogueTagI&) const { return true; }
  virtual SDKChoicePtrC GetChoices(const CatalogueTagI&) const { return SDKChoicePtrC(); }
  // The class's own accessors: the raw accessors of the tag end here.
  virtual int32_t GetLong(const CatalogueTagI&, int32_t) const { return 0; }
  virtual void SetLong(CatalogueTagI&, int32_t, int32_t) {}
  virtual const char* GetChoiceText(const CatalogueTagI&, int32_t, int32_t) const { return ""; }
  // A text tag's own text; it stays valid until the next call on the same tag.
  virtual const char* GetAscii(const CatalogueTagI&) const { return ""; }
  virtual void SetAscii(CatalogueTagI&, const char*) {}
  // The saved value back (the row's restore rule otherwise).
  virtual void RestoreValue(CatalogueTagI&) {}
  virtual int32_t GetDisabledValue(const CatalogueTagI&) const { return 0; }
  // A text tag's disabled value (kDisabled); it stays valid as long as the behaviour.
  virtual const char* GetDisabledAscii(const CatalogueTagI&) const { return ""; }
  virtual bool ResetAllToDefault(CatalogueTagI&) { return false; }
  // After the value set is built.
  virtual void InitValues(CatalogueTagI&) {}
  virtual void SetValueCount(CatalogueTagI&, int32_t) {}
  // The availability the scan panel shows.
  virtual bool IsPanelAvailable(const CatalogueTagI&) const { return true; }
  // The rational setter the raw setter ends in.
  virtual void SetRat(CatalogueTagI&, int32_t, const SDKRatC&) {}
  // The value shown as text, and a text read back into the value.
  virtual const char* GetText(const CatalogueTagI&, int32_t, int32_t) const { return ""; }
  virtual void SetTextAt(CatalogueTagI&, int32_t, const char*, int32_t) {}
  // The long an application reads (the tag's plain GetLong).
  virtual int32_t GetReportedLong(const CatalogueTagI&, int32_t) const { return 0; }
  // A rational tag's own reading.
  virtual SDKRatC GetRat(const CatalogueTagI&, int32_t) const { return SDKRatC::Raw(0, 1); }
};

// Whether the tags of a behaviour class follow state beyond the tags (the scan thread does not
// keep their values).
bool BehaviourFollowsScanState(const char* className);

// The behaviour registered under a class name, or null.
std::unique_ptr<TagBehaviourC> MakeTagBehaviour(const char* className);
