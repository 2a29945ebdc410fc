// The driver's gamma and dither table files: the open-file dialog, the size checks against the
// size tags, and the values stored in the table tag. The table's values then live in the tag and
// are saved and restored like every tag value.
#include <memory>
#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tablefiles/SDKTableFile.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/FileDialog.h"

using platform::ui::HWND;

namespace {

// Tags that go with a table tag, by their distance from its number.
constexpr uint32_t kCountTagBelow = 16;   // gamma count, dither width
constexpr uint32_t kHeightTagBelow = 48;  // dither height

constexpr size_t kDitherBufferBytes = kSDKMaxDitherCells * sizeof(uint16_t);

struct TableKind {
  const char* label;
  const char* pattern;
};
constexpr TableKind kGammaFiles{.label = "Gamma Table (*.PXG)", .pattern = "*.pxg"};
constexpr TableKind kDitherFiles{.label = "Dither Pattern (*.PXH)", .pattern = "*.pxh"};

// The file the user picks; empty when the dialog is cancelled.
std::string AskForTableFile(SDKDriverBaseC* driver, HWND owner, const TableKind& kind) {
  platform::ui::FileDialogRequest request;
  request.owner = owner;
  {
    SDKLocaleScopeC scope(driver);
    request.filters.push_back({SDKTranslateText(driver, kind.label), kind.pattern});
    request.filters.push_back({SDKTranslateText(driver, "All Files (*.*)"), "*.*"});
  }
  request.filterIndex = 1;
  request.mustExist = true;
  const platform::ui::FileDialogResult chosen = platform::ui::GetOpenFileNameA(request);
  if (!chosen || chosen.paths.empty()) return {};
  return chosen.paths.front();
}

// The dither value buffer comes from the runtime, and goes back to it however the read ends.
struct RuntimeBlockFree {
  void operator()(void* block) const noexcept { Dv1GlobalFree(block); }
};

void StoreValues(SDKTagBaseC* tag, const uint16_t* values, size_t count) {
  for (size_t i = 0; i < count; ++i) tag->SetLong(static_cast<int32_t>(i), values[i]);
}

}  // namespace

// ---- Gamma tables ----

int32_t SDKDriverBaseC::OnReadGammaFile(uint32_t number, HWND owner) {
  SDKTagBaseC* tag = FindTag(number);
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  return ReadGammaFile(tag, FindTag(number - kCountTagBelow), owner);
}

int32_t SDKDriverBaseC::ReadGammaFile(SDKTagBaseC* tag, SDKTagBaseC* lengthTag, HWND owner) {
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  const std::string path = AskForTableFile(this, owner, kGammaFiles);
  if (path.empty()) return ZIZ_ERR_CANCEL;
  return ReadGammaFileNamed(tag, lengthTag, path.c_str());
}

int32_t SDKDriverBaseC::ReadGammaFileNamed(SDKTagBaseC* tag, SDKTagBaseC* lengthTag, const char* file) {
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  SDKTableFileC table(file);
  const int32_t count = SDKReadGammaCount(table);
  RequireChoice(lengthTag, count);
  if (lengthTag) lengthTag->SetLong(0, count);
  tag->SetLong(0, 0);
  tag->SetValueCount(count);
  std::vector<uint16_t> entries;
  const int32_t stopped = SDKReadGammaEntries(table, count, entries);
  // The entries before a bad line are kept, as they were read.
  StoreValues(tag, entries.data(), entries.size());
  if (stopped < 0) IsisThrow(stopped);
  return 0;
}

int32_t SDKDriverBaseC::SendGamma(SDKTagBaseC*) { return 0; }

int32_t SDKDriverBaseC::OnSendGamma(uint32_t number) { return SendGamma(GetTag(number)); }

// ---- Dither patterns ----

int32_t SDKDriverBaseC::OnReadDitherFile(uint32_t number, HWND owner) {
  SDKTagBaseC* tag = FindTag(number);
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  return ReadDitherFile(tag, FindTag(number - kHeightTagBelow), FindTag(number - kCountTagBelow), owner);
}

int32_t SDKDriverBaseC::ReadDitherFile(SDKTagBaseC* tag, SDKTagBaseC* heightTag, SDKTagBaseC* widthTag,
                                       HWND owner) {
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  const std::string path = AskForTableFile(this, owner, kDitherFiles);
  if (path.empty()) IsisThrow(ZIZ_ERR_CANCEL);
  return ReadDitherFileNamed(tag, heightTag, widthTag, path.c_str());
}

int32_t SDKDriverBaseC::ReadDitherFileNamed(SDKTagBaseC* tag, SDKTagBaseC* heightTag, SDKTagBaseC* widthTag,
                                            const char* file) {
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  SDKTableFileC table(file);
  const SDKDitherSize size = SDKReadDitherSize(table);
  if (widthTag && heightTag) {
    // The choices of one size tag may depend on the value of the other: width first, else height first.
    const int32_t widthFirst = IsisGuard([&] {
      RequireChoice(widthTag, size.width);
      widthTag->SetLong(0, size.width);
      RequireChoice(heightTag, size.height);
    });
    if (widthFirst < 0) {
      RequireChoice(heightTag, size.height);
      heightTag->SetLong(0, size.height);
      RequireChoice(widthTag, size.width);
    }
  } else {
    if (size.width != size.height) IsisThrow(ERR_BAD_ARGUMENT);
    RequireChoice(widthTag, size.width);
    RequireChoice(heightTag, size.height);
  }
  std::unique_ptr<void, RuntimeBlockFree> block(Dv1GlobalAlloc(kDitherBufferBytes, 0));
  if (!block) IsisThrow(ZIZ_ERR_NOMEM);
  auto* cells = static_cast<uint16_t*>(block.get());
  SDKReadDitherRows(table, size, cells);
  if (widthTag) widthTag->SetLong(0, size.width);
  if (heightTag) heightTag->SetLong(0, size.height);
  const int32_t count = size.width * size.height;
  tag->SetLong(0, 0);
  tag->SetValueCount(count);
  StoreValues(tag, cells, static_cast<size_t>(count));
  return 0;
}

int32_t SDKDriverBaseC::SendDither(SDKTagBaseC*) { return 0; }

int32_t SDKDriverBaseC::OnSendDither(uint32_t number) { return SendDither(GetTag(number)); }
