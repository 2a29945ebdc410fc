#pragma once
// Page-type detection: of a page's colour window and its black-and-white window only the one that
// suits the page goes to the application. The device says, for the sheet it scanned, whether it
// is a colour page; the answer is asked once a page and kept until the page's end.

#include <cstdint>

class OxaDriverC;

class AutoColorC {
 public:
  static constexpr int32_t kNotAsked = -1;
  static constexpr int32_t kColourPage = 256;
  static constexpr int32_t kMonoPage = 768;

  void SetParams(const int32_t (&values)[5]);
  // A new page: nothing asked, nothing sent.
  void Reset();
  // The kept answer, or the device's (a failed question leaves 0: every window is skipped).
  int32_t GetColorResult(OxaDriverC& driver);
  // Whether the current window's image goes to the application.
  bool SkipImageTransfer(OxaDriverC& driver);
  // Marks the current window's image for the data path as delivered or dropped (the skip tag that
  // the queue's first stage follows) and records which of the two it was; true when delivered.
  bool PutImageTags(OxaDriverC& driver);

  // A window of the page was dropped.
  bool m_SkipIdSent = false;
  // A window of the page was delivered: the last window is then judged by its own image too.
  bool m_SkipDone = false;
  bool m_PageSent = false;
  int32_t m_ColorResult = kNotAsked;

 private:
  int32_t m_Params[5] = {};
};
