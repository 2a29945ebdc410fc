#pragma once
// The M-470's feeder and scan head as a batch sees them: sheets wait in the tray; SCAN starts a batch
// over the windows it names; each READ of image data feeds the next sheet when none is under the
// head and hands out its raw lines (RawLines.h) until the page ends, which the READ that passes the
// end reports as a short transfer (ILI, the bytes not delivered as residue). Between pages the
// readiness page tells whether the next read may start, and the result pages tell what the device
// measured of the sheet: its size, its margins, the paper size (unknown for the first few reads).
// In a two-sided batch the result reads come once per side, front first; a panel read closes a side's
// set.
//
// The batch ends by its count (BATCH clear: one sheet; a document count), by STOP BATCH (the sheet under
// the head is finished, no further one is fed) or at the first READ that finds no sheet: that READ
// answers "medium not present" (for the service tool's speed batch with ILLEGAL REQUEST as its key). A script adds faults: a jam after some bytes of a page, a double feed
// at a page, a device that never gets ready again after a page.
//
// Not thread-safe: the device calls it under its own lock.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/RawLines.h"
#include "wire/ScanSettingsPages.h"
#include "wire/SenseData.h"

namespace m470sim::scan {

// One sheet in the tray: its front and, for two-sided batches, its back (blank paper when absent).
// The specs' offsets place the sheet in the device's frame: x from the feeder's left edge, y from
// the reading line, where the sheet's leading edge arrives. A window is read from its own
// left-top corner in that frame; a window whose top is negative (in two's complement) starts
// above the sheet and shows the backing first.
struct Sheet {
  pages::PageSpec front;
  std::optional<pages::PageSpec> back;
  // The service white plate (simulator/WhitePlate.cpp): fed into the path and ejected, never scanned as a page.
  bool whitePlate = false;
};

// The feeder's width: 8.5 inches.
inline constexpr double kFeederWidthMm = 215.9;

// The back the head reads: the sheet's own, or blank paper with the front's holes seen from behind.
pages::PageSpec BackSide(const Sheet& sheet);

// Where the other face of a sheet lying as `face` lies in the back head's image, which shows
// the sheet from below mirrored left to right: turned the other way, and as far from the feeder's
// other edge. A hole through the sheet is then at the mirrored place of both images.
void PlaceOtherFace(pages::PageSpec& other, const pages::PageSpec& face);

// Faults of a batch; pages count from 1 within the batch, 0 is never.
// Pages are counted from the script being set, across batches: a driver may start a batch per sheet.
struct ScanScript {
  uint32_t jamPage = 0;
  uint64_t jamAfterBytes = 0;       // bytes of that page delivered before it jams
  uint32_t doubleFeedPage = 0;      // its first READ reports the double feed
  uint32_t neverReadyAfterPage = 0; // after that page the readiness page answers "not ready" for ever
  uint32_t hardwareErrorPage = 0;   // its first READ reports a HARDWARE ERROR; the device stops
  uint32_t notReadyPage = 0;        // its first READ reports NOT READY (the cover opened); the device stops
  uint32_t paperSizeUnknownReads = 0;  // per page side: paper-size reads that answer the length unknown
  uint32_t cutPage = 0;             // that page ends early, maybe within a line: the sheet slipped out
  uint64_t cutAfterBytes = 0;       // bytes of that page delivered before its end
};

struct BatchSettings {
  wire::WindowDescriptor window;  // the first window SCAN named
  wire::ScanModeFields mode;
  wire::DropOutColors colors;     // the drop-out page: colours the device drops out or emphasises
  uint16_t mud = 1200;
  int32_t offsetMicrometres = 0;  // back reading line behind the front one
  // The service tool's speed batch: its end (no further sheet) is ILLEGAL REQUEST 3A/00, where a
  // driver's batch hears MEDIUM ERROR 3A/00.
  bool toolBatch = false;
};

class Feeder {
 public:
  static constexpr uint32_t kResultPageSize = 16;
  static constexpr uint32_t kLengthUnknown = 0xFFFFFFFF;
  // Drawn sheets are kept within a budget of their memory, so that a sheet read again (after a
  // jam, through another window, gray after colour) is not drawn again: both sides of an A4 sheet
  // at 300 dpi and one more side. Beyond it the memory of a sheet that went serves the next one:
  // a larger budget only made the first sheets of a batch take fresh memory, and kept it.
  static constexpr size_t kKeptSheetBytes = size_t{110} << 20;

  void Load(const Sheet& sheet) { m_Tray.push_back(sheet); }
  size_t Count() const { return m_Tray.size(); }
  void Clear() { m_Tray.clear(); }
  // Takes the white plate into the paper path when it is the next sheet.
  bool TakeWhitePlate() {
    if (m_Tray.empty() || !m_Tray.front().whitePlate) return false;
    m_Tray.pop_front();
    return true;
  }
  // The top sheet leaves the tray for the paper path; false when the tray is empty.
  bool TakeTop() {
    if (m_Tray.empty()) return false;
    m_Tray.pop_front();
    return true;
  }
  void SetScript(const ScanScript& script) {
    m_Script = script;
    m_ScriptPage = 0;
  }
  // The sensor that exposes every page (borrowed; none: the pages' own levels).
  void SetSensor(const sensor::SensorModel* model) { m_Sensor = model; }

  // A new batch; the sheet of an earlier one that was left under the head is ejected.
  void Start(const BatchSettings& settings);
  // STOP BATCH: no further sheet is fed.
  void Stop() { m_Stopped = true; }
  // OBJECT POSITION unload: the sheet under the head leaves, the batch ends.
  void Unload();
  bool Running() const { return m_Running; }
  // The next READ of image data takes a sheet from the tray.
  bool FeedsNextRead() const;
  uint32_t PagesFed() const { return m_Page; }

  // READ image of `length` bytes: the data delivered, and a sense when the READ does not end GOOD.
  // The data goes straight into room when it holds it (placed: how many bytes), else into dataIn.
  std::optional<wire::SenseData> ReadImage(uint32_t length, std::vector<uint8_t>& dataIn, std::span<uint8_t> room,
                                           size_t& placed);
  std::optional<wire::SenseData> ReadImage(uint32_t length, std::vector<uint8_t>& dataIn) {
    size_t placed = 0;
    return ReadImage(length, dataIn, {}, placed);
  }
  // The readiness page's byte.
  bool ReadyForNextRead() const;
  // Result pages: qualifier 0 the size the device found, 4 the paper size; nothing for another one.
  std::optional<std::array<uint8_t, kResultPageSize>> ResultPage(uint16_t qualifier);
  // A panel read closes the result reads of a side.
  void PanelRead();
  // The memory of the drawn sheets kept for pages read again (a sheet two pages share counts once).
  size_t KeptSheetBytes() const;

 private:
  bool FeedNext(std::optional<wire::SenseData>& refusal);
  bool CountReached() const;
  std::shared_ptr<const pages::PageGenerator> Render(const pages::PageSpec& spec);
  const pages::PageGenerator* ResultSource() const;

  std::deque<Sheet> m_Tray;
  ScanScript m_Script;
  uint32_t m_ScriptPage = 0;  // sheets fed since the script was set
  const sensor::SensorModel* m_Sensor = nullptr;
  BatchSettings m_Settings;
  bool m_Running = false;
  bool m_Stopped = false;
  bool m_InPage = false;
  uint32_t m_Page = 0;  // sheets fed in this batch
  RawGeometry m_Geometry;
  SideSource m_Front, m_Back;
  uint64_t m_Position = 0;
  std::vector<uint8_t> m_Line;  // the raw line the position is in
  uint32_t m_LineIndex = UINT32_MAX;
  RawScratch m_Scratch;
  uint32_t m_ResultSide = 0;
  uint32_t m_PaperSizeReads = 0;
  // Rendered sheets of recent pages, the most recently read first, so that a tray of the same
  // sheets renders each once.
  std::deque<std::shared_ptr<const pages::PageGenerator>> m_Rendered;
};

}  // namespace m470sim::scan
