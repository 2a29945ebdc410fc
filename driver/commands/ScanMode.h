/*
 * Describes two six-byte commands and four 20-byte parameter pages as compile-time field tables,
 * from which SDKCmdBlockT makes the block types. Each layout pairs an Id enum with kFields in the
 * same order, so an Id gives a field's place in the table and not its byte offset. SDKCmdHolder
 * opens a byte, and the SDKCmdBits entries after it are masks within that byte. A DEFINE command
 * carries one of the pages as its data, while GET SCAN MODE asks for a page by its code. The
 * static asserts at the end tie the tables to their lengths on the wire.
 */
#pragma once
// DEFINE SCAN MODE (0xD6) and GET SCAN MODE (0xD5): the vendor mode pages of the scanner, 20 bytes
// each, one page per command. Every page starts with a 4-byte mode parameter header (bytes 0-2
// reserved, byte 3 the block descriptor length 0), then its code in bits 0-5 of byte 4 and its
// length (14) in byte 5:
//   0x32 scan mode: sides, batch, automatic size, manual feed and the batch count
//   0x36 drop-out and emphasis colours, edge emphasis and the binarisation filter
//   0x30 add-on functions: double feed, staple, deskew, colour detection, moire, background, re-read
// The device reads the same bytes through wire/ScanSettingsPages.h.

#include <cstdint>

#include "framework/cmd/SDKCmdC.h"

// Both commands take this as their default transfer length. The page lengths are written as a
// literal 14, which is 20 less the 4 header bytes and the 2 bytes of code and length, so a change
// here has to be carried into each page table by hand.
inline constexpr uint8_t kScanModePageLength = 20;
// The codes have to fit the six-bit mask 0x3F. Where a page also has Renewal at 0x80, both share
// byte 4: 0x32 with Renewal set reads 0xB2, so mask the byte before comparing it with a code.
inline constexpr uint8_t kPageCodeAddOn = 0x30;
inline constexpr uint8_t kPageCodeScanMode = 0x32;
inline constexpr uint8_t kPageCodeDropOut = 0x36;

struct DefineScanModeCDBLayout {
  static constexpr const char* kName = "DefineScanModeCDB";
  // Keep the entries in step with kFields, holders and reserved runs included. The number in a
  // bitfield or reserved name is the byte it starts at: bitfield5 is the last of the six bytes.
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, PF, reserved_2, ParameterListLength, bitfield5, VendorUnique, Flag, Link,
    kFieldCount
  };
  // ParameterListLength starts at 20, the size shared by the pages below, so the same CDB serves
  // whichever page is sent; the code inside the data tells the device which one it is.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0xD6), SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),           SDKCmdBits("PF", 0x10, 1),
      SDKCmdReserved("reserved_2", 2),   SDKCmdByte("ParameterListLength", kScanModePageLength),
      SDKCmdHolder(),                    SDKCmdBits("VendorUnique", 0xC0),
      SDKCmdBits("Flag", 0x02),          SDKCmdBits("Link", 0x01),
  };
};
using DefineScanModeCDB = SDKCmdBlockT<DefineScanModeCDBLayout>;

// PageCode defaults to 0x32, so a read of the drop-out or add-on page needs it set to 0x36 or 0x30
// first.
struct GetScanModeCDBLayout {
  static constexpr const char* kName = "GetScanModeCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, bitfield2, PageCode, reserved_3, AllocationLength, bitfield5, VendorUnique, Flag,
    Link, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0xD5), SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),           SDKCmdHolder(),
      SDKCmdBits("PageCode", 0x3F, kPageCodeScanMode), SDKCmdReserved("reserved_3", 1),
      SDKCmdByte("AllocationLength", kScanModePageLength), SDKCmdHolder(),
      SDKCmdBits("VendorUnique", 0xC0),  SDKCmdBits("Flag", 0x02),
      SDKCmdBits("Link", 0x01),
  };
};
using GetScanModeCDB = SDKCmdBlockT<GetScanModeCDBLayout>;

// Page 0x32 as the driver sends it.
struct DefineScanModeDataLayout {
  static constexpr const char* kName = "DefineScanModeData";
  enum Id : uint32_t {
    reserved_0, BlockDescriptorLength, bitfield4, Renewal, PageCode, PageLength, ScanSide, BothScanMode, reserved_8,
    bitfield10, MF, BATCH, AUTO_SIZE, Platen, reserved_11, MaximumNumberOfDocumentsInBatchMode, bitfield14,
    Separation, AmountOfMargin, reserved_17, kFieldCount
  };
  // Offsets follow from adding up the widths: MF to Platen share byte 10, the count word takes
  // bytes 12 and 13, and the margin word bytes 15 and 16. With BATCH and AUTO_SIZE set, byte 10 is
  // 0x60.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_0", 3), SDKCmdByte("BlockDescriptorLength"),
      SDKCmdHolder(), SDKCmdBits("Renewal", 0x80), SDKCmdBits("PageCode", 0x3F, kPageCodeScanMode),
      SDKCmdByte("PageLength", 14), SDKCmdByte("ScanSide"), SDKCmdByte("BothScanMode"),
      SDKCmdReserved("reserved_8", 2),
      SDKCmdHolder(), SDKCmdBits("MF", 0x80), SDKCmdBits("BATCH", 0x40), SDKCmdBits("AUTO_SIZE", 0x20),
      SDKCmdBits("Platen", 0x10),
      SDKCmdReserved("reserved_11", 1), SDKCmdWord("MaximumNumberOfDocumentsInBatchMode"),
      SDKCmdHolder(), SDKCmdBits("Separation", 0x80),
      SDKCmdWord("AmountOfMargin"), SDKCmdReserved("reserved_17", 3),
  };
};
using DefineScanModeData = SDKCmdBlockT<DefineScanModeDataLayout>;

// Page 0x32 as GET SCAN MODE reads it back (and SetManualFeedMode writes it again).
struct ScanModeDataLayout {
  static constexpr const char* kName = "ScanModeData";
  // These Ids cannot be swapped with those of DefineScanModeData: without a Renewal entry,
  // PageCode is 3 here and 4 there.
  enum Id : uint32_t {
    reserved_0, BlockDescriptorLength, bitfield4, PageCode, PageLength, ScanSide, Reserved, reserved_8, bitfield10,
    MF, BATCH, AUTO_SIZE, reserved_11, MaximumNumberOfDocumentsInBatchMode, reserved_14, AmountOfMargin,
    reserved_17, kFieldCount
  };
  // The offsets match the sent page, but Renewal, Platen and Separation have no field here, and
  // byte 7, BothScanMode in the sent page, is named Reserved. Code that writes this block back
  // cannot set them by those names.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_0", 3), SDKCmdByte("BlockDescriptorLength"),
      SDKCmdHolder(), SDKCmdBits("PageCode", 0x3F, kPageCodeScanMode),
      SDKCmdByte("PageLength", 14), SDKCmdByte("ScanSide"), SDKCmdByte("Reserved"),
      SDKCmdReserved("reserved_8", 2),
      SDKCmdHolder(), SDKCmdBits("MF", 0x80), SDKCmdBits("BATCH", 0x40), SDKCmdBits("AUTO_SIZE", 0x20),
      SDKCmdReserved("reserved_11", 1), SDKCmdWord("MaximumNumberOfDocumentsInBatchMode"),
      SDKCmdReserved("reserved_14", 1), SDKCmdWord("AmountOfMargin"), SDKCmdReserved("reserved_17", 3),
  };
};
using ScanModeData = SDKCmdBlockT<ScanModeDataLayout>;

struct DefineScanModeDataDropOutLayout {
  static constexpr const char* kName = "DefineScanModeDataDropOut";
  enum Id : uint32_t {
    reserved_0, BlockDescriptorLength, bitfield4, Renewal, DropOutPageCode, DropOutPageLength, reserved_6,
    EdgeEmphasisIntensity, reserved_8, AEIntensity, reserved_10, FrontDropOutColor, BackDropOutColor,
    FrontEmphasisColor, BackEmphasisColor, FrontFilterMode, BackFilterMode, bitfield17, TextEmphasis,
    ComplementThinLine, EraseNotch, EraseWhiteDot, EraseBlackDot, reserved_18, kFieldCount
  };
  // Bytes 11 to 16 hold front and back pairs: drop-out colour, emphasis colour, filter mode. Byte
  // 17 packs five flags, so TextEmphasis with EraseNotch gives 0x14.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_0", 3), SDKCmdByte("BlockDescriptorLength"),
      SDKCmdHolder(), SDKCmdBits("Renewal", 0x80), SDKCmdBits("DropOutPageCode", 0x3F, kPageCodeDropOut),
      SDKCmdByte("DropOutPageLength", 14), SDKCmdReserved("reserved_6", 1), SDKCmdByte("EdgeEmphasisIntensity"),
      SDKCmdReserved("reserved_8", 1), SDKCmdByte("AEIntensity"), SDKCmdReserved("reserved_10", 1),
      SDKCmdByte("FrontDropOutColor"), SDKCmdByte("BackDropOutColor"), SDKCmdByte("FrontEmphasisColor"),
      SDKCmdByte("BackEmphasisColor"), SDKCmdByte("FrontFilterMode"), SDKCmdByte("BackFilterMode"),
      SDKCmdHolder(), SDKCmdBits("TextEmphasis", 0x10), SDKCmdBits("ComplementThinLine", 0x08),
      SDKCmdBits("EraseNotch", 0x04), SDKCmdBits("EraseWhiteDot", 0x02), SDKCmdBits("EraseBlackDot", 0x01),
      SDKCmdReserved("reserved_18", 2),
  };
};
using DefineScanModeDataDropOut = SDKCmdBlockT<DefineScanModeDataDropOutLayout>;

struct DefineScanModeDataAddonLayout {
  static constexpr const char* kName = "DefineScanModeDataAddon";
  enum Id : uint32_t {
    reserved_0, BlockDescriptorLength, bitfield4, AddOnPageCode, AddOnPageLength,
    bitfield6, Endorser, Addon, Imprinter,
    bitfield7, DeskewDetect, Deskew, StapleDetect, DFDultrasonic, DFDthickness, DFDlength,
    bitfield8, DetectColorOrGray, MICREnable, Patchcode, Barcode,
    bitfield9, HighSpdReduceMoire, HighQtyReduceMoire, RemoveBackPage, ContinueScan, ReSampling, AutoNewFile,
    VerifyScan, ReSamplingTraditional,
    DetectColorOrGray1, DetectColorOrGray2, DetectColorOrGray3, DetectColorOrGray4, RemoveBackPageSetting,
    reserved_15, kFieldCount
  };
  // Four flag bytes, 6 to 9, come before five value bytes, 10 to 14. Unrelated functions share a
  // flag byte, so changing one must keep the others: Deskew with DFDlength makes byte 7 0x21.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_0", 3), SDKCmdByte("BlockDescriptorLength"),
      SDKCmdHolder(), SDKCmdBits("AddOnPageCode", 0x3F, kPageCodeAddOn), SDKCmdByte("AddOnPageLength", 14),
      SDKCmdHolder(), SDKCmdBits("Endorser", 0x04), SDKCmdBits("Addon", 0x02), SDKCmdBits("Imprinter", 0x01),
      SDKCmdHolder(), SDKCmdBits("DeskewDetect", 0x40), SDKCmdBits("Deskew", 0x20), SDKCmdBits("StapleDetect", 0x10),
      SDKCmdBits("DFDultrasonic", 0x04), SDKCmdBits("DFDthickness", 0x02), SDKCmdBits("DFDlength", 0x01),
      SDKCmdHolder(), SDKCmdBits("DetectColorOrGray", 0x80), SDKCmdBits("MICREnable", 0x04),
      SDKCmdBits("Patchcode", 0x02), SDKCmdBits("Barcode", 0x01),
      SDKCmdHolder(), SDKCmdBits("HighSpdReduceMoire", 0x80), SDKCmdBits("HighQtyReduceMoire", 0x40),
      SDKCmdBits("RemoveBackPage", 0x20), SDKCmdBits("ContinueScan", 0x10), SDKCmdBits("ReSampling", 0x08),
      SDKCmdBits("AutoNewFile", 0x04), SDKCmdBits("VerifyScan", 0x02), SDKCmdBits("ReSamplingTraditional", 0x01),
      SDKCmdByte("DetectColorOrGray1"), SDKCmdByte("DetectColorOrGray2"), SDKCmdByte("DetectColorOrGray3"),
      SDKCmdByte("DetectColorOrGray4"), SDKCmdByte("RemoveBackPageSetting"), SDKCmdReserved("reserved_15", 5),
  };
};
using DefineScanModeDataAddon = SDKCmdBlockT<DefineScanModeDataAddonLayout>;

// A missing or surplus byte in a table stops the build here. Two swapped entries of equal width
// still pass, so their order has to be checked by eye.
static_assert(DefineScanModeCDB::kLength == 6 && GetScanModeCDB::kLength == 6);
static_assert(DefineScanModeData::kLength == kScanModePageLength && ScanModeData::kLength == kScanModePageLength);
static_assert(DefineScanModeDataDropOut::kLength == kScanModePageLength);
static_assert(DefineScanModeDataAddon::kLength == kScanModePageLength);
