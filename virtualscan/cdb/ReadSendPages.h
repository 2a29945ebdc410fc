#pragma once
// READ(10) and SEND(10): the command blocks (one field table for both), the result pages that READ
// brings back and the SEND page.

#include "virtualscan/cdb/CdbData.h"

// The command set calls TransferDataType the data type code and DataTypeQualifier the transfer
// identification. Download, Back and ColorType share byte 4 with the high byte of DataTypeQualifier.
enum class TransferCdbField : uint8_t {
  TransferDataType,
  Download,
  Back,
  ColorType,
  TransferLength,
  DataTypeQualifier,
};

inline constexpr std::array<CdbFieldRow<TransferCdbField>, 6> kTransferCdbFields = {{
    {.id = TransferCdbField::TransferDataType, .name = "TransferDataType", .kind = CdbKind::Byte, .offset = 2},
    {.id = TransferCdbField::Download, .name = "Download", .kind = CdbKind::Bits, .offset = 4, .mask = 0x80},
    {.id = TransferCdbField::Back, .name = "Back", .kind = CdbKind::Bits, .offset = 4, .mask = 0x40},
    {.id = TransferCdbField::ColorType, .name = "ColorType", .kind = CdbKind::Bits, .offset = 4, .mask = 0x3F},
    {.id = TransferCdbField::TransferLength, .name = "TransferLength", .kind = CdbKind::U24, .offset = 6},
    {.id = TransferCdbField::DataTypeQualifier, .name = "DataTypeQualifier", .kind = CdbKind::U16, .offset = 4},
}};

class COxaReadCDB : public COxaCdbPage<TransferCdbField, kTransferCdbFields> {
 public:
  // Data types the virtual scanner reads itself.
  enum DataType : uint32_t {
    Image = 0x00,
    SizeResult = 0x80,    // size, margin and slant pages, by qualifier
    Panel = 0x84,         // the 8-byte panel page
    ServiceData = 0x8C,   // a 128-byte service data bank
    IsPaperInFeeder = 0x9C,
    ColorOrGray = 0xA0,   // the 8-byte colour-or-gray page
  };

  explicit COxaReadCDB(uint32_t dataType = Image, uint32_t qualifier = 0) { SetTransferDataType(dataType, qualifier); }

  // Becomes a READ of the type and qualifier; the types the device answers with a page of fixed size
  // get that size as their transfer length.
  bool SetTransferDataType(uint32_t dataType, uint32_t qualifier);
  uint32_t GetTransferLength() const { return GetDataContent(TransferCdbField::TransferLength); }
  bool SetTransferLength(uint32_t length) { return SetDataContent(TransferCdbField::TransferLength, length); }
};

class COxaSendCDB : public COxaCdbPage<TransferCdbField, kTransferCdbFields> {};

// Result pages of READ, one kind per group; the groups address the same bytes.
enum class ReadDataField : uint8_t {
  // size page, 16 bytes
  ULX = 1,
  ULY,
  Width,
  Length,
  // margin page, 16 bytes
  LeftMargin,
  TopMargin,
  RightMargin,
  BottomMargin,
  // colour-or-gray page, 8 bytes
  DCGResultFront,
  DCGColorLinesFront,
  DCGResultBack,
  DCGColorLinesBack,
  // slant page, 40 bytes
  LeftTopX,
  LeftTopY,
  RightTopX,
  RightTopY,
  LeftBottomX,
  LeftBottomY,
  RightBottomX,
  RightBottomY,
  SlantX,
  SlantY,
  // paper-in-feeder page, 1 byte
  PaperInFeeder,
};

inline constexpr std::array<CdbFieldRow<ReadDataField>, 23> kReadDataFields = {{
    {.id = ReadDataField::ULX, .name = "ULX", .kind = CdbKind::U32, .offset = 0},
    {.id = ReadDataField::ULY, .name = "ULY", .kind = CdbKind::U32, .offset = 4},
    {.id = ReadDataField::Width, .name = "Width", .kind = CdbKind::U32, .offset = 8},
    {.id = ReadDataField::Length, .name = "Length", .kind = CdbKind::U32, .offset = 12},

    {.id = ReadDataField::LeftMargin, .name = "LeftMargin", .kind = CdbKind::U32, .offset = 0},
    {.id = ReadDataField::TopMargin, .name = "TopMargin", .kind = CdbKind::U32, .offset = 4},
    {.id = ReadDataField::RightMargin, .name = "RightMargin", .kind = CdbKind::U32, .offset = 8},
    {.id = ReadDataField::BottomMargin, .name = "BottomMargin", .kind = CdbKind::U32, .offset = 12},

    {.id = ReadDataField::DCGResultFront, .name = "DCGResultFront", .kind = CdbKind::Byte, .offset = 0},
    {.id = ReadDataField::DCGColorLinesFront, .name = "DCGColorLinesFront", .kind = CdbKind::U16, .offset = 1},
    {.id = ReadDataField::DCGResultBack, .name = "DCGResultBack", .kind = CdbKind::Byte, .offset = 4},
    {.id = ReadDataField::DCGColorLinesBack, .name = "DCGColorLinesBack", .kind = CdbKind::U16, .offset = 5},

    {.id = ReadDataField::LeftTopX, .name = "LeftTopX", .kind = CdbKind::U32, .offset = 0},
    {.id = ReadDataField::LeftTopY, .name = "LeftTopY", .kind = CdbKind::U32, .offset = 4},
    {.id = ReadDataField::RightTopX, .name = "RightTopX", .kind = CdbKind::U32, .offset = 8},
    {.id = ReadDataField::RightTopY, .name = "RightTopY", .kind = CdbKind::U32, .offset = 12},
    {.id = ReadDataField::LeftBottomX, .name = "LeftBottomX", .kind = CdbKind::U32, .offset = 16},
    {.id = ReadDataField::LeftBottomY, .name = "LeftBottomY", .kind = CdbKind::U32, .offset = 20},
    {.id = ReadDataField::RightBottomX, .name = "RightBottomX", .kind = CdbKind::U32, .offset = 24},
    {.id = ReadDataField::RightBottomY, .name = "RightBottomY", .kind = CdbKind::U32, .offset = 28},
    {.id = ReadDataField::SlantX, .name = "SlantX", .kind = CdbKind::U32, .offset = 32},
    {.id = ReadDataField::SlantY, .name = "SlantY", .kind = CdbKind::U32, .offset = 36},

    {.id = ReadDataField::PaperInFeeder, .name = "PaperInFeeder", .kind = CdbKind::Byte, .offset = 0},
}};

class COxaReadData : public COxaCdbPage<ReadDataField, kReadDataFields> {
 public:
  static constexpr uint32_t kSizePageSize = 16;
  static constexpr uint32_t kMarginPageSize = 16;
  static constexpr uint32_t kColorOrGrayPageSize = 8;
  static constexpr uint32_t kSlantPageSize = 40;
  static constexpr uint32_t kPaperInFeederPageSize = 1;
};

enum class SendDataField : uint8_t { CustomColor, CustomRange };

inline constexpr std::array<CdbFieldRow<SendDataField>, 2> kSendDataFields = {{
    {.id = SendDataField::CustomColor, .name = "CustomColor", .kind = CdbKind::U32, .offset = 0},
    {.id = SendDataField::CustomRange, .name = "CustomRange", .kind = CdbKind::U32, .offset = 4},
}};

// A SEND page: a 256-entry table (identity until the driver's page is copied in), or the two words of
// a custom colour.
class COxaSendData : public COxaCdbPage<SendDataField, kSendDataFields> {
 public:
  static constexpr uint32_t kTableSize = 256;
  COxaSendData();
};
