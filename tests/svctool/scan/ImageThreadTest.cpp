// The conversion thread: raw data blocks in, image blocks of whole lines out.

#include <gtest/gtest.h>

#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;

// Runs the conversion on the test's own thread: the data queue is filled first, with CMessageEnd
// last, then ImageThreadProc is called and its output read once it has returned. Described
// flattens the image queue into strings, so one comparison covers content, order and line count.
// LineOf describes one 8-bit sample per pixel, which is why width and bytes per line are the same
// number.
CSetting LineOf(int32_t bytesPerLine) {
  CSetting s;
  s.width = bytesPerLine;
  s.bytesPerLine = bytesPerLine;
  s.bitsPerSample = 8;
  s.samplesPerPixel = 1;
  return s;
}

std::unique_ptr<CMsgBuffer> Block(std::vector<uint8_t> bytes) { return std::make_unique<CMsgBuffer>(std::move(bytes)); }

// What the conversion thread put out, as a line of text per message.
std::vector<std::string> Described(CMessageQueue& queue) {
  std::vector<std::string> out;
  for (const auto& m : Drain(queue)) {
    switch (m->GetType()) {
      case kMsgLong: {
        const auto& o = static_cast<const CMessageLong&>(*m);
        out.push_back("option " + std::to_string(o.GetId()) + "=" + std::to_string(o.GetValue()));
        break;
      }
      case kMsgImage: {
        const auto& image = static_cast<const CMessageImage&>(*m);
        std::string text = "image " + std::to_string(image.height) + " lines:";
        for (uint8_t b : LineBytes(image)) text += " " + std::to_string(b);
        out.push_back(text);
        break;
      }
      case kMsgError: out.push_back("error " + static_cast<const CCmdError&>(*m).MessageText()); break;
      // Messages without a case of their own appear by number; in the expectations below a page
      // end reads "type 9" and the end "type 1".
      default: out.push_back("type " + std::to_string(m->GetType())); break;
    }
  }
  return out;
}

class ImageThread : public ScanTest {};

TEST_F(ImageThread, AHalfLineWaitsForTheNextBlock) {
  CScanner scanner;
  const std::vector<uint8_t> bytes = Sequence(16);
  // The first block gives two lines and leaves bytes 8 and 9 over. With the six bytes of the
  // second block they make 8, again two whole lines.
  scanner.GetDataQueue().Post(Block({bytes.begin(), bytes.begin() + 10}));  // 2.5 lines of 4
  scanner.GetDataQueue().Post(Block({bytes.begin() + 10, bytes.end()}));
  scanner.GetDataQueue().Post(std::make_unique<CMessagePageEnd>());
  scanner.GetDataQueue().Post(std::make_unique<CMessageEnd>());
  scanner.ImageThreadProc(LineOf(4));
  EXPECT_EQ(Described(scanner.GetImageQueue()),
            (std::vector<std::string>{"option 8=8", "option 10=4", "image 2 lines: 0 1 2 3 4 5 6 7",
                                      "image 2 lines: 8 9 10 11 12 13 14 15", "type 9", "type 1"}));
  EXPECT_EQ(scanner.GetReportQueue().GetCount(), 0u);
}

TEST_F(ImageThread, LineFormatOptionsAreAnnouncedAgainAndOthersPassOn) {
  CScanner scanner;
  CMessageQueue& data = scanner.GetDataQueue();
  // A line length of 2 arrives before any data, so it replaces the 4 of the settings and the first
  // block is cut into two lines.
  data.Post(std::make_unique<CMessageLong>(10, 2));
  data.Post(Block({1, 2, 3, 4}));
  data.Post(std::make_unique<CMessageLong>(2, 300));
  // The new depth is not passed on at once: it is announced, together with the line length, just
  // before the next image. That is why the error posted after it comes out ahead of it, while
  // option 2 keeps its place.
  data.Post(std::make_unique<CMessageLong>(8, 12));
  data.Post(std::make_unique<CCmdError>("device failed"));
  data.Post(Block({5, 6}));
  data.Post(std::make_unique<CMessageEnd>());
  scanner.ImageThreadProc(LineOf(4));
  EXPECT_EQ(Described(scanner.GetImageQueue()),
            (std::vector<std::string>{"option 8=8", "option 10=2", "image 2 lines: 1 2 3 4", "option 2=300",
                                      "error device failed", "option 8=12", "option 10=2", "image 1 lines: 5 6",
                                      "type 1"}));
}

TEST_F(ImageThread, APartLineAtThePageEndIsDroppedAndReported) {
  CScanner scanner;
  CMessageQueue& data = scanner.GetDataQueue();
  // Five bytes are one line of 4 and one byte over. If that byte were kept past the page end, the
  // second page would begin 5 6 7 8.
  data.Post(Block({1, 2, 3, 4, 5}));
  data.Post(std::make_unique<CMessagePageEnd>());
  data.Post(Block({6, 7, 8, 9}));
  data.Post(std::make_unique<CMessagePageEnd>());
  data.Post(std::make_unique<CMessageEnd>());
  scanner.ImageThreadProc(LineOf(4));
  EXPECT_EQ(Described(scanner.GetImageQueue()),
            (std::vector<std::string>{"option 8=8", "option 10=4", "image 1 lines: 1 2 3 4", "type 9",
                                      "image 1 lines: 6 7 8 9", "type 9", "type 1"}))
      << "the next page starts with its own bytes";
  // The image queue has been emptied by now, yet the report is still handed out here. Its text
  // carries the number of bytes dropped, 5 - 4 = 1.
  const auto report = scanner.GetNextImageMessage();
  ASSERT_TRUE(report);
  ASSERT_EQ(report->GetType(), kMsgString);
  EXPECT_EQ(static_cast<const CMessageString&>(*report).GetText(), "pData->GetSize() = 1");
}

}  // namespace
