// The tag and choice messages: reading, setting, defaulting, listing and describing tags, the
// saved-value stacks and the choice modifications. Argument 1 carries the tag number in its low
// half and an index (or a text length) in its high half; argument 2 the value or a buffer, which
// must not be null where a value is written or read through it.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SDKMessage.h"
#include "framework/tags/SDKTagAsciiC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagLongC.h"
#include "framework/tags/SDKTagRatC.h"
#include "framework/tags/SDKTextBuffers.h"
#include "framework/tags/SDKWindowCursorC.h"

// What the application passes is what the tags' save format calls.

namespace {

template <class T>
T* Out(intptr_t arg) {
  auto* out = reinterpret_cast<T*>(arg);
  if (!out) IsisThrow(ERR_BAD_ARGUMENT);
  return out;
}

const char* TextIn(intptr_t arg) {
  const auto* text = reinterpret_cast<const char*>(arg);
  if (!text) IsisThrow(ERR_BAD_ARGUMENT);
  return text;
}

SDKRatC RationalIn(intptr_t arg) {
  const auto* in = reinterpret_cast<const IsisRational*>(arg);
  if (!in) IsisThrow(ERR_BAD_ARGUMENT);
  return SDKRatC(in->numerator, in->denominator);
}

void RationalOut(intptr_t arg, const SDKRatC& value) {
  IsisRational* out = Out<IsisRational>(arg);
  out->numerator = value.m_Num;
  out->denominator = value.m_Den;
}

int32_t Length(const char* text) { return static_cast<int32_t>(std::strlen(text ? text : "")); }

// Message 866 and 867: the sub-tags of the image-format tags.
int16_t SubtagCount(uint16_t number) {
  switch (number) {
    case ISIS_TAG_BITS_PER_SAMPLE:
      return 2;
    case ISIS_TAG_COMPRESSION:
      return 1;
    case ISIS_TAG_SAMPLES_PER_PIXEL:
      return 3;
    default:
      return 0;
  }
}

int16_t Subtag(uint16_t number, uint16_t index) {
  switch (number) {
    case ISIS_TAG_BITS_PER_SAMPLE:
      return index == 1 ? ISIS_TAG_PHOTOMETRIC : ISIS_TAG_COMPRESSION;
    case ISIS_TAG_COMPRESSION:
      return ISIS_TAG_PHOTOMETRIC;
    case ISIS_TAG_SAMPLES_PER_PIXEL:
      if (index == 2) return ISIS_TAG_PHOTOMETRIC;
      if (index == 1) return ISIS_TAG_COMPRESSION;
      return ISIS_TAG_BITS_PER_SAMPLE;
    default:
      return 0;
  }
}

// What an application reads, shows or sets as text of Config_1 is the device list of now.
bool ListsDevices(uint16_t id) {
  return (id >= ZIZ_TAG_GET_LONG && id <= ZIZ_TAG_GET_TWAIN_CAP) || id == ZIZ_TAG_SET_ASCII ||
         (id >= ZIZ_TAG_GET_LONG_DEF && id <= ZIZ_TAG_GET_LENGTH_DEF) ||
         (id >= ZIZ_CHOICE_GET_COUNT && id <= ZIZ_CHOICE_GET_FLAGS);
}

bool StaysInDriver(uint16_t number) {
  return number >= ISIS_TAG_NOT_FORWARDED_FIRST && number <= ISIS_TAG_NOT_FORWARDED_LAST;
}

// The application's yield function, the YieldProc tag's value (pointer-width in argument 2): called
// while the driver waits for the device; a negative answer (the application's cancel) ends the wait.
using YieldProc = int32_t (*)();
int32_t CallYieldProc(void* proc) { return reinterpret_cast<YieldProc>(proc)(); }

}  // namespace

int32_t SDKDriverBaseC::OnTagMessage(const SDKMessage& m) {
  const uint16_t number = m.TagNumber();
  if (number == ISIS_TAG_CONFIG_1 && ListsDevices(m.id)) ForgetDeviceList();
  switch (m.id) {
    case ZIZ_TAG_SET_ASCII:
    case ZIZ_TAG_SET_LONG:
    case ZIZ_TAG_SET_RATIONAL:
    case ZIZ_TAG_SET_LENGTH: {
      TagSetMessage(m.id, number, m.High(), m.arg2);
      return StaysInDriver(number) ? 0 : ForwardMessage(m.message, m.arg1, m.arg2);
    }
    case ZIZ_CHOICE_MODIFY_LONG:
    case ZIZ_CHOICE_MODIFY_RATIONAL:
    case ZIZ_CHOICE_MODIFY_ASCII:
      return ChoiceModifyMessage(m.id, number, m.High(), m.arg2);
    case ZIZ_TAG_SET_DEFAULT:
      SetTagDefault(number);
      return 0;
    case ZIZ_TAG_SAVE_VALUE:
      TagSaveValue(number);
      return 0;
    case ZIZ_TAG_FLUSH_VALUE:
      TagFlushValue(number);
      return 0;
    case ZIZ_TAG_RESTORE_VALUE:
      TagRestoreValue(number);
      return 0;
    case ZIZ_TAG_SAVE_FILE:
    case ZIZ_TAG_RESTORE_FILE:
    case ZIZ_TAG_SAVE_FILEEX:
    case ZIZ_TAG_RESTORE_FILEEX:
      // The scan thread reads the tags' scan-time values meanwhile.
      if (IsScanning()) return 0;
      if (m.id == ZIZ_TAG_SAVE_FILE) {
        return TagSaveFile(reinterpret_cast<const char*>(m.arg1), reinterpret_cast<const char*>(m.arg2));
      }
      if (m.id == ZIZ_TAG_RESTORE_FILE) {
        return TagRestoreFile(reinterpret_cast<const char*>(m.arg1), reinterpret_cast<const char*>(m.arg2));
      }
      if (m.id == ZIZ_TAG_SAVE_FILEEX) {
        auto write = reinterpret_cast<SDKTagFileWriteFunc>(m.arg1);
        if (!write) IsisThrow(ERR_BAD_ARGUMENT);
        return TagSaveFileEx(write, m.block, m.arg2);
      } else {
        auto read = reinterpret_cast<SDKTagFileReadFunc>(m.arg1);
        if (!read) IsisThrow(ERR_BAD_ARGUMENT);
        return TagRestoreFileEx(read, m.block, m.arg2);
      }
    case ZIZ_TAG_MSG_866:
      *Out<int16_t>(m.arg2) = SubtagCount(number);
      return 0;
    case ZIZ_TAG_MSG_867:
      *Out<int16_t>(m.arg2) = Subtag(number, m.High());
      return 0;
    default:
      break;
  }

  // Everything else reads: tag number 0 only lists the tags.
  if (number == 0 && (m.id == ZIZ_TAG_GET_LONG || m.id == ZIZ_TAG_GET_LENGTH)) {
    int32_t* out = Out<int32_t>(m.arg2);
    if (m.id == ZIZ_TAG_GET_LENGTH) {
      *out = NumberedTagCount();
      return 0;
    }
    const uint16_t listed = NumberedTag(m.High());
    if (listed == 0) IsisThrow(ERR_BAD_ARGUMENT);
    *out = listed;
    return 0;
  }
  SDKTagBaseC* tag = GetTag(number);
  if (m.id >= ZIZ_CHOICE_GET_COUNT && m.id <= ZIZ_CHOICE_GET_FLAGS) return ChoiceMessage(m.id, tag, m.High(), m.arg2);
  if (m.id >= ZIZ_TAG_GET_LONG_DEF && m.id <= ZIZ_TAG_GET_LENGTH_DEF) {
    return TagDefaultMessage(m.id, tag, m.High(), m.High(), m.arg2);
  }
  return TagGetMessage(m.id, tag, number, m.High(), m.arg2);
}

int32_t SDKDriverBaseC::TagGetMessage(uint16_t id, SDKTagBaseC* tag, uint32_t, int32_t index, intptr_t arg2) {
  switch (id) {
    case ZIZ_TAG_GET_LONG:
      *Out<int32_t>(arg2) = tag->GetLong(index);
      return 0;
    case ZIZ_TAG_GET_RATIONAL:
      RationalOut(arg2, tag->GetRat(index));
      return 0;
    case ZIZ_TAG_GET_ASCII:
      // The index half is the buffer's size here.
      SDKCopyText(Out<char>(arg2), tag->GetText(0, 0), index);
      return 0;
    case ZIZ_TAG_GET_LENGTH:
      *Out<int32_t>(arg2) = tag->GetType() == SDK_TYPE_ASCII ? Length(tag->GetText(0, 0)) + 1 : tag->GetValueCount();
      return 0;
    case ZIZ_TAG_GET_TWAIN_CAP:
      *Out<int32_t>(arg2) = tag->GetTwainCapNumber();
      return 0;
    case ZIZ_TAG_GET_TYPE:
      *Out<int16_t>(arg2) = static_cast<int16_t>(tag->GetType());
      return 0;
    default:
      return 0;
  }
}

int32_t SDKDriverBaseC::TagDefaultMessage(uint16_t id, SDKTagBaseC* tag, int32_t index, int32_t size, intptr_t arg2) {
  switch (id) {
    case ZIZ_TAG_GET_LONG_DEF:
      *Out<int32_t>(arg2) = tag->GetLongDefault(index);
      return 0;
    case ZIZ_TAG_GET_RATIONAL_DEF:
      RationalOut(arg2, tag->GetRatDefault(index));
      return 0;
    default:
      break;
  }
  if (tag->GetType() != SDK_TYPE_ASCII) {
    if (id == ZIZ_TAG_GET_LENGTH_DEF) {
      *Out<int32_t>(arg2) = tag->GetDefaultCount();
    } else {
      SDKCopyText(Out<char>(arg2), tag->GetAsciiDefault(0).c_str(), size);
    }
    return 0;
  }
  // A listed default shows as its entry's label: the text read exactly for the text, without
  // regard to case for its length.
  const std::string def = tag->GetAsciiDefault(0);
  std::string shown = def;
  SDKChoicePtrC choices = tag->GetChoices();
  if (choices && (choices->GetFlags() & SDK_CHOICE_LIST)) {
    const bool exact = id == ZIZ_TAG_GET_ASCII_DEF;
    for (int32_t k = 0; k < choices->GetCount(); ++k) {
      const char* entry = choices->GetAscii(k);
      if (exact ? std::strcmp(entry, def.c_str()) == 0 : strcasecmp(entry, def.c_str()) == 0) {
        shown = tag->GetChoiceText(k, 0);
        break;
      }
    }
  }
  if (id == ZIZ_TAG_GET_LENGTH_DEF) {
    *Out<int32_t>(arg2) = Length(shown.c_str()) + 1;
  } else {
    SDKCopyText(Out<char>(arg2), shown.c_str(), size);
  }
  return 0;
}

void SDKDriverBaseC::TagSetMessage(uint16_t id, uint32_t number, int32_t index, intptr_t arg2) {
  SDKTagBaseC* tag = FindTag(number);
  if (!tag) return;  // another module's tag: passed on only
  switch (id) {
    case ZIZ_TAG_SET_ASCII: {
      const std::string text = TextIn(arg2);
      SetFrontAndBack(tag, [&] { tag->SetText(text.c_str(), 0); });
      break;
    }
    case ZIZ_TAG_SET_LONG: {
      const auto value = static_cast<int32_t>(arg2);
      SetFrontAndBack(tag, [&] { tag->SetLong(index, value); });
      // The tag keeps a long; the function it names is kept whole, pointer-width.
      if (number == ISIS_TAG_YIELD_PROC) {
        SetAbortCallback(arg2 != 0 ? SDKAbortCallback(&CallYieldProc, reinterpret_cast<void*>(arg2))
                                   : SDKAbortCallback{});
      }
      if (number == ISIS_TAG_PREVIEW_CALLBACK) KeepPreviewFunction(arg2);
      break;
    }
    case ZIZ_TAG_SET_RATIONAL: {
      const SDKRatC value = RationalIn(arg2);
      SetFrontAndBack(tag, [&] { tag->SetRat(index, value); });
      break;
    }
    default:
      tag->SetValueCount(static_cast<int32_t>(arg2));
      break;
  }
}

void SDKDriverBaseC::SetFrontAndBack(SDKTagBaseC* tag, const std::function<void()>& set) {
  set();
  SDKTagBaseC* window = GetWindowTag();
  // Before the start the Window tag holds no value yet: the framework's own tags are set alone.
  if (!window || !m_DeviceOpen || window->GetLong(0) != 1 || !tag->HasWindowDimension()) return;
  bool hasBack = false;
  for (int32_t k = 0; k < tag->GetDimensionCount(); ++k) {
    const SDKDimensionEntryC& dimension = tag->GetDimensionEntry(k);
    if (dimension.m_Tag == window && dimension.m_First <= -1) hasBack = true;
  }
  if (!hasBack) return;
  // The back window is written from this thread's own cursor: other threads keep their window.
  const SDKWindowCursorC cursor(this);
  window->SetLong(0, -1);
  set();
}

int32_t SDKDriverBaseC::ChoiceMessage(uint16_t id, SDKTagBaseC* tag, int32_t index, intptr_t arg2) {
  if (id == ZIZ_CHOICE_GET_ASCII || id == ZIZ_CHOICE_GET_ASCII_LEN) {
    const char* text = tag->GetChoiceText(index, 0);
    if (id == ZIZ_CHOICE_GET_ASCII_LEN) {
      *Out<int16_t>(arg2) = static_cast<int16_t>(Length(text) + 1);
    } else {
      // The buffer holds what ZIZ_CHOICE_GET_ASCII_LEN answered: the whole text.
      std::strcpy(Out<char>(arg2), text ? text : "");
    }
    return 0;
  }
  SDKChoicePtrC choices = tag->GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  switch (id) {
    case ZIZ_CHOICE_GET_COUNT:
      // A range of more values than the answer holds reads as the largest count it can hold.
      *Out<int16_t>(arg2) = static_cast<int16_t>(std::clamp<int32_t>(choices->GetCount(), 0, INT16_MAX));
      break;
    case ZIZ_CHOICE_GET_LONG:
      *Out<int32_t>(arg2) = choices->GetLong(index);
      break;
    case ZIZ_CHOICE_GET_RATIONAL:
      RationalOut(arg2, choices->GetRat(index));
      break;
    default:
      *Out<uint32_t>(arg2) = choices->GetFlags();
      break;
  }
  return 0;
}

int32_t SDKDriverBaseC::ChoiceModifyMessage(uint16_t id, uint32_t number, int32_t operation, intptr_t arg2) {
  SDKTagBaseC* tag = FindTag(number);
  if (!tag) return 0;
  const int32_t type = tag->GetType();
  const bool needsValue = operation == ZIZ_MODIFY_ADD_EXCLUDED || operation == ZIZ_MODIFY_REMOVE_EXCLUDED ||
                          operation == ZIZ_MODIFY_ADD_INCLUDED || operation == ZIZ_MODIFY_REMOVE_INCLUDED;
  if (id == ZIZ_CHOICE_MODIFY_LONG && SDKIsLongType(type)) {
    if (auto* longTag = dynamic_cast<SDKTagLongC*>(tag)) longTag->ModifyChoice(operation, static_cast<int32_t>(arg2));
  } else if (id == ZIZ_CHOICE_MODIFY_RATIONAL && type == SDK_TYPE_RATIONAL) {
    if (auto* ratTag = dynamic_cast<SDKTagRatC*>(tag)) {
      ratTag->ModifyChoice(operation, needsValue ? RationalIn(arg2) : SDKRatC());
    }
  } else if (id == ZIZ_CHOICE_MODIFY_ASCII && type == SDK_TYPE_ASCII) {
    if (auto* textTag = dynamic_cast<SDKTagAsciiC*>(tag)) {
      textTag->ModifyChoice(operation, needsValue ? TextIn(arg2) : "");
    }
  }
  return 0;
}

// ---- Defaults ----

void SDKDriverBaseC::SetTagDefault(uint32_t number) {
  if (static_cast<uint16_t>(number) != 0) {
    if (SDKTagBaseC* tag = FindTag(number)) tag->ResetAllToDefault();
    return;
  }
  ResetAllTags();
}
