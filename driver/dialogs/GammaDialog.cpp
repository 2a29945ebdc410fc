/*
 * Lets two dialog buttons change the gamma curves held in the driver's tags. The first copies
 * every known channel's table, factor and mode into plain arrays, hands them to a dialog loaded
 * from a library, and writes them back only when the dialog answers 0. The second reads a file
 * into the selected channel and puts the old entries back if the reading throws. GammaColor
 * decides which channel GammaMode and GammaFactor act on, so the order of tag writes matters
 * throughout.
 */
#include "driver/dialogs/GammaDialog.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DialogExports.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/behaviours/GammaBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "makerlibs/derizi/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"

using platform::ui::HWND;

namespace {

constexpr int32_t kErrDialogLibraryMissing = -4594;
constexpr uint32_t kResultCancelled = 1223;
constexpr uint32_t kResultBadParameter = 87;
constexpr int32_t kLevels = 256;

// Answers 0 for every message, the initialising one included; localising is only a side effect.
intptr_t LocaliseDialog(HWND dialog, uint32_t message, uintptr_t, intptr_t) {
  constexpr uint32_t kInitDialog = 0x0110;
  if (message == kInitDialog) Dv1LocalizeDialog(dialog);
  return 0;
}

// Call it with a null buffer to learn the size needed, terminator included, then with a buffer to
// get the characters copied, terminator not counted. An untranslated "Gamma" answers 6 without a
// buffer; with a size of 4 it stores "Gam" and answers 3. A size of 0 or less writes nothing.
int32_t TranslateForDialog(const char* text, char* buffer, int32_t size) {
  if (!text) text = "";
  int32_t length = 0;
  const char* translated = Dv1TranslateNarrow(text, &length);
  const std::string result = translated ? std::string(translated) : std::string(text);
  if (!buffer) return static_cast<int32_t>(result.size()) + 1;
  if (size <= 0) return 0;
  const size_t n = std::min(result.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, result.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

// The cast comes before the division, so 18/10 gives 1.8 and not 1; a zero denominator gives 0
// instead of dividing.
float FactorOf(const SDKRatC& r) { return r.m_Den == 0 ? 0.0f : static_cast<float>(r.m_Num) / r.m_Den; }

// Bit 7 of the code is ignored, so 0x83 gets the same colour as 3, which is 0x00FF00. Codes
// outside 0 to 4 get 0.
uint32_t ChannelColour(int32_t code) {
  switch (code & 0x7F) {
    case 0:
    case 1:
      return 0xFFFFFF;
    case 2:
      return 0x0000FF;
    case 3:
      return 0x00FF00;
    case 4:
      return 0xFF0000;
    default:
      return 0;
  }
}

// A tag's value set back on every way out.
class KeptLongC {
 public:
  // The tag must not be null and must outlive this object. Create it before the first change,
  // since the value read here is the one put back.
  explicit KeptLongC(SDKTagBaseC* tag) : m_Tag(tag), m_Value(tag->GetLong(0)) {}
  ~KeptLongC() {
    // SetLong may throw, and an exception leaving a destructor would end the process, so a failed
    // restore is swallowed.
    try {
      m_Tag->SetLong(0, m_Value);
    } catch (...) {
    }
  }
  KeptLongC(const KeptLongC&) = delete;
  KeptLongC& operator=(const KeptLongC&) = delete;
  int32_t Value() const { return m_Value; }

 private:
  SDKTagBaseC* m_Tag;
  int32_t m_Value;
};

// The font the dialog asks for: "<face>/<points>", split at the last '/'.
void SplitFont(const std::string& spec, std::string& face, int32_t& points) {
  // "MS Sans Serif/8" gives the face "MS Sans Serif" and 8 points; without a slash the whole text
  // is the face and points is 0.
  const size_t slash = spec.rfind('/');
  face = slash == std::string::npos ? spec : spec.substr(0, slash);
  points = slash == std::string::npos ? 0 : std::atoi(spec.c_str() + slash + 1);
}

// Parallel arrays: index k means the same channel in each of them. The two pointer arrays only
// borrow from names and tables, so those must not grow once the pointers are taken, and the whole
// struct must outlive the dialog call.
struct ChannelsC {
  std::vector<int32_t> codes;
  std::vector<std::string> names;
  std::vector<const char*> namePointers;
  std::vector<std::vector<int32_t>> tables;
  std::vector<int32_t*> tablePointers;
  std::vector<float> factors;
  std::vector<int32_t> freeCurve;
  std::vector<uint32_t> colours;
};

int32_t RunGammaDialog(OxaDriverC& driver, HWND window) {
  LoadFailureCallback previous = nullptr;
  const bool tracing = IsTraceLogOn();
  // The trace callback is in place only for this one load; the previous one is put back right
  // after it.
  if (tracing) previous = SetLoadFailureCallback([](const char* text) { WriteTraceLog(text); });
  platform::library::Library library = LoadSharedFilesDll("derizi.dll");
  if (tracing) SetLoadFailureCallback(previous);
  auto* const show = library.Loaded() ? library.Resolve<ShowGammaDialogAFn>("ShowGammaDialogA") : nullptr;
  if (!show) return kErrDialogLibraryMissing;

  SDKTagBaseC* const gamma = driver.Tags().Find("Gamma");
  SDKTagBaseC* const colour = driver.Tags().Find("GammaColor");
  SDKTagBaseC* const factor = driver.Tags().Find("GammaFactor");
  SDKTagBaseC* const mode = driver.Tags().Find("GammaMode");
  // Checked before any tag is changed, so this way out leaves nothing to restore.
  if (!gamma || !colour || !factor || !mode) return ERR_TAG_NOT_FOUND;

  ChannelsC c;
  int32_t gammaWasOn = 0;
  {
    // The old switch is read here before Gamma is forced on. At the end of the block the colour
    // goes back first, then Gamma, so the tags are as they were before the dialog opens.
    KeptLongC keptGamma(gamma);
    gammaWasOn = keptGamma.Value() != 0 ? 1 : 0;
    gamma->SetLong(0, 1);
    KeptLongC keptColour(colour);
    const SDKChoicePtrC choices = colour->GetChoices();
    const int32_t count = choices ? choices->GetCount() : 0;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t code = choices->GetLong(k);
      const GammaChannelC* const channel = FindGammaChannel(code);
      // Unknown choices are skipped, so k can run ahead of the index in c. That is why the code
      // itself is kept for the write-back.
      if (!channel) continue;
      colour->SetLong(0, code);
      c.codes.push_back(code);
      c.names.emplace_back(colour->GetChoiceText(k, 0));
      SDKTagBaseC* const table = driver.Tags().Find(channel->table);
      SDKTagBaseC* const length = driver.Tags().Find(channel->length);
      SDKTagBaseC* const channelMode = driver.Tags().Find(channel->mode);
      const int32_t modeValue = channelMode->GetLong(0);
      const int32_t entries = length ? length->GetLong(0) : kLevels;
      // At least 256 levels, because the dialog is told 256 entries and the write-back reads as
      // many. A table of 100 entries is followed by 156 zeros.
      std::vector<int32_t> levels(static_cast<size_t>(std::max(entries, kLevels)), 0);
      {
        // The table as stored, whatever the mode.
        KeptLongC keptMode(channelMode);
        channelMode->SetLong(0, 0);
        for (int32_t i = 0; i < entries; ++i) levels[static_cast<size_t>(i)] = table->GetLong(i);
      }
      c.tables.push_back(std::move(levels));
      // The channel's own factor: GammaFactor reads 1.0 while the channel's curve is free.
      SDKTagBaseC* const channelFactor = driver.Tags().Find(channel->factor);
      c.factors.push_back(FactorOf(channelFactor ? channelFactor->GetRat(0) : SDKRatC(1, 1)));
      // The flag is the reverse of the mode: mode 0, a free curve, becomes 1, and other modes
      // become 0.
      c.freeCurve.push_back(modeValue == 0 ? 1 : 0);
      c.colours.push_back(ChannelColour(code));
    }
  }
  if (c.codes.empty()) return ERR_BAD_ARGUMENT;
  // Taken only now that the arrays are complete: a short string keeps its characters inside the
  // string object, so a growing vector would leave these pointers dangling.
  for (const std::string& name : c.names) c.namePointers.push_back(name.c_str());
  for (std::vector<int32_t>& table : c.tables) c.tablePointers.push_back(table.data());

  DialogHelpContextC helpContext{.driver = &driver, .kind = kGammaDialogKind};
  const std::string title = SDKStdTranslate(&driver, "Gamma Settings");
  DeriziServices services{};
  services.init = &LocaliseDialog;
  services.text = &TranslateForDialog;
  services.help = &DialogHelpCall;
  services.helpContext = &helpContext;
  services.flags = kDeriziHelpButton | kDeriziFactorRow | kDeriziFreeCurve;
  services.languageId = static_cast<uint32_t>(Dv1GetLanguage()) & 0xFFFF;
  services.title = title.c_str();

  SDKTagBaseC* const document = driver.Tags().Find("E_DocumentTag");
  const bool longForm = document && document->IsAvailable();
  DeriziGammaDialog record{};
  // The size tells the dialog which form of the record it gets; the short one is used when the
  // document tag is missing or not available.
  record.size = longForm ? sizeof(DeriziGammaDialog) : kDeriziGammaShortSize;
  record.services = &services;
  record.channelCount = static_cast<uint32_t>(c.codes.size());
  record.channelNames = c.namePointers.data();
  record.entries = kLevels;
  record.tables = c.tablePointers.data();
  record.largestLevel = kLevels - 1;
  record.factors = c.factors.data();
  record.largestFactor = FactorOf(GammaChannelFactorBehaviourC::Largest());
  record.smallestFactor = FactorOf(GammaChannelFactorBehaviourC::Smallest());
  record.gammaOn = gammaWasOn;
  record.freeCurve = c.freeCurve.data();
  record.colours = c.colours.data();
  record.documentMode = longForm && document->GetLong(0) == 1 ? 1 : 0;

  std::string face;
  int32_t points = 0;
  SplitFont(SDKStdTranslate(&driver, "MS Sans Serif/8"), face, points);
  // The dialog works on the arrays in c through the record's pointers, so after a 0 they hold the
  // user's values. The tags have not been touched by then, so the failing answers below need no
  // undoing.
  const uint32_t result = show(window, &record, face.c_str(), points);
  if (result == kResultCancelled) return ZIZ_ERR_CANCEL;
  if (result == kResultBadParameter) return ERR_BAD_ARGUMENT;
  if (result != 0) return ZIZ_ERR_SOFTWARE;

  gamma->SetLong(0, 1);
  {
    KeptLongC keptColour(colour);
    for (size_t k = 0; k < c.codes.size(); ++k) {
      // Not null: codes holds only those that FindGammaChannel knew during the reading.
      const GammaChannelC* const channel = FindGammaChannel(c.codes[k]);
      SDKTagBaseC* const table = driver.Tags().Find(channel->table);
      colour->SetLong(0, c.codes[k]);
      // The order matters: the channel is selected, its mode is set to 0 for the table entries,
      // then to 1 for the factor, and the mode the user chose comes last.
      mode->SetLong(0, 0);
      for (int32_t i = 0; i < kLevels; ++i) table->SetLong(i, c.tables[k][static_cast<size_t>(i)]);
      mode->SetLong(0, 1);
      // The factor is stored in tenths: 1.84 becomes 18.4, rounds to 18 and is written as 18/10.
      factor->SetRat(0, SDKRatC(std::lround(c.factors[k] * 10.0f), 10));
      mode->SetLong(0, c.freeCurve[k] != 0 ? 0 : 1);
    }
  }
  if (longForm) document->SetLong(0, record.documentMode != 0 ? 1 : 0);
  // Written last, because Gamma was held on while the channels were being stored.
  gamma->SetLong(0, record.gammaOn != 0 ? 1 : 0);
  return 0;
}

}  // namespace

int32_t SDKGammaDlgFunc(SDKDriverBaseC* base, HWND window) {
  WriteTraceLog("SDKGammaDlgFunc");
  auto* const driver = static_cast<OxaDriverC*>(base);
  if (!driver) return ERR_BAD_ARGUMENT;
  int32_t result = 0;
  // Tag calls can throw int32_t codes; they join the returned ones here so that both reach the
  // same error box.
  try {
    result = RunGammaDialog(*driver, window);
  } catch (int32_t code) {
    result = code;
  }
  if (result != 0 && result != ZIZ_ERR_CANCEL) {
    driver->ShowErrorBox(window, result, nullptr, platform::ui::MB_ICONEXCLAMATION);
  }
  return result;
}

int32_t SDKOpenGammaFunc(SDKDriverBaseC* base, HWND window) {
  WriteTraceLog("SDKOpenGammaFunc");
  auto* const driver = static_cast<OxaDriverC*>(base);
  if (!driver) return ERR_BAD_ARGUMENT;
  SDKTagBaseC* table = nullptr;
  SDKTagBaseC* length = nullptr;
  if (!SelectGammaTables(*driver, &table, &length)) return ERR_BAD_ARGUMENT;
  // The stored entries, whatever the channel's mode reads.
  auto* const stored = dynamic_cast<CatalogueTagI*>(table);
  if (!stored) return ERR_BAD_ARGUMENT;
  // Taken before the file is opened, with the count the table has now, so a reading that stops
  // halfway can be undone.
  std::vector<int32_t> kept(static_cast<size_t>(table->GetValueCount()));
  for (size_t i = 0; i < kept.size(); ++i) kept[i] = stored->BaseGetLong(static_cast<int32_t>(i));
  try {
    driver->ReadGammaFile(table, length, window);
  } catch (int32_t code) {
    // The button's caller has nobody to catch a code: the table goes back and the box tells.
    table->SetValueCount(static_cast<int32_t>(kept.size()));
    // The entries go back after the count, since the reading may have left a different one. The
    // curves are redrawn before the box opens, so the user sees the restored table behind it.
    for (size_t i = 0; i < kept.size(); ++i) stored->BaseSetLong(static_cast<int32_t>(i), kept[i]);
    RedrawGammaCurves(*driver);
    driver->ShowErrorBox(window, code, nullptr, platform::ui::MB_ICONEXCLAMATION);
    return code;
  }
  RedrawGammaCurves(*driver);
  return 0;
}
