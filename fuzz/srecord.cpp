// Firmware files (S-records) come from outside and end up in the scanner's flash. The first byte
// chooses what the rest is:
//   even: a file's text. Reading it accepts or refuses it with the tool's error only; an accepted
//         file's total is the sum of its records' bytes, and each of its lines parses and converts
//         the same through both record classes.
//   odd:  blocks { u8 type, u32 address, u8 where, u8 length, bytes }. Written as S1/S2/S3 lines
//         and read back, every record holds the block's bytes, and a flash block built from the
//         records holds what the last record over each address wrote. `where` odd folds the
//         address into a flash memory (S3 the main flash, S1/S2 the sub flash); the download's
//         blocks are then refused exactly when a byte lies outside both memories or in the
//         adjustment data, or none is there, else they are whole flash blocks holding what the last
//         record wrote, 0xFF elsewhere. The file ends with the end record of its widest addresses.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "svctool/firmware/AddressDataList.h"
#include "svctool/firmware/FirmwareLoad.h"
#include "svctool/firmware/FlashMap.h"
#include "svctool/scanner/CmdError.h"
#include "tests/svctool/firmware/SRecordText.h"

namespace {

// The bytes of a line, or a failure (and no bytes).
template <class Record>
std::pair<bool, std::vector<uint8_t>> Convert(std::string_view line) {
  Record r;
  r.Parse(line);
  try {
    r.ConvertData();
  } catch (const CCmdError&) {
    fuzz::Check(r.GetLength() == 0);
    return {true, {}};
  }
  return {false, {r.GetData(), r.GetData() + r.GetLength()}};
}

void ReadText(std::string_view text) {
  CAddressDataList list;
  uint64_t total = 0;
  try {
    total = list.ReadText(text, "fuzz.mot");
  } catch (const CCmdError&) {
    fuzz::Check(list.IsEmpty());
  }
  uint64_t sum = 0;
  for (const auto& r : list) {
    fuzz::Check(r->GetLength() == static_cast<size_t>(r->GetTextLength() / 2));
    sum += r->GetLength();
  }
  fuzz::Check(sum == total);
  // Both classes agree on every line, whatever it holds.
  size_t lines = 0;
  while (!text.empty() && lines++ < 64) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    fuzz::Check(Convert<CAddressData>(line) == Convert<CAddressDataEx>(line));
  }
}

// Checks that `data`, the image of [address, address + length), holds what the last record wrote
// there and 0xFF elsewhere; the count of written bytes inside. Whole runs at a time: a download's
// blocks are 64 KiB each.
size_t CheckImage(const std::map<uint32_t, uint8_t>& flash, uint32_t address, const uint8_t* data, size_t length) {
  static const std::vector<uint8_t> erased(CSolRFlash::kBlockSize, 0xFF);
  const uint64_t end = address + length;
  uint64_t at = address;
  size_t held = 0;
  const auto erasedUpTo = [&](uint64_t to) {
    while (at < to) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(to - at, erased.size()));
      fuzz::Check(std::memcmp(data + (at - address), erased.data(), n) == 0);
      at += n;
    }
  };
  for (auto it = flash.lower_bound(static_cast<uint32_t>(address)); it != flash.end() && it->first < end; ++it) {
    erasedUpTo(it->first);
    fuzz::Check(data[it->first - address] == it->second);
    at = uint64_t{it->first} + 1;
    ++held;
  }
  erasedUpTo(end);
  return held;
}

bool InFlash(uint32_t address) {
  return (address >= CSolRFlash::kBase && address - CSolRFlash::kBase < CSolRFlash::kBlockCount * CSolRFlash::kBlockSize) ||
         (address >= CBriskoSubFlash::kAddress && address - CBriskoSubFlash::kAddress < CBriskoSubFlash::kSize);
}

// The adjustment data keep the scanner's light curve: no firmware is written there.
bool InAdjustmentData(uint32_t address) {
  return address >= CSolRFlash::kAdjustDataAddress && address - CSolRFlash::kAdjustDataAddress < CSolRFlash::kAdjustDataMax;
}

void CheckDownloadBlocks(const std::string& text, const std::map<uint32_t, uint8_t>& flash) {
  const CSolRFlash main;
  const CBriskoSubFlash sub;
  const bool refused = flash.empty() || std::any_of(flash.begin(), flash.end(), [](const auto& b) {
                         return !InFlash(b.first) || InAdjustmentData(b.first);
                       });
  CFirmLoadJob job;
  try {
    job.PrepareText(text, "blocks.mot", &main, &sub);
  } catch (const CCmdError&) {
    fuzz::Check(refused && job.Blocks().empty());
    return;
  }
  fuzz::Check(!refused);
  size_t held = 0;
  uint64_t previous = 0;
  for (const auto& block : job.Blocks()) {
    const bool isSub = block->GetAddress() == CBriskoSubFlash::kAddress;
    fuzz::Check(block->GetLength() == (isSub ? CBriskoSubFlash::kSize : CSolRFlash::kBlockSize));
    // Main blocks in address order, the sub flash's last.
    fuzz::Check(isSub ? block.get() == job.Blocks().back().get() : block->GetAddress() >= previous);
    previous = block->GetAddress();
    held += CheckImage(flash, block->GetAddress(), block->GetData(), block->GetLength());
  }
  fuzz::Check(held == flash.size());
}

struct Block {
  int type;
  uint32_t address;
  std::vector<uint8_t> bytes;
};

void RoundTrip(fuzz::Input& in) {
  std::vector<Block> blocks;
  std::string text = "S00600004844521B\n";
  while (!in.Empty() && blocks.size() < 32) {
    Block b;
    b.type = 1 + in.U8() % 3;
    const uint32_t mask = b.type == 3 ? 0xFFFFFFFFu : (b.type == 2 ? 0xFFFFFFu : 0xFFFFu);
    b.address = in.U32() & mask;
    if (in.U8() & 1) {
      b.address = b.type == 3 ? CSolRFlash::kBase | (b.address & 0xFFFFFF)
                              : CBriskoSubFlash::kAddress | (b.address & (CBriskoSubFlash::kSize - 1));
    }
    const auto bytes = in.Bytes(in.U8() % (256 - 2 - b.type));
    b.bytes.assign(bytes.begin(), bytes.end());
    // A record past 4 GiB is refused; keep these inside.
    b.address = static_cast<uint32_t>(std::min<uint64_t>(b.address, (uint64_t{1} << 32) - b.bytes.size()));
    text += srec::RecordLine(b.type, b.address, b.bytes) + (blocks.size() % 2 ? "\r\n" : "\n");
    blocks.push_back(std::move(b));
  }
  // The end record of the widest address among the data: S3 data end with S7, S2 with S8, S1 with S9.
  int widest = 3;
  if (!blocks.empty()) {
    widest = std::max_element(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.type < b.type; })->type;
  }
  text += widest == 3 ? "S70500000000FA\n" : widest == 2 ? "S804000000FB\n" : "S9030000FC\n";

  // Every line is written well: only two records writing one byte refuse the file.
  std::map<uint32_t, uint8_t> flash;
  bool overlap = false;
  for (const Block& b : blocks) {
    for (size_t i = 0; i < b.bytes.size(); ++i) {
      overlap |= !flash.emplace(static_cast<uint32_t>(b.address + i), b.bytes[i]).second;
    }
  }
  CAddressDataList list;
  uint64_t total = 0;
  try {
    total = list.ReadText(text, "blocks.mot");
  } catch (const CCmdError&) {
    fuzz::Check(overlap && list.IsEmpty());
    return;
  }
  fuzz::Check(!overlap);
  fuzz::Check(list.GetCount() == blocks.size() + 2);
  uint64_t want = 0;
  for (const Block& b : blocks) want += b.bytes.size();
  fuzz::Check(total == want);

  CheckDownloadBlocks(text, flash);
  auto it = std::next(list.begin());
  uint64_t low = UINT64_MAX, high = 0;
  for (const Block& b : blocks) {
    const CAddressData& r = **it++;
    fuzz::Check(r.GetAddress() == b.address && r.GetLength() == b.bytes.size());
    fuzz::Check(IsSameData(r, CAddressData(b.address, b.bytes.data(), b.bytes.size())));
    if (!b.bytes.empty()) {
      low = std::min<uint64_t>(low, b.address);
      high = std::max<uint64_t>(high, uint64_t{b.address} + b.bytes.size());
    }
  }
  if (low >= high || high - low > (1u << 20)) return;
  CAddressData block(static_cast<uint32_t>(low), nullptr, static_cast<size_t>(high - low));
  size_t covered = 0;
  for (const auto& r : list) {
    covered = std::max(covered, GetOverlap(block, *r));
    CopyOverlap(block, *r);
  }
  fuzz::Check(covered > 0);
  fuzz::Check(CheckImage(flash, static_cast<uint32_t>(low), block.GetData(), block.GetLength()) == flash.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  if (in.U8() % 2 == 0) {
    ReadText(in.Text(in.Left()));
  } else {
    RoundTrip(in);
  }
  return 0;
}
