#pragma once
// The marker records of a JPEG page stream and the scanner that repairs a stream as the device sends
// it, so that any decoder takes it: an APP0/JFIF segment with the page's resolution, the frame size
// from the page when the device left it 0, and an end marker where the data really ends.
//
// The scanner walks the header segment by segment from SOI (each segment's length counts itself;
// SOI, EOI and RSTn stand alone), so bytes inside a table are never taken for a marker, and it reads
// the scan data with byte stuffing (0xFF 0x00) in mind. Every read stays inside the given length.

#include <cstdint>

#include "framework/cmd/SDKCmdC.h"

enum JpegMarker : uint8_t {
  kJpegSoi = 0xD8,
  kJpegEoi = 0xD9,
  kJpegSof0 = 0xC0,
  kJpegDri = 0xDD,
  kJpegApp0 = 0xE0,
  kJpegSos = 0xDA,
  kJpegRst0 = 0xD0,
  kJpegRst7 = 0xD7,
};

struct CJpegSOF0Layout {
  static constexpr const char* kName = "SOF0";
  enum Id : uint32_t {
    MarkID, wLen, DataPrecision, Height, Width, NumberOfComponent, ComponentID, bitfield,
    SamplingFactorVertical, SamplingFactorHorizontal, QuantizationTableNum, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdWord("MarkID", 0xFFC0), SDKCmdWord("wLen"), SDKCmdByte("DataPrecision"), SDKCmdWord("Height"),
      SDKCmdWord("Width"), SDKCmdByte("NumberOfComponent"), SDKCmdByte("ComponentID"), SDKCmdHolder(),
      SDKCmdBits("SamplingFactorVertical", 0x0F), SDKCmdBits("SamplingFactorHorizontal", 0xF0),
      SDKCmdByte("QuantizationTableNum")};
};
using CJpegSOF0 = SDKCmdBlockT<CJpegSOF0Layout>;

struct CJpegDRILayout {
  static constexpr const char* kName = "DRI";
  enum Id : uint32_t { MarkID, wLen, RestartInterval, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {SDKCmdWord("MarkID", 0xFFDD), SDKCmdWord("wLen", 4),
                                                SDKCmdWord("RestartInterval")};
};
using CJpegDRI = SDKCmdBlockT<CJpegDRILayout>;

struct CJpegAPP0Layout {
  static constexpr const char* kName = "APP0";
  enum Id : uint32_t {
    MarkID, wLen, Identifier, MajorVersion, MinorVersion, UnitsForUse, XDensity, YDensity, ThumbnailWidth,
    ThumbnailHidth, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdWord("MarkID", 0xFFE0), SDKCmdWord("wLen", 16), SDKCmdString("JFIF", 5, std::string_view("JFIF\0", 5)),
      SDKCmdByte("MajorVersion", 1), SDKCmdByte("MinorVersion", 1), SDKCmdByte("UnitsForUse", 1),
      SDKCmdWord("XDensity"), SDKCmdWord("YDensity"), SDKCmdByte("ThumbnailWidth", 0),
      SDKCmdByte("ThumbnailHidth", 0)};
};
using CJpegAPP0 = SDKCmdBlockT<CJpegAPP0Layout>;

class CJpegMarkerScan {
 public:
  CJpegMarkerScan(uint8_t* buffer, uint32_t length) : m_Buffer(buffer), m_Length(length) {}

  // The marker's 0xFF byte, walking the header from SOI up to SOS or EOI; null when absent.
  uint8_t* FindMarker(uint8_t code);
  // The byte after the marker's segment; null when absent or when its segment passes the end.
  uint8_t* FindMarkerEnd(uint8_t code);
  // False without a whole SOF0; else reads the frame (size, the MCU's size) and the restart
  // interval of DRI, when there is one.
  bool Validate();
  // Ends the stream in EOI: over the restart marker that follows the page's last interval, at the
  // EOI that ends the scan (bytes after it are dropped), or, when neither is there, appended after
  // the data (-4500 without two bytes of room). Returns the stream's new length.
  uint32_t Terminate(uint32_t capacity);

  uint32_t Length() const { return m_Length; }
  int32_t Width() const { return m_Width; }
  int32_t Height() const { return m_Height; }
  int32_t RestartInterval() const { return m_Restart; }
  uint8_t LastMarker() const { return m_LastMarker; }
  uint32_t LastSegmentLength() const { return m_LastSegment; }

 private:
  // Offset of SOI, or m_Length.
  uint32_t Soi() const;
  // Walks the header; offset of the marker, or m_Length. `end` gets the offset after its segment.
  uint32_t Walk(uint8_t code, uint32_t* end);
  // Offset of the scan data: after the SOS segment, else after the last whole header segment.
  uint32_t ScanStart();

  uint8_t* m_Buffer;
  uint32_t m_Length;
  uint8_t m_LastMarker = 0;
  uint32_t m_LastSegment = 0;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_McuWidth = 8;
  int32_t m_McuHeight = 8;
  int32_t m_Restart = 0;
};

// Repairs the stream in place: bytes before SOI are dropped, an APP0/JFIF segment with the given
// densities is put right after SOI when there is none, a frame size of 0 is taken from the page,
// and the stream is ended in EOI. The buffer holds `size` bytes and has room for `capacity` (20
// more than size are always enough). Returns the new size; -4433 for a stream without SOI or SOF0.
uint32_t RepairJpegStream(uint8_t* buffer, uint32_t size, uint32_t capacity, int32_t xDpi, int32_t yDpi,
                          int32_t pageWidth, int32_t pageLength);
