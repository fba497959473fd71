// The editor's two faces, headless, compared pixel for pixel with committed pictures: at the
// defaults and at one setting where every parameter is away from its default. Any change to the
// layout, the artwork, the controls' drawing, the text or the way parameters reach the controls
// shows here.
//
// The pictures are tests/data/editor/<face>-<setting>.png (editor-win32/ on Windows), drawn with
// the suites' own fonts (see tests/CMakeLists.txt). A picture that is missing or differs is written, as drawn, to
// <build>/tests/editor-golden/ and the test fails naming both files. With KVX_UPDATE_GOLDENS=1
// in the environment the committed pictures are rewritten instead: look at them before
// committing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gui/KVX_GuiPixelMap.h"
#include "platform/KVX_ExtCtrls.h"
#include "platform/KVX_Streams.h"
#include "png/KVX_GuiPng.h"
#include "test_editor_fixture.h"

using namespace kvx;
using namespace kvx::test;

namespace {

// Windows draws text through GDI, whose pixels are not FreeType's: its pictures are its own.
#ifdef _WIN32
const std::filesystem::path CGoldenDir = std::filesystem::path(KVX_SOURCE_DIR) / "tests" / "data" / "editor-win32";
#else
const std::filesystem::path CGoldenDir = std::filesystem::path(KVX_SOURCE_DIR) / "tests" / "data" / "editor";
#endif
const std::filesystem::path CActualDir = std::filesystem::path(KVX_BUILD_DIR) / "tests" / "editor-golden";

struct TPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // ARGB, row by row
};

TPicture Capture(const THeadlessWindowBackend& Backend) {
  TPicture P;
  P.Width = Backend.Screen().Width();
  P.Height = Backend.Screen().Height();
  for (int32_t y = 0; y < P.Height; ++y)
    for (int32_t x = 0; x < P.Width; ++x) P.Pixels.push_back(Backend.ScreenPixel(x, y));
  return P;
}

void SavePicture(const TPicture& P, const std::filesystem::path& File) {
  std::filesystem::create_directories(File.parent_path());
  TGuiPixelMapMemory Map;
  Map.Resize(P.Width, P.Height);
  for (int32_t y = 0; y < P.Height; ++y)
    for (int32_t x = 0; x < P.Width; ++x)
      Map.ScanLine(y)[x] = TPixel32::FromARGB(P.Pixels[static_cast<size_t>(y) * static_cast<size_t>(P.Width) + x]);
  TPortableNetworkGraphicPixel32 Png;
  Png.Assign(Map);
  TFileStream Stream(File.string(), fmCreate);
  Png.SaveToStream(Stream);
}

TPicture LoadPicture(const std::filesystem::path& File) {
  TFileStream Stream(File.string(), fmOpenRead);
  TPortableNetworkGraphicPixel32 Png;
  Png.LoadFromStream(Stream);
  TGuiPixelMapMemory Map;
  Png.AssignTo(Map);
  TPicture P;
  P.Width = Map.Width();
  P.Height = Map.Height();
  for (int32_t y = 0; y < P.Height; ++y)
    for (int32_t x = 0; x < P.Width; ++x) P.Pixels.push_back(Map.ScanLine(y)[x].ARGB());
  return P;
}

bool UpdatingGoldens() {
  const char* Value = std::getenv("KVX_UPDATE_GOLDENS");
  return Value != nullptr && std::string(Value) == "1";
}

// Compares what the window shows with the committed picture Name.png.
void ExpectGolden(const TPicture& Actual, const std::string& Name) {
  const std::filesystem::path Golden = CGoldenDir / (Name + ".png");
  const std::filesystem::path Written = CActualDir / (Name + ".png");
  if (UpdatingGoldens()) {
    SavePicture(Actual, Golden);
    return;
  }
  if (!std::filesystem::exists(Golden)) {
    SavePicture(Actual, Written);
    ADD_FAILURE() << "no golden picture " << Golden.string() << "; the editor as drawn is in " << Written.string()
                  << " (look at it, copy it there or run with KVX_UPDATE_GOLDENS=1)";
    return;
  }
  const TPicture Expected = LoadPicture(Golden);
  std::string Difference;
  if (Expected.Width != Actual.Width || Expected.Height != Actual.Height) {
    Difference = "size " + std::to_string(Actual.Width) + " x " + std::to_string(Actual.Height) + ", golden " +
                 std::to_string(Expected.Width) + " x " + std::to_string(Expected.Height);
  } else {
    size_t Count = 0, First = 0;
    for (size_t i = 0; i < Actual.Pixels.size(); ++i)
      if (Actual.Pixels[i] != Expected.Pixels[i] && Count++ == 0) First = i;
    if (Count > 0) {
      char Buffer[160];
      std::snprintf(Buffer, sizeof Buffer, "%zu pixels differ, the first at %zu,%zu: 0x%08X, golden 0x%08X", Count,
                    First % static_cast<size_t>(Actual.Width), First / static_cast<size_t>(Actual.Width),
                    Actual.Pixels[First], Expected.Pixels[First]);
      Difference = Buffer;
    }
  }
  if (Difference.empty()) return;
  SavePicture(Actual, Written);
  ADD_FAILURE() << Name << ": the editor differs from " << Golden.string() << " (" << Difference
                << "); the editor as drawn is in " << Written.string();
}

class EditorGolden : public EditorFixture {
 protected:
  // The host's index of the parameter it knows by Name.
  int32_t IndexOf(const std::string& Name) {
    for (int32_t i = 0; i < Effect->numParams; ++i) {
      char Buffer[64] = {};
      Dispatch(Effect, effGetParamName, i, 0, Buffer);
      if (Name == Buffer) return i;
    }
    ADD_FAILURE() << "no parameter named " << Name;
    return -1;
  }
  // Sets parameters (by name, in the values the plug-in shows) in the given order.
  void Set(const std::vector<std::pair<std::string, float>>& Values) {
    for (const auto& [Name, Value] : Values)
      if (const int32_t Index = IndexOf(Name); Index >= 0) Module->SetParameter(Index, Value);
  }
  // Both faces, the front first; the window is left showing the front.
  void ExpectFaces(const std::string& Setting) {
    ASSERT_TRUE(Window->PanelFront->Visible());
    Pump();
    ExpectGolden(Capture(*Backend), "front-" + Setting);
    Window->UpdateVisibility();
    Pump();
    ASSERT_TRUE(Window->PanelBack->Visible());
    ExpectGolden(Capture(*Backend), "back-" + Setting);
    Window->UpdateVisibility();
    Pump();
  }
};

}  // namespace

TEST_F(EditorGolden, FacesAtTheDefaults) { ExpectFaces("default"); }

TEST_F(EditorGolden, FacesWithEveryParameterAwayFromItsDefault) {
  // Set while the editor is closed, so that the window draws this state from the start. (A
  // change made while it is open leaves what a transparent control copied of its background as
  // it was: the Output dial's corner keeps the lit LED's glow after Bypass.)
  Close();
  Set({{"Level", 100}, {"Tone", -6}, {"Output", -20}, {"Input", 35}, {"Bypass", 1},
       {"Drive", 80}, {"Stereo", 1}, {"Symmetric", 0}, {"Oversampling", 16}, {"Mode", 1}});
  Open();
  ExpectFaces("full");
}
