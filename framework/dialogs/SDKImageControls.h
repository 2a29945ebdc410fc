#pragma once
// Three picture controls: the owner-draw control ("SDKOwnerDraw": "number[,export]", every message
// of its window handed to a function of the driver module), the image list ("SDKImageList":
// "tag,base", the bitmap "<base><value>" of the tag's current value; a click steps the tag to its
// next choice) and the animation host ("SDKAnimate": the frame-by-frame painter inside).

#include <cstdint>
#include <string>
#include <vector>

#include "framework/dialogs/SDKCommonControls.h"
#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/dialogs/SDKNamedHooks.h"

class SDKImageC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  static constexpr size_t kMaxExportName = 259;
  // The message the control sends itself at every refresh (WM_USER + 100).
  static constexpr platform::UINT kRefreshMessage = 0x0400 + 100;

  void Refresh(int32_t full) override;
  void ParseText(const char* text) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  const std::string& ExportName() const { return m_ExportName; }
  int32_t UserNumber() const { return m_User; }
  bool HasExport() const { return m_Export != nullptr; }

 protected:
  bool BindsTag() const override { return false; }
  // Kept for the export's creation message.
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override {
    m_Creation = create;
    return 0;
  }
  void AfterCreate() override;

 private:
  platform::ui::LRESULT CallExport(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  std::string m_ExportName;
  SDKOwnerDrawFunc m_Export = nullptr;
  int32_t m_User = 0;
  const platform::ui::CREATESTRUCTA* m_Creation = nullptr;
};

class SDKImageListC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  ~SDKImageListC() override;

  // Option bits.
  static constexpr uint32_t kMask = 0x01;
  static constexpr uint32_t kShrink = 0x02;
  static constexpr uint32_t kCentreHorizontally = 0x04;
  static constexpr uint32_t kCentreVertically = 0x08;
  static constexpr uint32_t kClear = 0x10;

  void Refresh(int32_t full) override;
  void OnCommand() override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;

  uint32_t Options() const { return m_Options; }
  int32_t ShrinkFactor() const { return m_ShrinkFactor; }
  // The values that have an image, in the image list's order.
  const std::vector<int32_t>& Values() const { return m_Values; }
  // The image size of the list (0 x 0 before the first image).
  int32_t ImageWidth() const { return m_ImageWidth; }
  int32_t ImageHeight() const { return m_ImageHeight; }
  int32_t IndexShown() const { return m_IndexShown; }
  int32_t IndexToShow() const { return m_IndexToShow; }
  platform::ui::HIMAGELIST Images() const { return m_Images; }

  // The size a bitmap gets in a client area of w x h with shrinking on: no larger than the area,
  // then the factor (per cent) applied to each side when that leaves it between 0 and the side.
  static void ShrunkSize(int32_t bitmapWidth, int32_t bitmapHeight, int32_t clientWidth, int32_t clientHeight,
                         int32_t factor, int32_t* width, int32_t* height);
  // Area-weighted resampling of top-down 32-bit pixels (the three colour channels; the result is
  // opaque): each target pixel is the mean of the source area it covers, rounded.
  static std::vector<uint32_t> Resample(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight,
                                        int32_t width, int32_t height);

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;

 private:
  void ReadOptions();
  void Build();
  void AddBitmap(const std::string& name, int32_t value);
  void Draw(const platform::ui::DRAWITEMSTRUCT* item);
  void Step();
  void ToggleFocusRect();

  SDKCommonControls m_Common;
  platform::ui::HIMAGELIST m_Images = nullptr;
  bool m_Built = false;
  int32_t m_ImageWidth = 0;
  int32_t m_ImageHeight = 0;
  int32_t m_IndexShown = -1;
  int32_t m_IndexToShow = -1;
  uint32_t m_Options = 0;
  platform::ui::HBITMAP m_Background = nullptr;
  int32_t m_ShrinkFactor = 100;
  std::vector<int32_t> m_Values;
};

class SDKAnimateC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  void ParseText(const char*) override {}
  platform::ui::HWND Painter() const { return m_Inner; }

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  const void* m_Frames[1] = {nullptr};
  int32_t m_FrameCount = 0;
};
