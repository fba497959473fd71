// The plug-in as a host sees it: the library loaded as a host loads it and driven through its
// record.
#include <gtest/gtest.h>

#include <cmath>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "effect/Process.h"
#include "platform/KVX_System.h"
#include "support/KVX_TestHost.h"

using namespace kvx;
using namespace kvx::test;

namespace {

// The plug-in library built with the tests, named from the build directory and the platform's
// module suffix.
const std::string CPluginPath = KVX_BUILD_DIR "/ub37t" KVX_MODULE_SUFFIX;

// Loads the library the way a host does and creates one effect per test through its entry, passing
// the test host's callback. TearDown closes the effect only if one was made, and expects effClose
// to answer 1.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Library.Loaded()) << Library.Error();
    ASSERT_NE(Library.Entry(), nullptr);
    Effect = Library.Entry()(&TTestHost::Callback);
    ASSERT_NE(Effect, nullptr);
  }
  void TearDown() override {
    if (Effect != nullptr) {
      EXPECT_EQ(Dispatch(Effect, effClose), 1);
    }
  }
  // The buffer is pre-filled with '#' and read up to the first terminator within its size. A reply
  // that writes no terminator then shows in the text instead of being read past the buffer.
  std::string Text(int32_t Opcode, int32_t Index = 0) {
    char Buffer[256];
    std::memset(Buffer, '#', sizeof(Buffer));
    Dispatch(Effect, Opcode, Index, 0, Buffer);
    return std::string(Buffer, strnlen(Buffer, sizeof(Buffer)));
  }

  TTestHost Host;
  TPluginLibrary Library{CPluginPath};
  PVSTEffect Effect = nullptr;
};

}  // namespace

TEST_F(PluginTest, RecordAsAHostReadsIt) {
  // Both exported entries resolve to one function.
  EXPECT_EQ(reinterpret_cast<void*>(Library.Entry()), reinterpret_cast<void*>(Library.MainEntry()));
  EXPECT_EQ(Effect->Magic, 0x56737450);
  EXPECT_EQ(Effect->numParams, 10);
  EXPECT_EQ(Effect->numPrograms, 1);
  EXPECT_EQ(Effect->numInputs, 2);
  EXPECT_EQ(Effect->numOutputs, 2);
  // HasEditor where the platform can show it, CanMono, CanReplacing, CanDoubleReplacing.
  EXPECT_EQ(Effect->EffectFlags, NativeEditorAvailable() ? 0x1019 : 0x1018);
  EXPECT_EQ(static_cast<uint32_t>(Effect->UniqueID), 0x33377400u);
  // The module version "0.7" appears here as 700, as effGetVendorVersion answers below.
  EXPECT_EQ(Effect->Version, 700);
  EXPECT_EQ(Effect->IORatio, 1.0f);
  EXPECT_EQ(Effect->InitialDelay, 0);
  EXPECT_EQ(Effect->ReservedForHost, nullptr);
  EXPECT_EQ(Effect->AudioEffectPtr, nullptr);
  EXPECT_NE(Effect->User, nullptr);
  for (uint8_t b : Effect->Future) EXPECT_EQ(b, 0);
  // The host was asked for its version and product, and nothing was automated while the
  // defaults were set.
  const auto Calls = Host.Calls();
  // Creating the effect asks the host first for its version and then for its product string.
  ASSERT_GE(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Opcode, amVersion);
  EXPECT_EQ(Calls[1].Opcode, amGetProductString);
  EXPECT_EQ(Host.Count(amAutomate), 0);
}

// Key opcodes answer -1 as unhandled, and so does a program load whose chunk info names another
// unique ID. effSetSpeakerArrangement answers 1 only when both pointers are given.
// effSetTotalSampleToProcess returns the count it is given, and effGetParameterProperties answers
// 0 because this effect does not report properties.
TEST_F(PluginTest, DispatcherAnswersForThisEffect) {
  char Buffer[256] = {};
  TVstPatchChunkInfo Info{};
  Info.PluginUniqueID = Effect->UniqueID;
  TVstPatchChunkInfo Other{};
  Other.PluginUniqueID = 0x41424344;
  struct Case {
    int32_t Opcode;
    int32_t Index;
    intptr_t Value;
    void* ptr;
    intptr_t Answer;
  } Cases[] = {
      {effGetVu, 0, 0, nullptr, 0},
      {effIdentify, 0, 0, nullptr, 0x4E764566},
      {effProcessEvents, 0, 0, Buffer, 1},
      {effGetNumProgramCategories, 0, 0, nullptr, 1},
      {effConnectInput, 0, 1, nullptr, 1},
      {effConnectOutput, 1, 0, nullptr, 1},
      {effGetPlugCategory, 0, 0, nullptr, vpcEffect},
      {effProcessVarIo, 0, 0, Buffer, 0},
      {effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(Buffer), Buffer + 8, 1},
      {effSetSpeakerArrangement, 0, 0, Buffer, 0},
      {effGetVendorVersion, 0, 0, nullptr, 700},
      {effGetTailSize, 0, 0, nullptr, 0},
      {effKeysRequired, 0, 0, nullptr, 1},
      {effGetVstVersion, 0, 0, nullptr, 2400},
      {effGetCurrentMidiProgram, 0, 0, nullptr, -1},
      {effShellGetNextPlugin, 0, 0, Buffer, 0},
      {effStartProcess, 0, 0, nullptr, 0},
      {effStopProcess, 0, 0, nullptr, 0},
      {effSetTotalSampleToProcess, 0, 4096, nullptr, 4096},
      {effSetPanLaw, 0, plEqualPower, nullptr, 0},
      {effSetBypass, 0, 1, nullptr, 1},
      {effSetProcessPrecision, 0, pp64, nullptr, 1},
      {effSetProcessPrecision, 0, pp32, nullptr, 1},
      {effGetProgram, 0, 0, nullptr, 0},
      {effGetProgramNameIndexed, 0, 0, Buffer, 1},
      {effGetProgramNameIndexed, 1, 0, Buffer, 0},
      {effCanBeAutomated, 0, 0, nullptr, 1},
      {effCanBeAutomated, 10, 0, nullptr, 1},
      {effGetParameterProperties, 0, 0, Buffer, 0},
      {effString2Parameter, 0, 0, const_cast<char*>("50"), 0},
      {effBeginLoadProgram, 0, 0, &Info, 1},
      {effBeginLoadProgram, 0, 0, &Other, -1},
      {effBeginLoadBank, 0, 0, &Info, 1},
      {effBeginSetProgram, 0, 0, nullptr, 0},
      {effEndSetProgram, 0, 0, nullptr, 0},
      {effEditKeyDown, 'a', 0, nullptr, -1},
      {effEditKeyUp, 'a', 0, nullptr, -1},
      {effSetEditKnobMode, 0, 2, nullptr, 0},
      {effGetChunk, 0, 0, Buffer, 0},
      {effSetChunk, 0, 4, Buffer, 0},
  };
  for (const Case& c : Cases)
    EXPECT_EQ(Dispatch(Effect, c.Opcode, c.Index, c.Value, c.ptr), c.Answer) << "opcode " << c.Opcode;
  const int32_t Inert[] = {effCopyProgram,     effGetCurrentPosition,  effGetDestinationBuffer,
                           effOfflineNotify,   effOfflinePrepare,      effOfflineRun,
                           effGetErrorText,    effIdle,                effGetIcon,
                           effSetViewPosition, effGetMidiProgramName,  effGetMidiProgramCategory,
                           effHasMidiProgramsChanged, effGetMidiKeyName, effGetSpeakerArrangement,
                           effGetNumMidiInputChannels, effGetNumMidiOutputChannels, effEditDraw,
                           effEditMouse,       effEditKey,             effEditTop,
                           effEditSleep};
  // Each opcode in this list answers 0 even when given a buffer.
  for (int32_t Opcode : Inert) EXPECT_EQ(Dispatch(Effect, Opcode, 0, 0, Buffer), 0) << "opcode " << Opcode;
}

// Host values are the defaults normalized: Tone 0 in −15..15 gives 0.5, Input 0 in −200..200 gives
// 0.5, and Oversampling 1 in 1..16 gives 0.
TEST_F(PluginTest, NamesAndParameterTexts) {
  EXPECT_EQ(Text(effGetEffectName), "KVX ub37t v0.7");
  EXPECT_EQ(Text(effGetVendorString), "KVX");
  EXPECT_EQ(Text(effGetProductString), "KVX ub37t v0.7");
  EXPECT_EQ(Text(effGetProgramName), "");
  const char* Names[] = {"Drive", "Tone", "Level", "Bypass", "Stereo", "Symmetric", "Oversampling",
                         "Mode", "Input", "Output"};
  const char* Labels[] = {"%", "dB", "%", "On/Off", "On/Off", "On/Off", "1x/8x/16x", "On/Off",
                          "dB *0,1", "dB *0,1"};
  const char* Displays[] = {"100", "0", "0", "0", "0", "1", "1", "0", "0", "0"};
  const float HostValues[] = {1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f};
  for (int32_t i = 0; i < opCount; ++i) {
    EXPECT_EQ(Text(effGetParamName, i), Names[i]);
    EXPECT_EQ(Text(effGetParamLabel, i), Labels[i]);
    EXPECT_EQ(Text(effGetParamDisplay, i), Displays[i]) << i;
    EXPECT_FLOAT_EQ(Effect->GetParameter(Effect, i), HostValues[i]) << i;
  }
  // A name request past the last parameter returns an empty text.
  EXPECT_EQ(Text(effGetParamName, opCount), "");
}

// Hosts store automation and saved settings by index: each name the code uses for a parameter
// must stay at the index hosts know it by, and answer the host's name there. A reordered
// enumeration or parameter table fails here instead of moving what hosts have stored.
TEST_F(PluginTest, ParameterNamesStayAtTheirHostIndexes) {
  struct TRow {
    int32_t HostIndex;
    TOverdriveParameter Member;
    const char* Name;
  };
  const TRow Rows[] = {
      {0, opDrive, "Drive"},
      {1, opTone, "Tone"},
      {2, opLevel, "Level"},
      {3, opBypass, "Bypass"},
      {4, opStereo, "Stereo"},
      {5, opSymmetric, "Symmetric"},
      {6, opOversampling, "Oversampling"},
      {7, opMode, "Mode"},
      {8, opInput, "Input"},
      {9, opOutput, "Output"},
  };
  ASSERT_EQ(static_cast<size_t>(opCount), std::size(Rows));
  ASSERT_EQ(Effect->numParams, opCount);
  for (const TRow& R : Rows) {
    // The enumerator's value must equal the host index, and asking for the name at that index must
    // give the listed name.
    EXPECT_EQ(R.Member, R.HostIndex) << R.Name;
    EXPECT_EQ(Text(effGetParamName, R.Member), R.Name) << "index " << R.HostIndex;
  }
}

TEST_F(PluginTest, CanDoAnswers) {
  // What the effect does answers 1; every other text of the table answers -1 ("cannot").
  const std::set<std::string> Does = {"plugAsChannelInsert", "plugAsSend", "2in2out", "bypass",
                                      "conformsToWindowRules"};
  for (const char* Text : CVstCanDoTexts) {
    // hasCockosExtensions answers 0xBEEF0000 taken as a signed 32-bit value, so its intptr_t
    // answer is negative.
    const intptr_t Expected = std::strcmp(Text, "hasCockosExtensions") == 0
                                  ? static_cast<intptr_t>(static_cast<int32_t>(0xBEEF0000u))
                                  : Does.count(Text) ? 1 : -1;
    EXPECT_EQ(Dispatch(Effect, effCanDo, 0, 0, const_cast<char*>(Text)), Expected) << Text;
  }
  // Converting the negative answer to 64 unsigned bits shows it sign-extended.
  EXPECT_EQ(static_cast<uint64_t>(Dispatch(Effect, effCanDo, 0, 0, const_cast<char*>("hasCockosExtensions"))),
            0xFFFFFFFFBEEF0000ull);
  // Matching is exact and case-sensitive. "Bypass", a trailing blank or an empty text answer 0,
  // unlike the -1 a listed text gets, and a null text answers 0.
  struct Case {
    const char* Text;
    intptr_t Answer;
  } Cases[] = {{"bypass", 1}, {"Bypass", 0}, {"", 0}, {"receiveVstEvents ", 0}, {"2in2out", 1},
               // Hosts send their scale factor to an editor that says it draws at it.
               {"supportsViewDpiScaling", NativeEditorAvailable() ? 1 : 0}};
  for (const Case& c : Cases)
    EXPECT_EQ(Dispatch(Effect, effCanDo, 0, 0, const_cast<char*>(c.Text)), c.Answer) << c.Text;
  EXPECT_EQ(Dispatch(Effect, effCanDo, 0, 0, nullptr), 0);
}

// The 0xEE fill shows which bytes the reply writes. Captions number pins from 1, and an index past
// the two inputs, a negative index or a null record answers 0 and writes nothing.
TEST_F(PluginTest, PinProperties) {
  TVstPinProperties Pin;
  std::memset(&Pin, 0xEE, sizeof(Pin));
  EXPECT_EQ(Dispatch(Effect, effGetInputProperties, 1, 0, &Pin), 1);
  EXPECT_STREQ(Pin.Caption, "Input #2");
  EXPECT_STREQ(Pin.ShortLabel, "In2");
  EXPECT_EQ(Pin.ArrangementType, 1);
  // Only the low byte of the flags is written.
  EXPECT_EQ(static_cast<uint32_t>(Pin.Flags), 0xEEEEEE03u);
  EXPECT_EQ(Dispatch(Effect, effGetOutputProperties, 0, 0, &Pin), 1);
  EXPECT_STREQ(Pin.Caption, "Output #1");
  EXPECT_STREQ(Pin.ShortLabel, "Out1");
  std::memset(&Pin, 0, sizeof(Pin));
  EXPECT_EQ(Dispatch(Effect, effGetInputProperties, 2, 0, &Pin), 0);
  EXPECT_EQ(Pin.Caption[0], 0);
  EXPECT_EQ(Dispatch(Effect, effGetOutputProperties, -1, 0, &Pin), 0);
  EXPECT_EQ(Dispatch(Effect, effGetOutputProperties, 0, 0, nullptr), 0);
}

// Index 7 formats the value passed in opt as display text for the parameter named by Value,
// appends its unit and answers 0xBEEF. For example, 0.5 on Drive gives "0.5%". A bad index or a
// null buffer answers 0 and leaves the buffer as it was.
TEST_F(PluginTest, CockosVendorExtension) {
  char Buffer[64];
  EXPECT_EQ(Dispatch(Effect, effVendorSpecific, 7, opDrive, Buffer, 0.5f), 0xBEEF);
  EXPECT_STREQ(Buffer, "0.5%");
  EXPECT_EQ(Dispatch(Effect, effVendorSpecific, 7, opInput, Buffer, 0.123456f), 0xBEEF);
  EXPECT_STREQ(Buffer, "0.12346dB *0,1");
  std::strcpy(Buffer, "untouched");
  EXPECT_EQ(Dispatch(Effect, effVendorSpecific, 7, opCount, Buffer, 0.5f), 0);
  EXPECT_EQ(Dispatch(Effect, effVendorSpecific, 7, -1, Buffer, 0.5f), 0);
  EXPECT_EQ(Dispatch(Effect, effVendorSpecific, 7, opDrive, nullptr, 0.5f), 0);
  EXPECT_STREQ(Buffer, "untouched");
  unsigned char Range[8];
  std::memset(Range, 0xAA, sizeof(Range));
  // This index writes parameter 3's range as a 32-bit integer low end followed by a float high
  // end.
  EXPECT_EQ(Dispatch(Effect, effVendorSpecific, static_cast<int32_t>(0xDEADBEF0u), 3, Range), 0xBEEF);
  int32_t Low;
  float High;
  std::memcpy(&Low, Range, 4);
  std::memcpy(&High, Range + 4, 4);
  EXPECT_EQ(Low, 0);
  EXPECT_EQ(High, 1.0f);
  // Index 8 is not handled and answers 0.
  EXPECT_EQ(Dispatch(Effect, effVendorSpecific, 8, 0, Buffer, 0.5f), 0);
}

// Host changes are applied without returning as amAutomate, and Bypass at 0.5 stays off.
TEST_F(PluginTest, HostParameterChangesAreNotEchoed) {
  Host.Clear();
  Effect->SetParameter(Effect, opTone, 0.25f);
  Effect->SetParameter(Effect, opBypass, 0.5f);
  EXPECT_FLOAT_EQ(Effect->GetParameter(Effect, opTone), 0.25f);
  EXPECT_EQ(Text(effGetParamDisplay, opBypass), "0");
  EXPECT_EQ(Host.Count(amAutomate), 0);
  // effString2Parameter without a parser answers 0 and re-sends the current value.
  EXPECT_EQ(Dispatch(Effect, effString2Parameter, opDrive, 0, const_cast<char*>("20")), 0);
  EXPECT_EQ(Text(effGetParamDisplay, opDrive), "100");
  // The value sent back is Drive's current host value: 1, for its default 100 in 0..100.
  ASSERT_EQ(Host.Count(amAutomate), 1);
  EXPECT_EQ(Host.Calls().back().Index, opDrive);
  EXPECT_EQ(Host.Calls().back().opt, 1.0f);
}

TEST_F(PluginTest, ProgramName) {
  const std::string Sixty(60, 'p');
  // Setting the name answers 0, the stored name is cut to 23 characters, and no amUpdateDisplay is
  // sent.
  EXPECT_EQ(Dispatch(Effect, effSetProgramName, 0, 0, const_cast<char*>(Sixty.c_str())), 0);
  char Buffer[64];
  std::memset(Buffer, '#', sizeof(Buffer));
  Dispatch(Effect, effGetProgramName, 0, 0, Buffer);
  // A host's program-name buffer holds 24 bytes: 23 characters and the terminator.
  EXPECT_EQ(std::string(Buffer), std::string(23, 'p'));
  // Byte 24 keeps its fill, so no more than 24 bytes were written.
  EXPECT_EQ(Buffer[24], '#');
  EXPECT_EQ(Host.Count(amUpdateDisplay), 0);
}

TEST_F(PluginTest, EditorSizeIsStatedBeforeOpening) {
  // Hosts that size their window first see the whole face; without a parent nothing opens.
  // Without a display the desktop asks for no scale of its own: 100 %.
  TScopedEnv NoDisplay("DISPLAY", nullptr);
  ERect* Rect = nullptr;
  // The face size of 254 × 353 is available before any open.
  EXPECT_EQ(Dispatch(Effect, effEditGetRect, 0, 0, &Rect), 1);
  ASSERT_NE(Rect, nullptr);
  EXPECT_EQ(Rect->bottom, 353);
  EXPECT_EQ(Rect->right, 254);
  // With no parent window the editor does not open, and closing or idling it answers 0.
  EXPECT_EQ(Dispatch(Effect, effEditOpen, 0, 0, nullptr), 0);
  EXPECT_EQ(Dispatch(Effect, effEditClose), 0);
  EXPECT_EQ(Dispatch(Effect, effEditIdle), 0);
  EXPECT_EQ(Dispatch(Effect, effCanDo, 0, 0, const_cast<char*>("conformsToWindowRules")), 1);
}

TEST_F(PluginTest, BadInputAnswersSafely) {
  char Buffer[64] = {};
  // Opcodes outside the table answer 0, as do pointer opcodes given null.
  for (int32_t Opcode : {80, -1, 1000, INT32_MIN})
    EXPECT_EQ(Dispatch(Effect, Opcode, 0, 0, Buffer), 0) << Opcode;
  for (int32_t Opcode : {effGetEffectName, effGetVendorString, effGetProductString, effGetParamName,
                         effGetParamLabel, effGetParamDisplay, effGetProgramName, effSetProgramName,
                         effEditGetRect, effCanDo, effString2Parameter, effBeginLoadBank,
                         effBeginLoadProgram, effGetInputProperties, effGetChunk, effSetChunk,
                         effGetProgramNameIndexed, effVendorSpecific})
    EXPECT_EQ(Dispatch(Effect, Opcode, 0, 0, nullptr), 0) << Opcode;
  EXPECT_EQ(Dispatch(Effect, effString2Parameter, opCount, 0, const_cast<char*>("1")), 0);
  EXPECT_EQ(Dispatch(Effect, effString2Parameter, -1, 0, const_cast<char*>("1")), 0);
  EXPECT_EQ(Effect->GetParameter(Effect, opCount), 0.0f);
  EXPECT_EQ(Effect->GetParameter(Effect, -1), 0.0f);
  Effect->SetParameter(Effect, opCount, 0.5f);
  Effect->SetParameter(Effect, -7, 0.5f);
  // NaN is ignored, leaving Drive at its default host value of 1.
  Effect->SetParameter(Effect, opDrive, std::nanf(""));
  EXPECT_EQ(Effect->GetParameter(Effect, opDrive), 1.0f);
  // Program indexes outside the single program leave program 0 current.
  Dispatch(Effect, effSetProgram, 0, 5);
  Dispatch(Effect, effSetProgram, 0, -1);
  EXPECT_EQ(Dispatch(Effect, effGetProgram), 0);
  // Entries called without a record, or with a record whose User was cleared.
  EXPECT_EQ(Effect->Dispatcher(nullptr, effGetVendorVersion, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(Effect->GetParameter(nullptr, opDrive), 0.0f);
  Effect->SetParameter(nullptr, opDrive, 0.5f);
  float In[4] = {1, 2, 3, 4}, Out[4] = {};
  float* Ins[2] = {In, In};
  float* Outs[2] = {Out, Out};
  Effect->Process32Replacing(nullptr, Ins, Outs, 4);
  // With User cleared, every entry refuses the record: the dispatcher and effClose answer 0, and
  // processing leaves Out untouched.
  void* User = Effect->User;
  Effect->User = nullptr;
  EXPECT_EQ(Dispatch(Effect, effGetVendorVersion), 0);
  EXPECT_EQ(Dispatch(Effect, effClose), 0);
  EXPECT_EQ(Effect->GetParameter(Effect, opDrive), 0.0f);
  Effect->SetParameter(Effect, opDrive, 0.0f);
  Effect->Process32Replacing(Effect, Ins, Outs, 4);
  Effect->User = Buffer;  // not the module behind the record
  EXPECT_EQ(Dispatch(Effect, effGetVendorVersion), 0);
  // Restoring User restores the normal answers, and Out stays zero because no call ever processed.
  Effect->User = User;
  EXPECT_EQ(Dispatch(Effect, effGetVendorVersion), 700);
  EXPECT_EQ(Effect->GetParameter(Effect, opDrive), 1.0f);
  for (float v : Out) EXPECT_EQ(v, 0.0f);
}

// A host that answers version 0, or an entry given no callback, gets no record.
TEST(PluginEntry, HostRefusingVersionGetsNoRecord) {
  TTestHost Host;
  Host.VersionAnswer = 0;
  TPluginLibrary Library(CPluginPath);
  ASSERT_TRUE(Library.Loaded()) << Library.Error();
  EXPECT_EQ(Library.Entry()(&TTestHost::Callback), nullptr);
  EXPECT_EQ(Library.Entry()(nullptr), nullptr);
}

// Display texts follow the decimal separator of the user's locale, read from the environment
// when the module is created; the process's own locale stays as it is.
TEST(PluginLocale, DisplayTextsInPointAndCommaLocales) {
  // Each effect is created inside its TScopedEnv because the separator is read at creation. Tone
  // at host 0.25 is −15 + 0.25 × 30 = −7.5, shown with a comma in German, and the vendor text
  // formats 0.25 the same way.
  struct Case {
    const char* Locale;
    const char* Tone;
    const char* Cockos;
  } Cases[] = {{"C", "-7.5", "0.25dB"}, {"en_US.UTF-8", "-7.5", "0.25dB"},
               {"de_DE.UTF-8", "-7,5", "0,25dB"}};
  TPluginLibrary Library(CPluginPath);
  ASSERT_TRUE(Library.Loaded()) << Library.Error();
  for (const Case& c : Cases) {
    TScopedEnv All("LC_ALL", c.Locale);
    TTestHost Host;
    PVSTEffect Effect = Library.Entry()(&TTestHost::Callback);
    ASSERT_NE(Effect, nullptr);
    Effect->SetParameter(Effect, opTone, 0.25f);
    char Buffer[64] = {};
    Dispatch(Effect, effGetParamDisplay, opTone, 0, Buffer);
    EXPECT_STREQ(Buffer, c.Tone) << c.Locale;
    Dispatch(Effect, effVendorSpecific, 7, opTone, Buffer, 0.25f);
    EXPECT_STREQ(Buffer, c.Cockos) << c.Locale;
    EXPECT_EQ(Dispatch(Effect, effClose), 1);
  }
  // This is checked after every effect has been created and closed.
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

