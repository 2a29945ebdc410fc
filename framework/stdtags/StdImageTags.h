#pragma once
// Standard tags of the image: its mode over the depth tags, compression, planar configuration,
// fill order, dither and palettes. Several report a different value to the scan (GetScanLong):
// what the device is asked for when the framework converts the image afterwards.

#include <vector>

#include "framework/stdtags/SDKStdTagC.h"

// Whether the application restricted a long tag's choices.
bool SDKStdHasModifications(const SDKTagBaseC* tag);

// The mode word over SamplesPerPixel, BitsPerSample, PhotoMetric, ScanBitsPerPixel and
// ColorReductMethod.
class SDKStdModeC : public SDKStdLongC {
 public:
  explicit SDKStdModeC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  int32_t GetLong(int32_t i) const override;
  void SetLong(int32_t i, int32_t mode) override;
  const char* GetChoiceText(int32_t k, int32_t mask) const override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  bool ResetAllToDefault() override;
  // The modes whose parts survive the applications' restrictions of the four part tags.
  virtual std::vector<SDKLongC> FilterChoices(const std::vector<SDKLongC>& modes) const;

 private:
  std::vector<SDKLongC> OfferedModes() const;
  // Runs `op` on each part tag that exists; true when one ran.
  template <class Op>
  void ForEachPart(Op op);
};

class SDKStdSamplesPerPixelC : public SDKStdLongC {
 public:
  explicit SDKStdSamplesPerPixelC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  int32_t GetScanLong(int32_t i) override;
};

class SDKStdBitsPerSampleC : public SDKStdLongC {
 public:
  explicit SDKStdBitsPerSampleC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  int32_t GetScanLong(int32_t i) override;
};

class SDKStdPhotoMetricC : public SDKStdLongC {
 public:
  explicit SDKStdPhotoMetricC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  int32_t GetScanLong(int32_t i) override;
};

class SDKStdScanBitsPerPixelC : public SDKStdLongC {
 public:
  explicit SDKStdScanBitsPerPixelC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
};

class SDKStdModeLimitC : public SDKStdLongC {
 public:
  explicit SDKStdModeLimitC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
};

class SDKStdCompressionC : public SDKStdLongC {
 public:
  explicit SDKStdCompressionC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  int32_t GetScanLong(int32_t i) override;
};

class SDKStdGroup3OptionsC : public SDKStdLongC {
 public:
  explicit SDKStdGroup3OptionsC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  uint16_t GetNumber() const override;
  SDKChoicePtrC GetChoices() const override;
};

class SDKStdKFactorC : public SDKStdLongC {
 public:
  explicit SDKStdKFactorC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  bool IsAvailable() const override;
};

class SDKStdPlanarConfigurationC : public SDKStdLongC {
 public:
  explicit SDKStdPlanarConfigurationC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  bool IsAvailable() const override;
  int32_t GetScanLong(int32_t i) override;
};

class SDKStdFillOrderC : public SDKStdLongC {
 public:
  explicit SDKStdFillOrderC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  int32_t GetScanLong(int32_t) override { return F().m_FillOrder; }
};

class SDKStdDitherC : public SDKStdC<SDKTagAsciiC> {
 public:
  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_DITHER; }
  const char* GetName() const override { return "Dither"; }
  SDKChoicePtrC GetChoices() const override;
  bool IsAvailable() const override;
  const char* GetDisabledValue() const override;
};

class SDKStdColorReductMethodC : public SDKStdLongC {
 public:
  explicit SDKStdColorReductMethodC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  bool IsAvailable() const override;
};

// The palette of a palette image as 16-bit levels, the same map the scan sends down the pipe.
class SDKStdColorMapC : public SDKStdLongC {
 public:
  explicit SDKStdColorMapC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  int32_t GetLong(int32_t i) const override;
  bool ResetAllToDefault() override { return Driver().IsTagBusy(); }
};

// The palette value i of a map of `count` entries per colour (48 or 768 values in all).
int32_t SDKStdColorMapValue(int32_t i, int32_t bitsPerSample, int32_t scanBitsPerPixel);
