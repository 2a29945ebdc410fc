/*
 * Links page images, the recognition engine and the runtime. Image and text calls go through a
 * replaceable function table, and engine objects come from a replaceable provider. The manager
 * keeps setting texts and processing values, from which its two builders assemble engines; the
 * results of a processed page then go out as tag messages. The open call fills the image handle
 * that the other image calls pass on. The print callback at the end works without a manager, on
 * one text object shared by the process under a mutex.
 */
#include "framework/ipm/CIPManager.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

#include "framework/SDKErrors.h"
#include "host/isis/runtime/Dv1.h"

namespace {

constexpr SDKImageRuntime kDv1ImageRuntime{
    .moduleEnd = &Dv1ImageModuleEnd,
    .moduleStart = &Dv1ImageModuleStart,
    .open = &Dv1ImageOpen,
    .close = &Dv1ImageClose,
    .setTag = &Dv1ImageSetTag,
    .getTag = &Dv1ImageGetTag,
    .end = &Dv1ImageEnd,
    .putData = &Dv1ImagePutData,
    .textCreate = &Dv1TextCreate,
    .textDestroy = &Dv1TextDestroy,
    .textSetProperty = &Dv1TextSetProperty,
    .textDraw = &Dv1TextDraw,
};

// Never null, because the setter puts the default table in place of null. Only the address is
// kept, so an installed table must outlive every use of it.
std::atomic<const SDKImageRuntime*> g_imageRuntime{&kDv1ImageRuntime};

// Throwing here lets callers treat a missing engine like any other failed creation, with no
// separate test.
class NoEngine final : public IPEngineProvider {
 public:
  std::shared_ptr<IPObject> Create(const char*, const char* interfaceId) override { throw IPComError(interfaceId); }
};

NoEngine g_noEngine;
std::atomic<IPEngineProvider*> g_engineProvider{&g_noEngine};

// Engine symbology flag to ISIS barcode type, in search order.
struct SymbologyRow {
  uint32_t flag;
  int32_t type;
};
constexpr SymbologyRow kSymbologies[] = {
    {.flag = 0x20, .type = 1},        {.flag = 0x100, .type = 2},      {.flag = 0x2, .type = 3},
    {.flag = 0x1, .type = 4},         {.flag = 0x0, .type = 8},  // no flag: never matches
    {.flag = 0x8, .type = 12},        {.flag = 0x80, .type = 13},      {.flag = 0x40, .type = 14},
    {.flag = 0x4, .type = 15},        {.flag = 0x10, .type = 18},      {.flag = 0x200, .type = 21},
    {.flag = 0x400, .type = 22},      {.flag = 0x800, .type = 31},     {.flag = 0x400000, .type = 33},
    {.flag = 0x800000, .type = 17},   {.flag = 0x1000000, .type = 6},  {.flag = 0x2000000, .type = 34},
    {.flag = 0x4000000, .type = 35},  {.flag = 0x8000000, .type = 5},  {.flag = 0x10000000, .type = 36},
    {.flag = 0x20000000, .type = 32},
};

// Result tags.
enum : int32_t {
  kTagBarcodeType = 1730,
  kTagBarcodeX = 1731,  // then 1732-1734: the four position values
  kTagBarcodeText = 1735,
};

struct PatchRow {
  char first;
  int32_t type;
  const char* text;
};
constexpr PatchRow kPatches[] = {
    {.first = '2', .type = 9, .text = "PATCH2"},
    {.first = '3', .type = 10, .text = "PATCH3"},
    {.first = 'T', .type = 11, .text = "PATCHT"},
};

// Null and empty text both become an unset optional, so the rest of the code has one form of "no
// text" to test.
std::optional<std::string> Copy(const char* text) {
  if (!text || !*text) return std::nullopt;
  return std::string(text);
}

// The lengths are compared first, which keeps the index inside b. The casts matter because tolower
// is undefined for negative char values.
bool EqualNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

const SDKImageRuntime& SDKGetImageRuntime() { return *g_imageRuntime.load(); }
void SDKSetImageRuntime(const SDKImageRuntime* runtime) { g_imageRuntime = runtime ? runtime : &kDv1ImageRuntime; }

IPEngineProvider& SDKGetIPEngineProvider() { return *g_engineProvider.load(); }
void SDKSetIPEngineProvider(IPEngineProvider* provider) { g_engineProvider = provider ? provider : &g_noEngine; }

int32_t CIPBarcodeType(uint32_t flags) {
  for (const SymbologyRow& row : kSymbologies) {
    // With several flags set, the earlier row wins, not the lower bit: 0x101 matches 0x100 in the
    // second row and gives 2, before 0x1 in the fourth row is reached.
    if (flags & row.flag) return row.type;
  }
  return 0;
}

// A virtual call made during construction runs this class's Message, so an override in a derived
// class does not see this code 0.
CIPManager::CIPManager(SDKDriverBaseC* driver) : m_Driver(driver) { Message(0); }

CIPManager::~CIPManager() = default;

// In engine-only mode, start and end answer 0 without calling the runtime's module functions, but
// an end still runs the module callback.
int32_t CIPManager::Message(int32_t code) {
  const SDKImageRuntime& runtime = SDKGetImageRuntime();
  switch (code) {
    case 0:
      m_Module = nullptr;
      m_ModuleCallback = nullptr;
      return 0;
    case 1:
    case 3:
      return m_EngineOnly ? 0 : runtime.moduleStart(this);
    case 2:
      // The callback needs the module pointer, so it runs before both are cleared; after that, a
      // second end does not call it again.
      if (m_ModuleCallback) m_ModuleCallback(m_Module, 0, 0, 0);
      m_Module = nullptr;
      m_ModuleCallback = nullptr;
      return m_EngineOnly ? 0 : runtime.moduleEnd(this);
    default:
      return code - 3;
  }
}

void CIPManager::SetModule(void* module, IsisMessageFunc callback) {
  m_Module = module;
  m_ModuleCallback = callback;
}

void CIPManager::SetConfigText(const char* text) { m_Config = Copy(text); }
void CIPManager::SetBarcodeText(const char* text) { m_Barcode = Copy(text); }

void CIPManager::SetPatchText(bool on, const char* text) {
  // The old text is replaced before the reader is made. If the reader cannot be created, the
  // IPComError goes to the caller and the patch text stays unset.
  m_Patch = Copy(text);
  if (!m_Patch && on) {
    auto reader = IPCreate<IPSettings>(ipclass::kPatchReader, ipinterface::kPatchReaderRead);
    m_Patch = Copy(reader->GetText().c_str());
  }
}

// A text taken from the reader is kept, so a later change of engine variant does not fetch it
// anew. An empty one stays unset, and the next call asks again. IPComError passes to the caller.
std::optional<std::string> CIPManager::GetBarcodeText() {
  if (!m_Barcode) {
    const bool second = m_EngineVariant == 2;
    auto reader = IPCreate<IPSettings>(second ? ipclass::kBarcodeReader2 : ipclass::kBarcodeReader1,
                                       second ? ipinterface::kBarcodeReader2 : ipinterface::kBarcodeReader1);
    m_Barcode = Copy(reader->GetText().c_str());
  }
  return m_Barcode;
}

bool CIPManager::AddSymbology(int32_t value) {
  if (m_Symbologies.size() >= kMaxSymbologies) return false;
  m_Symbologies.push_back(value);
  return true;
}

// The member's address goes along with its current value, so a handle written there is the one
// used by the calls below.
int32_t CIPManager::OpenImage() { return SDKGetImageRuntime().open(m_Image, &m_Image); }
int32_t CIPManager::CloseImage() { return SDKGetImageRuntime().close(this, m_Image); }
int32_t CIPManager::SetImageTag(int32_t tag, intptr_t value) {
  return SDKGetImageRuntime().setTag(this, m_Image, tag, value);
}
int32_t CIPManager::PutImageData(const void* data, int32_t count) {
  return SDKGetImageRuntime().putData(this, m_Image, data, count);
}
int32_t CIPManager::EndImage() { return SDKGetImageRuntime().end(this, m_Image); }
int32_t CIPManager::GetImageTag(int32_t tag, intptr_t* value) {
  return SDKGetImageRuntime().getTag(this, m_Image, tag, value);
}

// Builds an engine with the processing steps that are switched on. Only a refused configuration is
// tolerated; failure to create the engine, the deskew step or the border step reaches the caller
// as IPComError.
std::shared_ptr<IPEngine> CIPManager::CreateEngine(bool processingOnly) {
  auto engine = IPCreate<IPEngine>(ipclass::kEngine, ipinterface::kEngine);
  if (!processingOnly && m_Config) {
    try {
      engine->SetConfig(*m_Config);
    } catch (const IPComError&) {
      // The engine keeps its own configuration.
    }
  }
  int32_t position = 1;
  if (m_Processing.deskew) {
    auto deskew = IPCreate<IPDeskew>(ipclass::kDeskew, ipinterface::kDeskew);
    deskew->Enable(1);
    // Zero selects the fill colour 0xFFFFFF; any other setting selects 0.
    deskew->SetFillColour(m_Processing.fillColour ? 0 : 0xFFFFFF);
    // Settings 0, 1 and 2 become the engine codes 2, 1 and 3. Any other setting makes no
    // SetDirection call.
    static constexpr int32_t kDirectionCodes[] = {2, 1, 3};
    if (m_Processing.direction >= 0 && m_Processing.direction <= 2) {
      deskew->SetDirection(kDirectionCodes[m_Processing.direction]);
    }
    engine->Count();
    engine->Add(deskew, position);
    // The border step follows deskew at position 2; without deskew it takes position 1.
    position = 2;
  }
  if (m_Processing.blackBorder) {
    auto border = IPCreate<IPBlackBorder>(ipclass::kBlackBorder, ipinterface::kBlackBorder);
    // These four settings are narrowed to 16 bits, so they must fit -32768 to 32767; the defaults
    // 97, 70, 100 and 100 do.
    border->SetColourThreshold(static_cast<int16_t>(m_Processing.colourThreshold));
    border->SetGreyThreshold(static_cast<int16_t>(m_Processing.greyThreshold));
    border->SetColourContrast(static_cast<int16_t>(m_Processing.colourContrast));
    border->SetGreyContrast(static_cast<int16_t>(m_Processing.greyContrast));
    border->SetMode(0);
    engine->Count();
    engine->Add(border, position);
  }
  return engine;
}

// The two readers have separate try blocks, so losing one does not lose the other. Only a failure
// to make the engine itself reaches the caller.
std::shared_ptr<IPEngine> CIPManager::CreateBarcodeEngine() {
  auto engine = IPCreate<IPEngine>(ipclass::kEngine, ipinterface::kEngine);
  try {
    // This call may create a reader of its own to fetch the default text, so it has to stay inside
    // the try block.
    if (std::optional<std::string> text = GetBarcodeText()) {
      const bool second = m_EngineVariant == 2;
      auto reader = IPCreate<IPSettings>(second ? ipclass::kBarcodeReader2 : ipclass::kBarcodeReader1,
                                         second ? ipinterface::kBarcodeReader2 : ipinterface::kBarcodeReader1);
      reader->SetText(*text);
      // Count() + 1 appends at the end; in an empty engine that is position 1.
      engine->Add(reader, engine->Count() + 1);
    }
  } catch (const IPComError&) {
    // The engine goes on without the barcode reader.
  }
  if (m_Patch) {
    try {
      auto reader = IPCreate<IPSettings>(ipclass::kPatchReader, ipinterface::kPatchReaderWrite);
      reader->SetText(*m_Patch);
      engine->Add(reader, engine->Count() + 1);
    } catch (const IPComError&) {
      // Nor the patch-code reader.
    }
  }
  return engine;
}

// For each recognised result the tag messages go first and 1585 last, marking that result's tags
// as complete. Other result types send nothing.
void CIPManager::ReportResults(IPPage& results, IsisMessageFunc fn, void* user) {
  if (!fn) return;
  const auto setLong = [&](int32_t tag, intptr_t value) { fn(user, ZIZ_TAG_SET_LONG, tag, value); };
  const int32_t count = results.ResultCount();
  // The engine's collection counts from 1, so the last index is count itself.
  for (int32_t i = 1; i <= count; ++i) {
    std::shared_ptr<IPResult> result = results.Result(i);
    if (!result) continue;
    const std::string type = result->TypeName();
    // This type name matches in any letter case, while "Barcode" below must match exactly.
    if (EqualNoCase(type, "Patchcode")) {
      const std::string value = result->ValueText();
      for (const PatchRow& row : kPatches) {
        // Only the first character decides: "2" and "2x" both report type 9, and a value starting
        // with anything but 2, 3 or T sends no message.
        if (value.empty() || value[0] != row.first) continue;
        // Patch codes are reported with zero positions, sent in the order 1731, 1732, 1734, 1733.
        for (int32_t k : {0, 1, 3, 2}) setLong(kTagBarcodeX + k, 0);
        setLong(kTagBarcodeType, row.type);
        fn(user, ZIZ_TAG_SET_ASCII, kTagBarcodeText, reinterpret_cast<intptr_t>(row.text));
        fn(user, kCIPMessageBardataReady, 0, 0);
      }
    } else if (type == "Barcode") {
      std::shared_ptr<IPBarcodeResult> barcode = result->ValueBarcode();
      // This ends the whole report; messages for earlier results have already gone out.
      if (!barcode) throw IPComError(ipinterface::kBarcodeResult);
      // Without a matching flag the type tag is skipped, yet text, positions and 1585 are still
      // sent.
      if (const int32_t isisType = CIPBarcodeType(barcode->Flags())) setLong(kTagBarcodeType, isisType);
      bool present = false;
      const std::string text = barcode->Text(&present);
      // An absent text goes out as 0, a present but empty one as a pointer to "". The string lives
      // only until this result is done, so fn must copy what it wants to keep.
      fn(user, ZIZ_TAG_SET_ASCII, kTagBarcodeText, present ? reinterpret_cast<intptr_t>(text.c_str()) : 0);
      for (int32_t k = 0; k < 4; ++k) setLong(kTagBarcodeX + k, barcode->Position(k));
      fn(user, kCIPMessageBardataReady, 0, 0);
    }
  }
}

// ---- The text-drawing callback ----

namespace {

enum : uint32_t {
  kPrintStart = 1,
  kPrintEnd = 2,
  kPrintReadProperty = 3,
  kPrintSetProperty = 4,
  kPrintDraw = 5,
};

constexpr int32_t kNoUserValue = -5012;
constexpr int32_t kUnknownFunction = -4602;

// The one text object of the process, between start and end.
std::mutex g_textLock;
// Read and changed only under g_textLock, which the two helpers below expect their caller to hold.
void* g_text = nullptr;

void DestroyText() {
  if (g_text) SDKGetImageRuntime().textDestroy(g_text);
  g_text = nullptr;
}

// The object is published in g_text only once all properties are accepted; a refusal destroys it
// again. Callers make sure g_text is null first, as the old pointer would be overwritten.
bool CreateText() {
  const SDKImageRuntime& runtime = SDKGetImageRuntime();
  void* text = runtime.textCreate(1);
  if (!text) return false;
  struct Property {
    int32_t number;
    intptr_t value;
  };
  constexpr Property kProperties[] = {{.number = 4096, .value = 0}, {.number = 4098, .value = 4},
                                      {.number = 4099, .value = 1}};
  for (const Property& p : kProperties) {
    if (runtime.textSetProperty(text, p.number, 0, 1, p.value) < 0) {
      runtime.textDestroy(text);
      return false;
    }
  }
  g_text = text;
  return true;
}

}  // namespace

int32_t SDKPrintCallback(uint32_t code, intptr_t argument, intptr_t user) {
  return IsisGuard([&]() -> int32_t {
    // The low half selects the function and the high half the property: 0x01000003 reads property
    // 0x100.
    const uint32_t function = code & 0xFFFFu, property = code >> 16;
    // Handled before the check of user, because ending needs no image.
    if (function == kPrintEnd) {
      std::lock_guard lock(g_textLock);
      DestroyText();
      return 0;
    }
    if (function != kPrintStart && function != kPrintReadProperty && function != kPrintSetProperty &&
        function != kPrintDraw) {
      return kUnknownFunction;
    }
    if (!user) return kNoUserValue;
    const SDKImageRuntime& runtime = SDKGetImageRuntime();
    // Held across the runtime calls below. The mutex is not recursive, so those calls must not
    // re-enter this function on the same thread.
    std::lock_guard lock(g_textLock);
    switch (function) {
      case kPrintStart:
        // Drops an object left by a start that had no end. A failed creation still answers 0;
        // setting a property or drawing tries again.
        DestroyText();
        CreateText();
        return 0;
      case kPrintReadProperty: {
        auto* out = reinterpret_cast<int32_t*>(argument);
        if (!out) return ERR_BAD_ARGUMENT;
        void* image = reinterpret_cast<void*>(user);
        intptr_t value = 0;
        if (property == 0x100 || property == 0x101) {
          const int32_t result = runtime.getTag(nullptr, image, static_cast<int32_t>(property), &value);
          if (result < 0) return result;
          out[0] = static_cast<int32_t>(value);
          return 0;
        }
        if (property == 0x11A || property == 0x11B) {
          const int32_t result = runtime.getTag(nullptr, image, static_cast<int32_t>(property), &value);
          if (result < 0) return result;
          // Two 16-bit numbers share one tag value: 0x000100C8 gives out[0] = 200 and out[1] = 1,
          // so the caller must provide room for two integers.
          const auto both = static_cast<uint32_t>(value);
          out[0] = static_cast<int32_t>(both & 0xFFFFu);
          out[1] = static_cast<int32_t>(both >> 16);
          return 0;
        }
        return ERR_TAG_NOT_FOUND;
      }
      case kPrintSetProperty:
        if (!g_text) CreateText();
        return runtime.textSetProperty(g_text, static_cast<int32_t>(property), 0, 1, argument);
      default: {  // kPrintDraw
        const auto* block = reinterpret_cast<const uint8_t*>(argument);
        if (!block) return ERR_BAD_ARGUMENT;
        // When no text object can be made, the draw is skipped and answered with 0, not an error.
        if (!g_text && !CreateText()) return 0;
        int32_t length = 0;
        // The length is a 32-bit number at byte 4 of the block; memcpy reads it without needing
        // the address to be aligned.
        std::memcpy(&length, block + 4, sizeof length);
        return runtime.textDraw(block + 8, 0, length, reinterpret_cast<void*>(user), g_text, 0x8000, block + 8,
                                block + 24, 0, 0, 2, 0, 0);
      }
    }
  });
}
