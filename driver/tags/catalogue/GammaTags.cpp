// Declaration orders 131-164: the gamma channel selector, the eight gamma tables (256 entries:
// entry i is the output level for input level i) with their lengths, the gamma mode and factor of
// each channel and of the selected one, the factor in tenths, the gamma switch and the dialog
// switch. While Gamma reads 0 the selector, the modes and the factor controls are unavailable.
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

using namespace tagrow;

namespace {

// Capabilities that give the device's channels.
constexpr int32_t kCapsGray = 1100;
// Gray and colour are asked for separately, so a device may have either kind of channel, or both.
constexpr int32_t kCapsColour = 1200;
constexpr int32_t kCapsDriverWord = 11100;
// The Window tag tests this same bit of word 11100 to decide whether to offer several windows.
constexpr int32_t kCapsDuplex = 0x80;
// Added to a front channel's number to give the back one. It equals kCapsDuplex by value, but it
// is a channel offset and not a flag.
constexpr int32_t kBackSide = 128;

// Builds the GammaColor list from what the device reports: 1 is gray and 2, 3 and 4 are the
// colours, with the back side 128 higher. A duplex device with gray and colour gets 1, 2, 3, 4,
// 129, 130, 131, 132; a simplex device with colour alone gets 2, 3, 4.
SDKChoicePtrC Channels(const CatalogueTagI& t) {
  OxaDriverC& d = t.Driver();
  std::vector<SDKLongC> channels;
  const bool duplex = (d.GetCapsLong(kCapsDriverWord, 0) & kCapsDuplex) != 0;
  for (int32_t side : {0, kBackSide}) {
    if (side != 0 && !duplex) break;
    if (d.GetCapsLong(kCapsGray, 0) != 0) channels.push_back(side + 1);
    if (d.GetCapsLong(kCapsColour, 0) != 0) {
      for (int32_t colour : {2, 3, 4}) channels.push_back(side + colour);
    }
  }
  // The default is the first channel found, so a device without gray starts at 2. The empty case
  // has to be tested first, since front() on an empty vector is undefined.
  const int32_t first = channels.empty() ? 1 : static_cast<int32_t>(channels.front());
  // The vector ends with this call, so the list cannot be built over a bare pointer as is done
  // with static arrays.
  return SDKStdOwnedList(channels, first, t.ChoiceManager());
}

// GammaMode 1 means a factor and 0 a drawn curve. This test and CurveDialogShown are never true
// together, and while Gamma is 0 both are false.
bool FactorShown(const CatalogueTagI& t) { return t.LongOf("Gamma") != 0 && t.LongOf("GammaMode") == 1; }
bool CurveDialogShown(const CatalogueTagI& t) { return t.LongOf("Gamma") != 0 && t.LongOf("GammaMode") == 0; }

// Each entry is a level from 0 to 255, and the last argument gives the tag 256 default values, one
// for each input level. The tables are available even while Gamma is 0, so they can be filled
// before the switch is turned on.
constexpr TagRowC Table(const char* name, uint16_t number, const char* behaviour) {
  return {.name = name, .number = number, .behaviour = behaviour, .broadcast = true, .saved = Saved::kYes,
          .choices = Beside<[] { return Range(Val(0), Val(255), Val(1), Val(0), 256); }>, .available = Always()};
}
// The length has one permitted value, 256, which must agree with the number of defaults in Table.
constexpr TagRowC Length(const char* name, uint16_t number, const char* behaviour) {
  return {.name = name, .number = number, .behaviour = behaviour, .saved = Saved::kYes,
          .choices = Beside<[] { return List({256}, Val(256)); }>, .available = Always()};
}
// The disabled value -1 lies outside the choices 0 and 1, so a reader can tell a mode that is
// unavailable from one that is set.
constexpr TagRowC Mode(const char* name, const char* behaviour) {
  return {.name = name, .behaviour = behaviour, .broadcast = true, .saved = Saved::kYes,
          .choices = Beside<[] { return List({0, 1}, Val(1)); }>, .available = WhileNonZero("Gamma"),
          .disabled = Disabled(-1)};
}
// A channel's own factor is available whatever Gamma or its mode says; the conditions apply to
// GammaFactor, which serves the selected channel.
constexpr TagRowC Factor(const char* name, const char* behaviour) {
  return {.name = name, .kind = Kind::kRational, .behaviour = behaviour, .broadcast = true, .saved = Saved::kYes,
          .choices = Beside<[] { return AnyRat(1, 1); }>, .available = Always()};
}

// The rows stand in declaration order, from GammaColor at 131 to GammaOpenDialogEnabled at 164.
// GammaFactorLong shows the factor in tenths: 2 to 50 means 0.2 to 5.0, and both its default and
// its disabled value of 10 mean 1.0, matching the 1/1 of GammaFactor, through which its
// availability goes. Gamma itself is available at all times, because the other controls depend on
// it and it could not be switched on otherwise.
const TagRowC kRows[] = {
    {.name = "GammaColor", .behaviour = "GammaColorC", .choices = Beside<[] { return BuiltBy(&Channels); }>,
     .available = WhileNonZero("Gamma")},
    Table("GammaGrayFront", TAG_GAMMA_GRAY_FRONT, "GammaGrayFrontC"),
    Table("GammaGrayBack", TAG_GAMMA_GRAY_BACK, "GammaGrayBackC"),
    Length("GammaGrayLength", TAG_GAMMA_GRAY_LENGTH, "GammaGrayLengthC"),
    Table("GammaRedFront", TAG_GAMMA_RED_FRONT, "GammaRedFrontC"),
    Table("GammaGreenFront", TAG_GAMMA_GREEN_FRONT, "GammaGreenFrontC"),
    Table("GammaBlueFront", TAG_GAMMA_BLUE_FRONT, "GammaBlueFrontC"),
    Table("GammaRedBack", TAG_GAMMA_RED_BACK, "GammaRedBackC"),
    Table("GammaGreenBack", TAG_GAMMA_GREEN_BACK, "GammaGreenBackC"),
    Table("GammaBlueBack", TAG_GAMMA_BLUE_BACK, "GammaBlueBackC"),
    Length("GammaRedLength", TAG_GAMMA_RED_LENGTH, "GammaRedLengthC"),
    Length("GammaGreenLength", TAG_GAMMA_GREEN_LENGTH, "GammaGreenLengthC"),
    Length("GammaBlueLength", TAG_GAMMA_BLUE_LENGTH, "GammaBlueLengthC"),
    {.name = "GammaMode", .behaviour = "GammaModeC", .choices = Beside<[] { return List({0, 1}, Val(1)); }>,
     .available = WhileNonZero("Gamma"), .disabled = Disabled(-1)},
    Mode("GammaModeGrayFront", "GammaModeGrayFrontC"),
    Mode("GammaModeGrayBack", "GammaModeGrayBackC"),
    Mode("GammaModeRedFront", "GammaModeRedFrontC"),
    Mode("GammaModeGreenFront", "GammaModeGreenFrontC"),
    Mode("GammaModeBlueFront", "GammaModeBlueFrontC"),
    Mode("GammaModeRedBack", "GammaModeRedBackC"),
    Mode("GammaModeGreenBack", "GammaModeGreenBackC"),
    Mode("GammaModeBlueBack", "GammaModeBlueBackC"),
    {.name = "GammaFactor", .kind = Kind::kRational, .behaviour = "GammaFactorC",
     .choices = Beside<[] { return AnyRat(1, 1); }>,
     .available = When(&FactorShown), .disabled = DisabledRat(1, 1)},
    {.name = "GammaFactorLong", .behaviour = "GammaFactorLongC", .choices = Beside<[] { return Range(2, 50, 10); }>,
     .available = Through("GammaFactor"), .disabled = Disabled(10), .texts = Beside<[] { return TextTenths(); }>},
    Factor("GammaFactorGrayFront", "GammaFactorGrayFrontC"),
    Factor("GammaFactorGrayBack", "GammaFactorGrayBackC"),
    Factor("GammaFactorRedFront", "GammaFactorRedFrontC"),
    Factor("GammaFactorGreenFront", "GammaFactorGreenFrontC"),
    Factor("GammaFactorBlueFront", "GammaFactorBlueFrontC"),
    Factor("GammaFactorRedBack", "GammaFactorRedBackC"),
    Factor("GammaFactorGreenBack", "GammaFactorGreenBackC"),
    Factor("GammaFactorBlueBack", "GammaFactorBlueBackC"),
    {.name = "Gamma", .number = TAG_GAMMA, .behaviour = "GammaC", .broadcast = true,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .available = Always(),
     .texts = Beside<[] { return Texts({{0, "Standard"}, {1, "Custom"}}); }>},
    {.name = "GammaOpenDialogEnabled", .behaviour = "GammaOpenDialogEnabledC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = When(&CurveDialogShown), .disabled = Disabled(0)},
};

}  // namespace

// The span borrows the table, so callers may keep it but must not expect rows of their own to
// change.
std::span<const TagRowC> GammaTagRows() { return kRows; }
