// The tag save format: every element as key=value texts (tag files, presets).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagC.h"
#include "framework/tags/SDKTagIteratorC.h"
#include "framework/tags/TagNumberText.h"

namespace {

constexpr int32_t kFirstReadSize = 64;
// A value text longer than this is not a tag value: the reader stops doubling.
constexpr int32_t kMaxReadSize = 16 * 1024 * 1024;

// The values stored in the tag, past any override of a catalogue class; a tag without storage of
// its type is read and written through its operations.
// Decimal digits as printf's %ld writes them; a value list can hold thousands.
void AppendNumber(std::string& text, long value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, end.ptr);
}

// The values are appended to `text`, which a walk keeps for all its elements.
void LongValues(SDKTagBaseC* tag, int32_t n, std::string& text) {
  const auto* stored = dynamic_cast<const SDKTagC<SDKLongC>*>(tag);
  text.clear();
  text.reserve(static_cast<size_t>(std::max(n, 1)) * 4);
  for (int32_t i = 0; i < n; ++i) {
    const long v = stored ? static_cast<int32_t>(stored->StoredValue(i)) : tag->GetLong(i);
    if (i > 0) text += ' ';
    AppendNumber(text, v);
  }
}

void RatValues(SDKTagBaseC* tag, int32_t n, std::string& text) {
  const auto* stored = dynamic_cast<const SDKTagC<SDKRatC>*>(tag);
  text.clear();
  for (int32_t i = 0; i < n; ++i) {
    SDKRatC r;
    if (stored) {
      stored->StoredValue(i).CopyTo(r);
    } else {
      tag->GetRat(i).CopyTo(r);
    }
    if (i > 0) text += ' ';
    AppendNumber(text, static_cast<long>(r.m_Num));
    if (r.m_Den != 1) {
      text += '/';
      AppendNumber(text, static_cast<long>(r.m_Den));
    }
  }
}

std::string TextValue(SDKTagBaseC* tag) {
  const auto* stored = dynamic_cast<const SDKTagC<SDKAsciiC>*>(tag);
  return stored ? stored->StoredValue(0).Get() : tag->GetAscii();
}

void Write(SDKTagWriteFunc write, void* context, const std::string& key, const std::string& value,
           intptr_t parameter) {
  const int32_t result = write(context, key.c_str(), value.c_str(), parameter);
  if (result < 0) IsisThrow(result);
}

// Reads a key with default "", doubling the buffer while the text fills it.
std::string Read(SDKTagReadFunc read, void* context, const std::string& key, intptr_t parameter,
                 bool* found) {
  // The first size on the stack: most values fit, and a restore reads every element's keys.
  char first[kFirstReadSize] = {};
  std::vector<char> buffer;
  for (int32_t size = kFirstReadSize;; size *= 2) {
    if (size > kMaxReadSize) IsisThrow(ZIZ_ERR_NOMEM);
    char* data = first;
    if (size > kFirstReadSize) {
      try {
        buffer.assign(static_cast<size_t>(size), '\0');
      } catch (const std::bad_alloc&) {
        IsisThrow(ZIZ_ERR_NOMEM);
      }
      data = buffer.data();
    }
    const int32_t result = read(context, key.c_str(), "", data, size, parameter);
    if (result < 0) IsisThrow(result);
    if (result < size - 1) {
      *found = result > 0;
      return std::string(data, strnlen(data, static_cast<size_t>(result)));
    }
  }
}

// Pieces of a value text split at single spaces.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t space = text.find(' ', start);
    pieces.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) return pieces;
    start = space + 1;
  }
}

void StoreLongs(SDKTagBaseC* tag, const std::string& text, int32_t n) {
  auto* stored = dynamic_cast<SDKTagC<SDKLongC>*>(tag);
  const std::vector<std::string> pieces = Pieces(text);
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(pieces.size()); ++i) {
    const int32_t v = SDKLeadingNumber(pieces[static_cast<size_t>(i)].c_str());
    if (stored) {
      stored->StoreValue(i, v);
    } else {
      tag->SetLong(i, v);
    }
  }
}

void StoreRats(SDKTagBaseC* tag, const std::string& text, int32_t n) {
  auto* stored = dynamic_cast<SDKTagC<SDKRatC>*>(tag);
  const std::vector<std::string> pieces = Pieces(text);
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(pieces.size()); ++i) {
    const SDKRatC r = SDKRationalFromText(pieces[static_cast<size_t>(i)].c_str());
    if (stored) {
      stored->StoreValue(i, r);
    } else {
      tag->SetRat(i, r);
    }
  }
}

}  // namespace

void SDKTagIteratorC::SaveAll(SDKTagWriteFunc write, void* context, intptr_t parameter) {
  if (!write) IsisThrow(ERR_BAD_ARGUMENT);
  const int32_t type = m_Tag->GetType();
  if (!SDKIsLongType(type) && type != SDK_TYPE_RATIONAL && type != SDK_TYPE_ASCII) return;
  // Kept over the elements: a tag of windows saves one line or two for each.
  std::string lengthKey;
  std::string value;
  Walk([&] {
    const std::string key = ElementKey();
    if (type == SDK_TYPE_ASCII) {
      Write(write, context, key, TextValue(m_Tag), parameter);
      return;
    }
    const int32_t n = m_Tag->GetValueCount();
    if (n != 1) {
      lengthKey.assign(key).append(".Length");
      value.clear();
      AppendNumber(value, n);
      Write(write, context, lengthKey, value, parameter);
    }
    if (SDKIsLongType(type)) {
      LongValues(m_Tag, n, value);
    } else {
      RatValues(m_Tag, n, value);
    }
    Write(write, context, key, value, parameter);
  });
}

void SDKTagIteratorC::RestoreAll(SDKTagReadFunc read, void* context, intptr_t parameter) {
  if (!read) IsisThrow(ERR_BAD_ARGUMENT);
  const int32_t type = m_Tag->GetType();
  if (!SDKIsLongType(type) && type != SDK_TYPE_RATIONAL && type != SDK_TYPE_ASCII) return;
  std::string lengthKey;  // kept over the elements
  Walk([&] {
    const std::string key = ElementKey();
    bool found = false;
    if (type == SDK_TYPE_ASCII) {
      // A text element holds one text: a length line in a file is not followed.
      const std::string text = Read(read, context, key, parameter, &found);
      if (found && !text.empty()) {
        if (auto* stored = dynamic_cast<SDKTagC<SDKAsciiC>*>(m_Tag)) {
          stored->StoreValue(0, SDKAsciiC(text.c_str()));
        } else {
          m_Tag->SetAscii(text.c_str());
        }
      }
      return;
    }
    int32_t n = m_Tag->GetValueCount();
    lengthKey.assign(key).append(".Length");
    const std::string length = Read(read, context, lengthKey, parameter, &found);
    if (found && !length.empty()) {
      n = SDKLeadingNumber(length.c_str());
      m_Tag->SetValueCount(n);
    }
    const std::string text = Read(read, context, key, parameter, &found);
    if (!found || text.empty()) return;
    if (SDKIsLongType(type)) {
      StoreLongs(m_Tag, text, n);
    } else {
      StoreRats(m_Tag, text, n);
    }
  });
}
