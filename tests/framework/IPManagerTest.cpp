// The image-processing manager with an engine built for the tests: how the engine's objects are
// made and configured, how recognition results become tag messages, the module protocol, and the
// text-drawing callback over a stand-in of the runtime's text functions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/ipm/CIPManager.h"

namespace {

using Texts = std::vector<std::string>;

// ---- An engine for the tests: every call is written to one log ----

Texts g_log;

// Stands in for a barcode or patch reader. The name lets the engine's log tell one reader from
// another, and the constructor's text plays the reader's own defaults. That text is stored without
// a log entry, so only texts set by the manager show up. The log is shared with the other engine
// fakes, so its order is the order of calls across objects, and the tests compare it as a whole.
class TestSettings final : public IPSettings {
 public:
  explicit TestSettings(std::string name, std::string text = "") : m_Name(std::move(name)), m_Text(std::move(text)) {}
  std::string GetText() override { return m_Text; }
  void SetText(const std::string& text) override {
    m_Text = text;
    g_log.push_back(m_Name + " text " + text);
  }
  std::string m_Name, m_Text;
};

// Values are logged in decimal, so a white fill of 0xFFFFFF reads as 16777215 in the expected
// texts.
class TestDeskew final : public IPDeskew {
 public:
  void Enable(int32_t on) override { g_log.push_back("deskew enable " + std::to_string(on)); }
  void SetFillColour(uint32_t rgb) override { g_log.push_back("deskew fill " + std::to_string(rgb)); }
  void SetDirection(int32_t code) override { g_log.push_back("deskew direction " + std::to_string(code)); }
};

// Colour and grey have log entries of their own, so values that change places between the two are
// noticed.
class TestBorder final : public IPBlackBorder {
 public:
  void SetColourThreshold(int32_t v) override { g_log.push_back("border colour threshold " + std::to_string(v)); }
  void SetGreyThreshold(int32_t v) override { g_log.push_back("border grey threshold " + std::to_string(v)); }
  void SetColourContrast(int32_t v) override { g_log.push_back("border colour contrast " + std::to_string(v)); }
  void SetGreyContrast(int32_t v) override { g_log.push_back("border grey contrast " + std::to_string(v)); }
  void SetMode(int32_t v) override { g_log.push_back("border mode " + std::to_string(v)); }
};

// Keeps what is added, so Count() grows as it would in a working engine, and logs the kind and
// position of each object.
class TestEngine final : public IPEngine {
 public:
  int32_t Count() override { return static_cast<int32_t>(m_Objects.size()); }
  void Add(std::shared_ptr<IPObject> object, int32_t position) override {
    std::string kind = "object";
    // The three casts exclude each other for the fakes used here; an object that fits none of them
    // is logged as "object".
    if (dynamic_cast<IPDeskew*>(object.get())) kind = "deskew";
    if (dynamic_cast<IPBlackBorder*>(object.get())) kind = "border";
    if (auto* s = dynamic_cast<TestSettings*>(object.get())) kind = s->m_Name;
    g_log.push_back("add " + kind + " at " + std::to_string(position));
    m_Objects.push_back(std::move(object));
  }
  std::string GetConfig() override { return m_Config; }
  void SetConfig(const std::string& text) override {
    // Thrown before the text is stored or logged, so a refused configuration leaves no trace in
    // the log.
    if (failConfig) throw IPComError(ipinterface::kEngine);
    m_Config = text;
    g_log.push_back("engine config " + text);
  }
  std::shared_ptr<IPPage> Process(std::shared_ptr<IPPage> page) override { return page; }
  bool failConfig = false;

 private:
  std::vector<std::shared_ptr<IPObject>> m_Objects;
  std::string m_Config;
};

// Makes the fakes by class id. A class listed in missing, or one it does not know, ends in an
// IPComError carrying the interface id that was asked for.
class TestProvider final : public IPEngineProvider {
 public:
  std::shared_ptr<IPObject> Create(const char* classId, const char* interfaceId) override {
    const std::string id = classId;
    if (missing.count(id)) throw IPComError(interfaceId);
    if (id == ipclass::kEngine) {
      auto engine = std::make_shared<TestEngine>();
      // The flag is copied when the engine is made, so a test has to set it before it calls
      // CreateEngine.
      engine->failConfig = failConfig;
      return engine;
    }
    if (id == ipclass::kDeskew) return std::make_shared<TestDeskew>();
    if (id == ipclass::kBlackBorder) return std::make_shared<TestBorder>();
    if (id == ipclass::kBarcodeReader1) return std::make_shared<TestSettings>("reader 1", "reader 1 defaults");
    if (id == ipclass::kBarcodeReader2) return std::make_shared<TestSettings>("reader 2", "reader 2 defaults");
    if (id == ipclass::kPatchReader) {
      // Only the patch reader logs the interface asked for, because the tests check that the
      // manager wants the writing one.
      g_log.push_back(std::string("patch reader ") + interfaceId);
      return std::make_shared<TestSettings>("patch reader", "patch defaults");
    }
    throw IPComError(interfaceId);
  }
  // Used as a set: count() looks at the key alone, so an entry counts as missing whatever its bool
  // says.
  std::map<std::string, bool> missing;
  bool failConfig = false;
};

class TestBarcode final : public IPBarcodeResult {
 public:
  TestBarcode(uint32_t flags, const char* text) : m_Flags(flags), m_Text(text) {}
  // A null m_Text means that there is no text, which differs from an empty one; present carries
  // that difference to the caller.
  std::string Text(bool* present) override {
    *present = m_Text != nullptr;
    return m_Text ? m_Text : "";
  }
  uint32_t Flags() override { return m_Flags; }
  // Gives 10, 20, 30 and 40 for k from 0 to 3, so the expected messages show which position went
  // into which tag.
  int32_t Position(int32_t k) override { return 10 * (k + 1); }

 private:
  uint32_t m_Flags;
  const char* m_Text;
};

// The type name decides how the manager reads a result: patch codes carry their value as text,
// barcodes as an object that is null for the others.
class TestResult final : public IPResult {
 public:
  TestResult(std::string type, std::string value, std::shared_ptr<IPBarcodeResult> barcode = nullptr)
      : m_Type(std::move(type)), m_Value(std::move(value)), m_Barcode(std::move(barcode)) {}
  std::string TypeName() override { return m_Type; }
  std::string ValueText() override { return m_Value; }
  std::shared_ptr<IPBarcodeResult> ValueBarcode() override { return m_Barcode; }

 private:
  std::string m_Type, m_Value;
  std::shared_ptr<IPBarcodeResult> m_Barcode;
};

class TestPage final : public IPPage {
 public:
  void SetImage(void*) override {}
  SDKPipeLink* DeliveryLink() override { return nullptr; }
  int32_t ResultCount() override { return static_cast<int32_t>(results.size()); }
  // Results are counted from 1: i = 1 gives results[0]. With at(), an index of 0 or one past the
  // count throws and does not read outside the vector.
  std::shared_ptr<IPResult> Result(int32_t i) override { return results.at(static_cast<size_t>(i - 1)); }
  std::vector<std::shared_ptr<IPResult>> results;
};

// Receives the tag messages of ReportResults and writes each as a line of text; user points to the
// list to fill. A text argument of 0 becomes "(none)", since a string cannot be built from a null
// pointer.
int32_t Record(void* user, uint32_t message, intptr_t arg1, intptr_t arg2) {
  auto* out = static_cast<Texts*>(user);
  if (message == ZIZ_TAG_SET_LONG) {
    out->push_back("long " + std::to_string(arg1) + "=" + std::to_string(arg2));
  } else if (message == ZIZ_TAG_SET_ASCII) {
    out->push_back("ascii " + std::to_string(arg1) + "=" + (arg2 ? reinterpret_cast<const char*>(arg2) : "(none)"));
  } else {
    out->push_back("message " + std::to_string(message));
  }
  return 0;
}

class IPManager : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    // The manager's calls reach the provider through this global setting, so TearDown clears it
    // before m_Provider is destroyed.
    SDKSetIPEngineProvider(&m_Provider);
  }
  void TearDown() override { SDKSetIPEngineProvider(nullptr); }
  TestProvider m_Provider;
  CIPManager m_Manager{nullptr};
};

TEST_F(IPManager, RecognitionResultsBecomeTagMessages) {
  const auto barcode = [](uint32_t flags, const char* text) { return std::make_shared<TestBarcode>(flags, text); };
  // Patch codes set the four positions to 0 before type and text, and patch 1 sends nothing at
  // all. Flags 0x30 hold 0x20 and 0x10, which stand for types 1 and 18 on their own; 1 wins.
  // Without a known flag no 1730 message is sent, while text and positions still are. "PATCHCODE"
  // is accepted in capitals, but "barcode" in small letters is not.
  const struct {
    const char* what;
    std::shared_ptr<IPResult> result;
    Texts expected;
  } cases[] = {
      {.what = "patch 2", .result = std::make_shared<TestResult>("Patchcode", "2"),
       .expected = {"long 1731=0", "long 1732=0", "long 1734=0", "long 1733=0", "long 1730=9", "ascii 1735=PATCH2",
                    "message 1585"}},
      {.what = "patch T, the type name in capitals", .result = std::make_shared<TestResult>("PATCHCODE", "T"),
       .expected = {"long 1731=0", "long 1732=0", "long 1734=0", "long 1733=0", "long 1730=11", "ascii 1735=PATCHT",
                    "message 1585"}},
      {.what = "patch 1: nothing", .result = std::make_shared<TestResult>("Patchcode", "1"), .expected = {}},
      {.what = "barcode with flags 0x30: the first matching row",
       .result = std::make_shared<TestResult>("Barcode", "", barcode(0x30, "ABC-123")),
       .expected = {"long 1730=1", "ascii 1735=ABC-123", "long 1731=10", "long 1732=20", "long 1733=30", "long 1734=40",
                    "message 1585"}},
      {.what = "barcode without flags or text", .result = std::make_shared<TestResult>("Barcode", "", barcode(0, nullptr)),
       .expected = {"ascii 1735=(none)", "long 1731=10", "long 1732=20", "long 1733=30", "long 1734=40",
                    "message 1585"}},
      {.what = "another type name is skipped", .result = std::make_shared<TestResult>("barcode", "x", barcode(1, "x")),
       .expected = {}},
  };
  for (const auto& c : cases) {
    TestPage page;
    page.results = {c.result};
    Texts out;
    m_Manager.ReportResults(page, &Record, &out);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(IPSymbologies, TheFirstMatchingRowGivesTheType) {
  const struct {
    uint32_t flags;
    int32_t type;
  } cases[] = {
      {.flags = 0x20, .type = 1},       {.flags = 0x100, .type = 2},      {.flags = 0x2, .type = 3},
      {.flags = 0x1, .type = 4},        {.flags = 0x8, .type = 12},       {.flags = 0x80, .type = 13},
      {.flags = 0x40, .type = 14},      {.flags = 0x4, .type = 15},       {.flags = 0x10, .type = 18},
      {.flags = 0x200, .type = 21},     {.flags = 0x400, .type = 22},     {.flags = 0x800, .type = 31},
      {.flags = 0x400000, .type = 33},  {.flags = 0x800000, .type = 17},  {.flags = 0x1000000, .type = 6},
      {.flags = 0x2000000, .type = 34}, {.flags = 0x4000000, .type = 35}, {.flags = 0x8000000, .type = 5},
      {.flags = 0x10000000, .type = 36}, {.flags = 0x20000000, .type = 32}, {.flags = 0x30, .type = 1},
      {.flags = 0x0, .type = 0},        {.flags = 0x1000, .type = 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CIPBarcodeType(c.flags), c.type) << std::hex << c.flags;
}

TEST_F(IPManager, TheEngineIsConfiguredFromTheProcessingSettings) {
  const struct {
    const char* what;
    CIPProcessing processing;
    bool processingOnly, failConfig;
    Texts expected;
  } cases[] = {
      {.what = "deskew and black border",
       .processing = {.deskew = 1, .fillColour = 1, .direction = 1, .blackBorder = 1, .colourThreshold = 90,
                      .colourContrast = 80, .greyThreshold = 60, .greyContrast = 50},
       .processingOnly = false, .failConfig = false,
       .expected = {"engine config cfg", "deskew enable 1", "deskew fill 0", "deskew direction 1", "add deskew at 1",
                    "border colour threshold 90", "border grey threshold 60", "border colour contrast 80",
                    "border grey contrast 50", "border mode 0", "add border at 2"}},
      {.what = "processing only, white fill, direction 0, no black border",
       .processing = {.deskew = 1, .fillColour = 0, .direction = 0, .blackBorder = 0},
       .processingOnly = true, .failConfig = false,
       .expected = {"deskew enable 1", "deskew fill 16777215", "deskew direction 2", "add deskew at 1"}},
      {.what = "an unknown direction is not set; a refused configuration is skipped",
       .processing = {.deskew = 1, .fillColour = 0, .direction = 5, .blackBorder = 1},
       .processingOnly = false, .failConfig = true,
       .expected = {"deskew enable 1", "deskew fill 16777215", "add deskew at 1", "border colour threshold 97",
                    "border grey threshold 70", "border colour contrast 100", "border grey contrast 100",
                    "border mode 0", "add border at 2"}},
  };
  for (const auto& c : cases) {
    // The manager and the log are shared by all rows, so the log is emptied and the settings are
    // replaced each time.
    g_log.clear();
    m_Provider.failConfig = c.failConfig;
    m_Manager.SetConfigText("cfg");
    m_Manager.SetProcessing(c.processing);
    // The engine is also expected in the row where it refuses its configuration: that error must
    // not stop the objects from being added.
    EXPECT_NE(m_Manager.CreateEngine(c.processingOnly), nullptr) << c.what;
    EXPECT_EQ(g_log, c.expected) << c.what;
  }
}

TEST_F(IPManager, TheRecognitionEngineTakesTheReadersItCanMake) {
  // The variant picks the barcode reader: 2 leads to "reader 2" in the log below.
  m_Manager.SetEngineVariant(2);
  m_Manager.SetPatchText(false, "patch settings");
  ASSERT_NE(m_Manager.CreateBarcodeEngine(), nullptr);
  // The unset barcode text comes from the reader of the variant.
  EXPECT_EQ(g_log, (Texts{"reader 2 text reader 2 defaults", "add reader 2 at 1",
                          std::string("patch reader ") + ipinterface::kPatchReaderWrite, "patch reader text patch settings",
                          "add patch reader at 2"}));
  // A reader that cannot be made is left out; the engine still comes back.
  g_log.clear();
  CIPManager other(nullptr);
  other.SetBarcodeText("codes");
  other.SetPatchText(false, "patch settings");
  // This manager was given no variant and asks for reader 1, which now fails. The patch reader
  // therefore moves up from position 2 to 1.
  m_Provider.missing[ipclass::kBarcodeReader1] = true;
  ASSERT_NE(other.CreateBarcodeEngine(), nullptr);
  EXPECT_EQ(g_log, (Texts{std::string("patch reader ") + ipinterface::kPatchReaderWrite,
                          "patch reader text patch settings", "add patch reader at 1"}));
  // With the flag and no text, the reader's own text is kept.
  CIPManager third(nullptr);
  third.SetPatchText(true, nullptr);
  EXPECT_EQ(third.PatchText(), std::optional<std::string>("patch defaults"));
  // Without the flag, an empty text removes the stored one, so the result is no value and not an
  // empty string.
  third.SetPatchText(false, "");
  EXPECT_EQ(third.PatchText(), std::nullopt);
}

// Uses no fixture, because the fixture would install a provider. Both calls have to throw and not
// return a null engine.
TEST(IPManagerWithoutEngine, MakingAnEngineIsTheEnginesError) {
  SDKSetIPEngineProvider(nullptr);
  CIPManager manager(nullptr);
  EXPECT_THROW(manager.CreateEngine(false), IPComError);
  EXPECT_THROW(manager.CreateBarcodeEngine(), IPComError);
}

// ---- The runtime's image and text functions, standing in ----

struct RuntimeLog {
  // texts is the number of text objects alive, raised by textCreate and lowered by textDestroy,
  // while starts and ends only grow.
  int starts = 0, ends = 0, texts = 0, drawn = 0;
  intptr_t tagValue = 0;
  Texts properties;
  intptr_t drawnLength = 0;
  void* drawnImage = nullptr;
  bool failProperty = false;
} g_runtime;

// The table holds plain function pointers, so the lambdas cannot capture anything and keep their
// records in g_runtime. The comma expressions do the recording first and then give the return
// value.
const SDKImageRuntime kRuntime{
    .moduleEnd = [](void*) { return ++g_runtime.ends, 0; },
    .moduleStart = [](void*) { return ++g_runtime.starts, 0; },
    .open = [](void*, void** image) { return *image = nullptr, 0; },
    .close = [](void*, void*) { return 0; },
    .setTag = [](void*, void*, int32_t, intptr_t) { return 0; },
    .getTag = [](void*, void*, int32_t, intptr_t* value) { return *value = g_runtime.tagValue, 0; },
    .end = [](void*, void*) { return 0; },
    .putData = [](void*, void*, const void*, int32_t) { return 0; },
    .textCreate = [](int32_t) -> void* { return ++g_runtime.texts, new int(0); },
    .textDestroy = [](void* t) { return delete static_cast<int*>(t), --g_runtime.texts, 0; },
    .textSetProperty =
        [](void*, int32_t property, int32_t, int32_t, intptr_t value) {
          // Recorded before the failure is decided, so refused properties appear in the list as
          // well.
          g_runtime.properties.push_back(std::to_string(property) + "=" + std::to_string(value));
          return g_runtime.failProperty ? ERR_BAD_ARGUMENT : 0;
        },
    .textDraw = [](const void*, intptr_t, intptr_t length, void* image, void*, intptr_t, const void*, const void*,
                   intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
      g_runtime.drawnLength = length;
      g_runtime.drawnImage = image;
      // A value other than 0, so that a test can see the callback handing on the result of the
      // drawing.
      return 5;
    },
};

class ImageRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    g_runtime = RuntimeLog{};
    SDKSetImageRuntime(&kRuntime);
  }
  void TearDown() override {
    // Function 2 destroys a text object that a test may have left in the callback. It has to run
    // while the runtime is still set, since the object is freed through textDestroy.
    SDKPrintCallback(2, 0, 0);
    SDKSetImageRuntime(nullptr);
  }
};

TEST_F(ImageRuntime, TheModuleProtocol) {
  CIPManager manager(nullptr);
  EXPECT_EQ(manager.Message(1), 0);
  EXPECT_EQ(manager.Message(3), 0);
  EXPECT_EQ(manager.Message(2), 0);
  // A message the module does not know is answered with 4 and leaves the counters alone.
  EXPECT_EQ(manager.Message(7), 4);
  EXPECT_EQ(g_runtime.starts, 2);
  EXPECT_EQ(g_runtime.ends, 1);
  // With only the engine in use, messages 1 and 2 still succeed but no longer reach the runtime,
  // so both counters keep their values.
  manager.SetEngineOnly(true);
  EXPECT_EQ(manager.Message(1), 0);
  EXPECT_EQ(manager.Message(2), 0);
  EXPECT_EQ(g_runtime.starts, 2);
  EXPECT_EQ(g_runtime.ends, 1);
}

TEST_F(ImageRuntime, ThePrintCallbacksFunctions) {
  int image = 0;
  const intptr_t user = reinterpret_cast<intptr_t>(&image);
  // Without a user value, and unknown functions.
  for (uint32_t function : {1u, 3u, 4u, 5u}) EXPECT_EQ(SDKPrintCallback(function, 0, 0), -5012) << function;
  EXPECT_EQ(SDKPrintCallback(6, 0, user), -4602);
  // Start: one text object with its three properties; a second start replaces it.
  EXPECT_EQ(SDKPrintCallback(1, 0, user), 0);
  EXPECT_EQ(SDKPrintCallback(1, 0, user), 0);
  // One object is left after two starts, so the second start destroyed the first object; the
  // property list still shows both rounds.
  EXPECT_EQ(g_runtime.texts, 1);
  EXPECT_EQ(g_runtime.properties, (Texts{"4096=0", "4098=4", "4099=1", "4096=0", "4098=4", "4099=1"}));
  // Image properties.
  int32_t out[2] = {-1, -1};
  g_runtime.tagValue = 0x00050003;
  // The low half of the function argument is the function number, and the high half is the
  // property: here function 3 with 0x11B. The runtime's value 0x00050003 is split for this
  // property, 3 from its low half into out[0] and 5 from its high half into out[1].
  EXPECT_EQ(SDKPrintCallback(0x11B << 16 | 3, reinterpret_cast<intptr_t>(out), user), 0);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 5);
  g_runtime.tagValue = 300;
  // Property 0x100 is a single number, so 300 arrives whole in out[0].
  EXPECT_EQ(SDKPrintCallback(0x100 << 16 | 3, reinterpret_cast<intptr_t>(out), user), 0);
  EXPECT_EQ(out[0], 300);
  EXPECT_EQ(SDKPrintCallback(0x102 << 16 | 3, reinterpret_cast<intptr_t>(out), user), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(SDKPrintCallback(0x100 << 16 | 3, 0, user), ERR_BAD_ARGUMENT);
  // A text property, and drawing: the length from the block, the image from the user value.
  EXPECT_EQ(SDKPrintCallback(4097u << 16 | 4, 12, user), 0);
  EXPECT_EQ(g_runtime.properties.back(), "4097=12");
  uint8_t block[40] = {};
  const int32_t length = 9;
  // The callback reads the text length as 32 bits at offset 4 of the block; the rest can stay zero
  // for this test.
  std::memcpy(block + 4, &length, 4);
  EXPECT_EQ(SDKPrintCallback(5, reinterpret_cast<intptr_t>(block), user), 5);
  EXPECT_EQ(g_runtime.drawnLength, 9);
  EXPECT_EQ(g_runtime.drawnImage, &image);
  EXPECT_EQ(SDKPrintCallback(5, 0, user), ERR_BAD_ARGUMENT);
  // End: the object goes.
  EXPECT_EQ(SDKPrintCallback(2, 0, 0), 0);
  EXPECT_EQ(g_runtime.texts, 0);
  // A start whose properties fail leaves no object behind.
  g_runtime.failProperty = true;
  // The start reports 0 even though its properties were refused, so only the count of living
  // objects shows that the new one was destroyed again.
  EXPECT_EQ(SDKPrintCallback(1, 0, user), 0);
  EXPECT_EQ(g_runtime.texts, 0);
}

}  // namespace
