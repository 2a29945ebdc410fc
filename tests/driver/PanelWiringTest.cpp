// The panel libraries as the rest of the driver uses them: the message log around every ISIS
// message, tag names the symbol table lacks, the memory-map dump when the virtual scanner runs
// out of memory, and what the application-information library is told.
#include <algorithm>
#include <string>
#include <vector>

#include "driver/panel/ApplicationInfoC.h"
#include "driver/panel/MemoryMap.h"
#include "driver/panel/VedAvaviLogC.h"
#include "host/isis/IsisAbi.h"
#include "tests/driver/PanelTestSupport.h"
#include "tests/support/TestFixtures.h"

namespace {

using namespace paneltest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(PanelLibraryTest, EveryMessageIsLoggedBeforeAndAfterItsDispatch) {
  Start(Driver());
  Driver().PanelLog()->Enable(true);
  // Drops what the start and Enable recorded, so the exact list below holds this one message
  // alone.
  ClearCalls();
  int32_t value = 0;
  const intptr_t brightness = IsisTagArgument(ISIS_TAG_BRIGHTNESS);
  const int32_t result =
      Driver().HandleMessage(nullptr, ZIZ_TAG_GET_LONG, brightness, reinterpret_cast<intptr_t>(&value));
  // The line before the dispatch carries "-" because no result exists yet; the one after carries
  // whatever the handler returned, so the test does not depend on its value.
  const std::string after = "WriteHandleMessageLog 784 " + std::to_string(result);
  EXPECT_THAT(Calls(), ElementsAre("WriteHandleMessageLog 784 -", after));
}

TEST_F(PanelLibraryTest, ATagTheSymbolTableLacksIsNamedByThePanelLibrary) {
  char name[64] = "x";
  EXPECT_LT(Driver().GetTagName(5555, name, sizeof name, 0), 0) << "no binding before the open";
  Start(Driver());
  EXPECT_GT(Driver().GetTagName(5555, name, sizeof name, 0), 0);
  EXPECT_STREQ(name, "text 5555 kind 2");
  // Room for five characters and the terminator, so "text 5555 kind 2" is cut to "text ".
  char small[6];
  Driver().GetTagName(5555, small, sizeof small, 0);
  EXPECT_STREQ(small, "text ") << "cut and terminated";
  // A null buffer of size 0 writes nothing, yet the call still reports success.
  EXPECT_GT(Driver().GetTagName(5555, nullptr, 0, 0), 0);
}

TEST_F(PanelLibraryTest, ThePanelLibraryDumpsTheMemoryMapWhenItCan) {
  Start(Driver());
  SetTraceLogMode(kTraceLogReopen);  // the open read "WriteLog" off
  DumpMemoryMapToTrace(Driver().PanelLog());
  EXPECT_EQ(TraceLines("map line").size(), 1u);
  EXPECT_TRUE(TraceLines("(memory map cut)").empty());
}

TEST_F(PanelTest, WithoutThePanelLibraryTheDumpIsTheKernelsMapAndOnlyWhileTracing) {
  // The kernel lists the main thread's stack under the name "[stack]", once in a map, so the count
  // of such lines tells how many dumps reached the trace.
  auto stackLines = [this] {
    size_t n = 0;
    for (const std::string& line : TraceLines("")) n += line.find("[stack]") != std::string::npos ? 1 : 0;
    return n;
  };
  DumpMemoryMapToTrace(nullptr);
  EXPECT_EQ(stackLines(), 1u);
  SetTraceLogMode(kTraceLogOff);
  // Made with tracing off, this dump must leave no line, so the count stays at 1 after the trace
  // is opened again.
  DumpMemoryMapToTrace(nullptr);
  SetTraceLogMode(kTraceLogReopen);
  EXPECT_EQ(stackLines(), 1u);
}

// The writer is a plain function pointer that gets only the line, so its results and its stop
// condition live in globals that are reset before each run.
std::vector<std::string> g_MapLines;
int32_t g_StopAfter = 0;
int32_t CollectMapLine(const char* line) {
  g_MapLines.emplace_back(line);
  // The line is stored before the comparison, so the size is at least 1 and a g_StopAfter of 0
  // never stops the writer.
  return static_cast<int32_t>(g_MapLines.size()) == g_StopAfter ? 1 : 0;
}

TEST(MemoryMap, TheOwnMapIsCutAtItsLimitAndStopsWhenTheWriterSaysSo) {
  g_MapLines.clear();
  g_StopAfter = 0;
  ASSERT_TRUE(WriteOwnMemoryMap(&CollectMapLine, 2));
  // A limit of 2 gives two lines of the map and then the cut mark, three in all. A stop asked for
  // by the writer adds no mark, as the second run shows.
  ASSERT_EQ(g_MapLines.size(), 3u);
  EXPECT_EQ(g_MapLines.back(), "(memory map cut)");
  EXPECT_THAT(g_MapLines[0], HasSubstr("-")) << "an address range";
  g_MapLines.clear();
  g_StopAfter = 1;
  ASSERT_TRUE(WriteOwnMemoryMap(&CollectMapLine, 1000));
  EXPECT_EQ(g_MapLines.size(), 1u);
  EXPECT_FALSE(WriteOwnMemoryMap(nullptr, 10));
}

TEST_F(PanelTest, TheApplicationLibraryIsAskedOnceAndHearsOfBatchSeparation) {
  // The library is put in place before any ApplicationInfoC exists, so the object below finds it.
  RecordingLibrary app(m470test::FixturePath("FIXTURE_RECORDING_APPINFO").c_str(), ApplicationInfoC::kLibraryName);
  {
    ApplicationInfoC info;
    EXPECT_EQ(info.Result(), 3);
    EXPECT_EQ(info.SetBatchSepApp(1), 0);
  }
  EXPECT_THAT(app.Calls(), ElementsAre("GetApplicationInformationA 0 588", "SetBatchSepApp 1"));
  Start(Driver());
  const intptr_t detectJobSep = IsisTagArgument(ISIS_TAG_DETECT_JOB_SEP);
  // Refused on this model, which offers no job separation; the library hears of it all the same.
  Driver().HandleMessage(nullptr, ZIZ_TAG_SET_LONG, detectJobSep, 1);
  const auto calls = app.Calls();
  // One call is from the direct use above, the other from the message.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetBatchSepApp 1"), 2);
  Driver().HookSetMultiStreamApp(true);
  EXPECT_EQ(app.Calls().back(), "SetMultiStreamApp 1");
}

}  // namespace
