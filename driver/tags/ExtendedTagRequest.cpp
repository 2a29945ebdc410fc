// The ExtendedTag request: one ISIS tag or choice operation on a tag of the extended tag table,
// named by a record whose address is the tag's value. A routing table maps each message to its
// operation; the record's result word tells the application how it went.
#include "driver/tags/ExtendedTagRequest.h"

#include <cstring>
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/tags/OfferedValue.h"
#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTextBuffers.h"

namespace {

// Longest text a request hands in.
constexpr size_t kMaxRequestText = 1024;

// One request in flight, passed by const reference to the operation that kRoutes selects. The
// helpers report bad input by throwing through IsisThrow; HandleExtendedTagRequest turns the
// failure into the record's result word, so operations need no error return.
struct RequestC {
  OxaDriverC& driver;
  ExtendedTagRequest& record;
  uint16_t id;
  // Unsigned, so an index is never negative: 0xFFFF arrives as 65535, not -1.
  uint16_t high;  // index, choice index or buffer length

  SDKTagBaseC* Tag() const { return driver.GetExtendedTag(id); }
  template <class T>
  T* Out() const {
    // The record does not say what data points to; the operation's choice of T must match what the
    // application passes for that message.
    auto* out = reinterpret_cast<T*>(record.data);
    if (!out) IsisThrow(ERR_BAD_ARGUMENT);
    return out;
  }
  void PutRat(const SDKRatC& value) const {
    IsisRational* const out = Out<IsisRational>();
    out->numerator = value.m_Num;
    out->denominator = value.m_Den;
  }
  SDKRatC TakeRat() const {
    const IsisRational* const in = Out<IsisRational>();
    return SDKRatC(in->numerator, in->denominator);
  }
  // Copied whole into a buffer of `size` bytes; size 0 copies nothing.
  void PutText(const std::string& text, int32_t size) const {
    // Leaves before Out is called, so a null data address is accepted together with length 0.
    if (size <= 0) return;
    SDKCopyText(Out<char>(), text.c_str(), size);
  }
};

// The id of entry `index` of the table.
int32_t TableEntryId(const OxaDriverC& driver, int32_t index) {
  const DriverMembersC& m = *driver.Members();
  // With three entries, indexes 0 to 2 pass and 3 throws.
  if (index < 0 || index >= m.m_ExtendedTagCount) IsisThrow(ERR_BAD_ARGUMENT);
  return m.m_ExtendedTags[index].m_Id;
}

void GetLong(const RequestC& r) {
  // Id 0 addresses the table itself: GetLength gives the number of entries, then indexes 0 to
  // count - 1 give their ids here. The value is fetched before anything is stored, so a failing
  // read leaves the application's variable untouched.
  const int32_t value = r.id == 0 ? TableEntryId(r.driver, r.high) : r.Tag()->GetLong(r.high);
  *r.Out<int32_t>() = value;
}
void GetRational(const RequestC& r) { r.PutRat(r.Tag()->GetRat(r.high)); }
void GetAscii(const RequestC& r) {
  const std::string text = r.Tag()->GetAscii();
  r.PutText(text, r.high);
}
void GetLength(const RequestC& r) {
  const int32_t count = r.id == 0 ? r.driver.Members()->m_ExtendedTagCount : r.Tag()->GetValueCount();
  *r.Out<int32_t>() = count;
}
void SetAscii(const RequestC& r) {
  const char* const text = r.Out<const char>();
  // Reads at most kMaxRequestText bytes, so text without a terminator ends there; the string copy
  // supplies the terminator SetAscii needs. Of 1500 characters the first 1024 are set.
  r.Tag()->SetAscii(std::string(text, strnlen(text, kMaxRequestText)).c_str());
}
// A value the tag does not offer would read back as another: refused, nothing changes.
void SetLong(const RequestC& r) {
  SDKTagBaseC* const tag = r.Tag();
  // Here data is the value itself, not an address. Only its low 32 bits count, so 0xFFFFFFFF means
  // -1.
  const auto value = static_cast<int32_t>(r.record.data);
  // For a long tag with the range 0 to 100 in steps of 5, 10 passes, but 7 leaves remainder 2 and
  // is refused. Text tags and tags without a list or range accept any value at this test.
  if (!IsOfferedLong(*tag, value)) IsisThrow(ERR_BAD_ARGUMENT);
  tag->SetLong(r.high, value);
}
// Unlike SetLong and SetLength, data is an address here, that of a numerator and denominator pair.
void SetRational(const RequestC& r) { r.Tag()->SetRat(r.high, r.TakeRat()); }
void SetLength(const RequestC& r) { r.Tag()->SetValueCount(static_cast<int32_t>(r.record.data)); }
void GetLongDefault(const RequestC& r) { *r.Out<int32_t>() = r.Tag()->GetLongDefault(r.high); }
void GetRationalDefault(const RequestC& r) { r.PutRat(r.Tag()->GetRatDefault(r.high)); }
void GetAsciiDefault(const RequestC& r) { r.PutText(r.Tag()->GetAsciiDefault(r.high), r.high); }
void GetLengthDefault(const RequestC& r) { *r.Out<int32_t>() = r.Tag()->GetDefaultCount(); }
void SetDefault(const RequestC& r) { r.Tag()->ResetAllToDefault(); }
// Stores two bytes only, as ChoiceCount and ChoiceAsciiLength do; a wider store would run over a
// 16-bit variable of the application.
void GetType(const RequestC& r) { *r.Out<int16_t>() = static_cast<int16_t>(r.Tag()->GetType()); }
void SaveValue(const RequestC& r) { r.Tag()->SaveValue(); }
void FlushValue(const RequestC& r) { r.Tag()->FlushValue(); }
void RestoreValue(const RequestC& r) { r.Tag()->RestoreValue(); }

// The tag's current choices, which every choice operation needs.
const SDKChoiceBaseC& Need(const SDKChoicePtrC& choices) {
  // The choice operations call this for its throw and go on using their own local pointer, which
  // must outlive the reference returned.
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  return *choices;
}
void ChoiceCount(const RequestC& r) {
  const SDKChoicePtrC choices = r.Tag()->GetChoices();
  Need(choices);
  *r.Out<int16_t>() = static_cast<int16_t>(choices->GetCount());
}
void ChoiceLong(const RequestC& r) {
  const SDKChoicePtrC choices = r.Tag()->GetChoices();
  Need(choices);
  *r.Out<int32_t>() = choices->GetLong(r.high);
}
void ChoiceRational(const RequestC& r) {
  const SDKChoicePtrC choices = r.Tag()->GetChoices();
  Need(choices);
  r.PutRat(choices->GetRat(r.high));
}
void ChoiceAscii(const RequestC& r) {
  // The caller sized its buffer by the length answer of the same set: exactly that much.
  const SDKChoicePtrC choices = r.Tag()->GetChoices();
  Need(choices);
  const char* const text = choices->GetAscii(r.high);
  // The high half holds the choice index, so no buffer length reaches this operation. "Auto"
  // copies 5 bytes with its terminator; a null text is treated as empty and copies 1.
  r.PutText(text ? text : "", static_cast<int32_t>(std::strlen(text ? text : "")) + 1);
}
void ChoiceAsciiLength(const RequestC& r) {
  const SDKChoicePtrC choices = r.Tag()->GetChoices();
  Need(choices);
  *r.Out<int16_t>() = static_cast<int16_t>(choices->GetAsciiLength(r.high));
}
void ChoiceFlags(const RequestC& r) {
  const SDKChoicePtrC choices = r.Tag()->GetChoices();
  Need(choices);
  *r.Out<uint32_t>() = choices->GetFlags();
}

struct RouteC {
  uint16_t message;
  void (*operation)(const RequestC&);
};

// Searched from the top and stopped at the first match, so a message needs just one row and the
// order is free.
constexpr RouteC kRoutes[] = {
    {.message = ZIZ_TAG_GET_LONG, .operation = &GetLong},
    {.message = ZIZ_TAG_GET_RATIONAL, .operation = &GetRational},
    {.message = ZIZ_TAG_GET_ASCII, .operation = &GetAscii},
    {.message = ZIZ_TAG_GET_LENGTH, .operation = &GetLength},
    {.message = ZIZ_TAG_SET_ASCII, .operation = &SetAscii},
    {.message = ZIZ_TAG_SET_LONG, .operation = &SetLong},
    {.message = ZIZ_TAG_SET_RATIONAL, .operation = &SetRational},
    {.message = ZIZ_TAG_SET_LENGTH, .operation = &SetLength},
    {.message = ZIZ_TAG_GET_LONG_DEF, .operation = &GetLongDefault},
    {.message = ZIZ_TAG_GET_RATIONAL_DEF, .operation = &GetRationalDefault},
    {.message = ZIZ_TAG_GET_ASCII_DEF, .operation = &GetAsciiDefault},
    {.message = ZIZ_TAG_GET_LENGTH_DEF, .operation = &GetLengthDefault},
    {.message = ZIZ_TAG_SET_DEFAULT, .operation = &SetDefault},
    {.message = ZIZ_TAG_GET_TYPE, .operation = &GetType},
    {.message = ZIZ_TAG_SAVE_VALUE, .operation = &SaveValue},
    {.message = ZIZ_TAG_FLUSH_VALUE, .operation = &FlushValue},
    {.message = ZIZ_TAG_RESTORE_VALUE, .operation = &RestoreValue},
    {.message = ZIZ_CHOICE_GET_COUNT, .operation = &ChoiceCount},
    {.message = ZIZ_CHOICE_GET_LONG, .operation = &ChoiceLong},
    {.message = ZIZ_CHOICE_GET_RATIONAL, .operation = &ChoiceRational},
    {.message = ZIZ_CHOICE_GET_ASCII, .operation = &ChoiceAscii},
    {.message = ZIZ_CHOICE_GET_ASCII_LEN, .operation = &ChoiceAsciiLength},
    {.message = ZIZ_CHOICE_GET_FLAGS, .operation = &ChoiceFlags},
};

}  // namespace

void OxaDriverC::HandleExtendedTagRequest(ExtendedTagRequest* request) {
  if (!request) return;
  // Cleared before the search: a message without a row runs nothing and leaves 0.
  request->result = 0;
  // A selector of 0x00020005 gives id 5 and high 2.
  const RequestC r{.driver = *this,
                   .record = *request,
                   .id = static_cast<uint16_t>(request->selector),
                   .high = static_cast<uint16_t>(request->selector >> 16)};
  const auto message = static_cast<uint16_t>(request->message);
  const int32_t code = IsisGuard([&] {
    for (const RouteC& route : kRoutes) {
      if (route.message == message) {
        route.operation(r);
        break;
      }
    }
  });
  if (code < 0) {
    // The mask drops the sign extension, so the code fits the upper half beside the module id.
    // Code -4408 becomes 0xEEC8, and with module id 5 the result is 0xEEC80005.
    request->result = (static_cast<uint32_t>(code) & 0xFFFFu) << 16 | GetModuleId();
  }
}
