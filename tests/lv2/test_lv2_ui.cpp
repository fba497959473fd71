// The pedal window as the LV2 UI, under a UI host of our own on an Xvfb of the suite's own: the
// bundle's UI binary is opened with dlopen and driven through lv2ui_descriptor as LV2 hosts drive
// it, inside a top-level window of the host. XTest moves the server's pointer; the host reads the
// window's pixels back. Also: the VST 2.4 plug-in and the LV2 UI in one process, both editors
// open, each with its own copy of the library.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "host/lib/x11/KVX_HostX11.h"
#include "lv2/KVX_Lv2Ports.h"
#include "support/KVX_ChildProcess.h"
#include "support/LoadedPlugin.h"
#include "support/x11/KVX_X11TestDisplay.h"

// Last: only the host places its windows with Xlib, whose macros clash with others.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False

using namespace kvx;

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps what it allocates for the whole process (platform/KVX_Font.cpp says why).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

namespace {

using TUiDescriptorEntry = const LV2UI_Descriptor* (*)(uint32_t);

constexpr uint32_t CPortTone = 1, CPortLevel = 2, CPortEnabled = 3, CPortInput = 8;

struct TUridMap {
  std::vector<std::string> Uris;
  LV2_URID_Map Feature{this, &Map};
  static LV2_URID Map(LV2_URID_Map_Handle Handle, const char* Uri) {
    auto* self = static_cast<TUridMap*>(Handle);
    for (size_t i = 0; i < self->Uris.size(); ++i)
      if (self->Uris[i] == Uri) return static_cast<LV2_URID>(i + 1);
    self->Uris.emplace_back(Uri);
    return static_cast<LV2_URID>(self->Uris.size());
  }
};

// What the UI told its host, in order.
struct THostCall {
  enum TKind { hcWrite, hcTouch, hcResize } Kind;
  uint32_t Port = 0;
  float Value = 0;    // written value; 1 / 0 for a touch's grab / release
  int32_t W = 0, H = 0;
};

class TUiLibrary {
 public:
  TUiLibrary() {
    FHandle = dlopen(KVX_LV2_BUNDLE "/" "ub37t_ui.so", RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) return;
    auto entry = reinterpret_cast<TUiDescriptorEntry>(dlsym(FHandle, "lv2ui_descriptor"));
    if (entry) FDescriptor = entry(0);
  }
  ~TUiLibrary() {
    if (FHandle) dlclose(FHandle);
  }
  const LV2UI_Descriptor* Descriptor() const { return FDescriptor; }

 private:
  void* FHandle = nullptr;
  const LV2UI_Descriptor* FDescriptor = nullptr;
};

// One UI instance inside a host window of its own.
class TUiInstance {
 public:
  // Scale > 0 offers ui:scaleFactor; Touch false leaves ui:touch out.
  TUiInstance(const LV2UI_Descriptor* D, float Scale = 0, bool Touch = true) : FD(D) {
    Host = std::make_unique<THostWindow>(600, 800, "LV2 UI host");
    Host->Show();
    FScale = Scale;
    FOptions[0] = {LV2_OPTIONS_INSTANCE, 0, FMap.Map(&FMap, LV2_UI__scaleFactor), sizeof(float),
                   FMap.Map(&FMap, LV2_ATOM__Float), &FScale};
    FOptions[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(Host->Window())};
    LV2_Feature resize{LV2_UI__resize, &FResize};
    LV2_Feature touch{LV2_UI__touch, &FTouch};
    LV2_Feature map{LV2_URID__map, &FMap.Feature};
    LV2_Feature options{LV2_OPTIONS__options, FOptions};
    LV2_Feature idle{LV2_UI__idleInterface, nullptr};
    std::vector<const LV2_Feature*> features{&parent, &resize, &map, &idle};
    if (Touch) features.push_back(&touch);
    if (Scale > 0) features.push_back(&options);
    features.push_back(nullptr);
    LV2UI_Widget widget = nullptr;
    Handle = D->instantiate(D, CLv2PluginUri, KVX_LV2_BUNDLE, &Write, this, &widget, features.data());
    Widget = reinterpret_cast<THostWindowId>(widget);
    if (Handle) {
      IdleInterface = static_cast<const LV2UI_Idle_Interface*>(D->extension_data(LV2_UI__idleInterface));
      OptionsInterface = static_cast<const LV2_Options_Interface*>(D->extension_data(LV2_OPTIONS__interface));
    }
  }
  ~TUiInstance() { Cleanup(); }
  TUiInstance(const TUiInstance&) = delete;
  TUiInstance& operator=(const TUiInstance&) = delete;

  void Cleanup() {
    if (Handle) FD->cleanup(Handle);
    Handle = nullptr;
  }

  // One idle call and the host's own events.
  void Idle() {
    Host->Pump();
    if (Handle && IdleInterface) IdleInterface->idle(Handle);
  }
  // Idles until Done holds (or two seconds have passed: the caller's expectation then fails).
  bool IdleUntil(const std::function<bool()>& Done) {
    for (int i = 0; i < 400; ++i) {
      Idle();
      if (Done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void IdleFor(int Milliseconds) {
    for (int i = 0; i < Milliseconds / 5; ++i) {
      Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void PortEvent(uint32_t Port, float Value) { FD->port_event(Handle, Port, sizeof(float), 0, &Value); }
  void SetScale(float Scale) {
    FScale = Scale;
    OptionsInterface->set(Handle, FOptions);
  }

  std::vector<uint32_t> Pixels(int32_t& W, int32_t& H) { return Host->Capture(Widget, W, H); }
  std::vector<uint32_t> Pixels() {
    int32_t w = 0, h = 0;
    return Pixels(w, h);
  }
  // The widget's pixels once its first paint arrived (anything but one colour).
  std::vector<uint32_t> PaintedPixels() {
    std::vector<uint32_t> px;
    IdleUntil([&] {
      px = Pixels();
      return std::set<uint32_t>(px.begin(), px.end()).size() > 100;
    });
    return px;
  }

  // A vertical drag with the left button from (X, Y) by Dy, idled at every step.
  void Drag(int32_t X, int32_t Y, int32_t Dy) {
    Host->MovePointer(Widget, X, Y);
    IdleFor(30);
    Host->PressButton(1);
    IdleFor(30);
    for (int i = 1; i <= 6; ++i) {
      Host->MovePointer(Widget, X, Y + Dy * i / 6);
      IdleFor(20);
    }
    Host->ReleaseButton(1);
    IdleFor(60);
  }
  void Click(int32_t X, int32_t Y) {
    Host->MovePointer(Widget, X, Y);
    IdleFor(30);
    Host->PressButton(1);
    IdleFor(20);
    Host->ReleaseButton(1);
    IdleFor(60);
  }

  std::vector<THostCall> Calls;
  std::unique_ptr<THostWindow> Host;
  LV2UI_Handle Handle = nullptr;
  THostWindowId Widget = 0;
  const LV2UI_Idle_Interface* IdleInterface = nullptr;
  const LV2_Options_Interface* OptionsInterface = nullptr;

 private:
  static void Write(LV2UI_Controller C, uint32_t Port, uint32_t Size, uint32_t Format, const void* Buffer) {
    float v = 0;
    if (Size == sizeof(float) && Format == 0) std::memcpy(&v, Buffer, sizeof v);
    static_cast<TUiInstance*>(C)->Calls.push_back({THostCall::hcWrite, Port, Size == sizeof(float) && Format == 0 ? v : -999.0f});
  }
  static void TouchFn(LV2UI_Feature_Handle H, uint32_t Port, bool Grabbed) {
    static_cast<TUiInstance*>(H)->Calls.push_back({THostCall::hcTouch, Port, Grabbed ? 1.0f : 0.0f});
  }
  static int ResizeFn(LV2UI_Feature_Handle H, int W, int Ht) {
    static_cast<TUiInstance*>(H)->Calls.push_back({THostCall::hcResize, 0, 0, W, Ht});
    return 0;
  }

  const LV2UI_Descriptor* FD;
  TUridMap FMap;
  float FScale = 0;
  LV2_Options_Option FOptions[2];
  LV2UI_Resize FResize{this, &ResizeFn};
  LV2UI_Touch FTouch{this, &TouchFn};
};

// The calls of one kind.
std::vector<THostCall> Only(const std::vector<THostCall>& Calls, THostCall::TKind Kind) {
  std::vector<THostCall> r;
  for (const THostCall& c : Calls)
    if (c.Kind == Kind) r.push_back(c);
  return r;
}

// The pixels of a rectangle that differ between two captures of a W-wide window.
int Differing(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B, int32_t W, int32_t X, int32_t Y,
              int32_t RW, int32_t RH) {
  int n = 0;
  for (int32_t y = Y; y < Y + RH; ++y)
    for (int32_t x = X; x < X + RW; ++x) n += A[size_t(y) * size_t(W) + size_t(x)] != B[size_t(y) * size_t(W) + size_t(x)];
  return n;
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

class Lv2Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::RequireX11Display());
    ASSERT_NE(Library.Descriptor(), nullptr) << dlerror();
    EXPECT_STREQ(Library.Descriptor()->URI, CLv2UiUri);
  }
  TUiLibrary Library;
};

// The knob and footswitch centres and the knob boxes, in window pixels at 100 %.
constexpr int32_t CLevelX = 31 + 29, CLevelY = 37 + 29;
constexpr int32_t CFootX = 80 + 47, CFootY = 201 + 47;

TEST_F(Lv2Ui, OpensAsAChildOfTheHostWindowAndPaintsThePedalTheVstEditorPaints) {
  TUiInstance Ui(Library.Descriptor());
  ASSERT_NE(Ui.Handle, nullptr);
  ASSERT_NE(Ui.IdleInterface, nullptr);
  const std::vector<THostWindowId> children = Ui.Host->Children(Ui.Host->Window());
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], Ui.Widget);
  TWindowGeometry g;
  ASSERT_TRUE(Ui.Host->Geometry(Ui.Widget, g));
  EXPECT_EQ(g.Width, 254);
  EXPECT_EQ(g.Height, 353);
  EXPECT_TRUE(g.Mapped);
  const auto resizes = Only(Ui.Calls, THostCall::hcResize);
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(resizes[0].W, 254);
  EXPECT_EQ(resizes[0].H, 353);

  // The VST 2.4 plug-in's editor, in another window of the same host process, shows the same
  // pedal at the same settings to the pixel. (The host's windows overlap: each is read while it
  // is on top.)
  const std::vector<uint32_t> uiPixels = Ui.PaintedPixels();
  test::TLoadedPlugin Vst;
  ASSERT_NE(Vst.Effect(), nullptr);
  THostWindow VstHost(300, 400, "VST host");
  VstHost.Show();
  ASSERT_EQ(Vst.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(VstHost.Window())), 1);
  const auto vstChildren = VstHost.Children(VstHost.Window());
  ASSERT_EQ(vstChildren.size(), 1u);
  std::vector<uint32_t> vstPixels;
  int32_t w = 0, h = 0;
  for (int i = 0; i < 400; ++i) {
    Vst.Dispatch(effEditIdle);
    vstPixels = VstHost.Capture(vstChildren[0], w, h);
    if (std::set<uint32_t>(vstPixels.begin(), vstPixels.end()).size() > 100) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(uiPixels.size(), size_t(254) * 353);
  ASSERT_EQ(vstPixels.size(), uiPixels.size());
  EXPECT_EQ(Differing(uiPixels, vstPixels, 254, 0, 0, 254, 353), 0);
  Vst.Dispatch(effEditClose);
  EXPECT_TRUE(Only(Ui.Calls, THostCall::hcWrite).empty());
  EXPECT_EQ(Ui.Host->Errors(), 0);
  EXPECT_EQ(VstHost.Errors(), 0);
}

TEST_F(Lv2Ui, ADragOnLevelWritesTheLevelPortInsideOneTouch) {
  TUiInstance Ui(Library.Descriptor());
  ASSERT_NE(Ui.Handle, nullptr);
  Ui.PaintedPixels();
  Ui.Calls.clear();
  Ui.Drag(CLevelX, CLevelY, -60);
  ASSERT_GE(Ui.Calls.size(), 3u);
  EXPECT_EQ(Ui.Calls.front().Kind, THostCall::hcTouch);
  EXPECT_EQ(Ui.Calls.front().Port, CPortLevel);
  EXPECT_EQ(Ui.Calls.front().Value, 1.0f);
  EXPECT_EQ(Ui.Calls.back().Kind, THostCall::hcTouch);
  EXPECT_EQ(Ui.Calls.back().Port, CPortLevel);
  EXPECT_EQ(Ui.Calls.back().Value, 0.0f);
  float last = 0;
  for (size_t i = 1; i + 1 < Ui.Calls.size(); ++i) {
    ASSERT_EQ(Ui.Calls[i].Kind, THostCall::hcWrite) << i;
    EXPECT_EQ(Ui.Calls[i].Port, CPortLevel);
    EXPECT_GT(Ui.Calls[i].Value, last);  // upward: Level grows, in percent
    last = Ui.Calls[i].Value;
  }
  EXPECT_GT(last, 5.0f);
  EXPECT_LE(last, 100.0f);

  // Without ui:touch the same drag only writes.
  TUiInstance Plain(Library.Descriptor(), 0, false);
  ASSERT_NE(Plain.Handle, nullptr);
  Plain.PaintedPixels();
  Plain.Calls.clear();
  Plain.Drag(CLevelX, CLevelY, -60);
  EXPECT_TRUE(Only(Plain.Calls, THostCall::hcTouch).empty());
  EXPECT_FALSE(Only(Plain.Calls, THostCall::hcWrite).empty());
}

TEST_F(Lv2Ui, TheFootswitchWritesEnabledInvertedFromBypass) {
  TUiInstance Ui(Library.Descriptor());
  ASSERT_NE(Ui.Handle, nullptr);
  Ui.PaintedPixels();
  for (const float expected : {0.0f, 1.0f}) {
    Ui.Calls.clear();
    Ui.Click(CFootX, CFootY);
    const auto writes = Only(Ui.Calls, THostCall::hcWrite);
    ASSERT_EQ(writes.size(), 1u) << expected;
    EXPECT_EQ(writes[0].Port, CPortEnabled);
    EXPECT_EQ(writes[0].Value, expected);
    const auto touches = Only(Ui.Calls, THostCall::hcTouch);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].Value, 1.0f);
    EXPECT_EQ(touches[1].Value, 0.0f);
  }
}

// A host's port value moves its control and nothing goes back; the host's old value returns the
// pixels the control had.
TEST_F(Lv2Ui, PortEventsMoveTheControlsAndWriteNothing) {
  struct TCase {
    uint32_t Port;
    float Value, Default;
    int32_t X, Y, W, H;  // the area that shows it
  };
  const TCase cases[] = {
      {CPortTone, -6.0f, 0.0f, 97, 37, 59, 59},      // the Tone knob
      {CPortEnabled, 0.0f, 1.0f, 190, 85, 43, 43},   // the LED
      {CPortInput, 3.5f, 0.0f, 8, 327, 200, 20},     // the slider and its caption (tenths inside)
  };
  TUiInstance Ui(Library.Descriptor());
  ASSERT_NE(Ui.Handle, nullptr);
  const std::vector<uint32_t> before = Ui.PaintedPixels();
  for (const TCase& c : cases) {
    Ui.Calls.clear();
    Ui.PortEvent(c.Port, c.Value);
    std::vector<uint32_t> moved;
    EXPECT_TRUE(Ui.IdleUntil([&] {
      moved = Ui.Pixels();
      return moved.size() == before.size() && Differing(before, moved, 254, c.X, c.Y, c.W, c.H) > 0;
    })) << c.Port;
    // Only that control changed.
    EXPECT_EQ(Differing(before, moved, 254, 0, 0, 254, 353), Differing(before, moved, 254, c.X, c.Y, c.W, c.H));
    Ui.PortEvent(c.Port, c.Default);
    std::vector<uint32_t> back;
    EXPECT_TRUE(Ui.IdleUntil([&] {
      back = Ui.Pixels();
      return back == before;
    })) << c.Port;
    Ui.IdleFor(50);
    EXPECT_TRUE(Ui.Calls.empty()) << c.Port;
  }
}

// LV2 hosts' wrappers size the UI's window to their own allocation. The pedal keeps painting
// at its place; a host that gives back the size gets the same pixels.
TEST_F(Lv2Ui, AHostThatResizesTheWidgetGetsThePedalPaintedStill) {
  TUiInstance Ui(Library.Descriptor());
  ASSERT_NE(Ui.Handle, nullptr);
  const std::vector<uint32_t> before = Ui.PaintedPixels();
  for (const auto& size : {std::pair{400, 520}, std::pair{120, 90}, std::pair{254, 353}}) {
    XResizeWindow(Ui.Host->Display(), Ui.Widget, size.first, size.second);
    Ui.Host->Sync();
    Ui.IdleFor(60);
    // A change is painted at the new size too.
    Ui.PortEvent(CPortTone, size.first == 254 ? 0.0f : 9.0f);
    Ui.IdleFor(60);
  }
  std::vector<uint32_t> after;
  EXPECT_TRUE(Ui.IdleUntil([&] {
    after = Ui.Pixels();
    return after == before;
  }));
  EXPECT_EQ(Ui.Host->Errors(), 0);
}

TEST_F(Lv2Ui, TheHostScaleFactorSizesTheWindow) {
  TUiInstance Ui(Library.Descriptor(), 2.0f);
  ASSERT_NE(Ui.Handle, nullptr);
  TWindowGeometry g;
  ASSERT_TRUE(Ui.Host->Geometry(Ui.Widget, g));
  EXPECT_EQ(g.Width, 508);
  EXPECT_EQ(g.Height, 706);
  auto resizes = Only(Ui.Calls, THostCall::hcResize);
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(resizes[0].W, 508);
  EXPECT_EQ(resizes[0].H, 706);
  int32_t w = 0, h = 0;
  Ui.IdleUntil([&] {
    const auto px = Ui.Pixels(w, h);
    return std::set<uint32_t>(px.begin(), px.end()).size() > 100;
  });
  EXPECT_EQ(w, 508);
  EXPECT_EQ(h, 706);
  // The Level knob sits at twice its place.
  Ui.Calls.clear();
  Ui.Drag(2 * CLevelX, 2 * CLevelY, -80);
  const auto writes = Only(Ui.Calls, THostCall::hcWrite);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().Port, CPortLevel);

  // The host changes its factor while the window is open: the window and the host follow.
  ASSERT_NE(Ui.OptionsInterface, nullptr);
  Ui.Calls.clear();
  Ui.SetScale(1.0f);
  Ui.IdleFor(50);
  resizes = Only(Ui.Calls, THostCall::hcResize);
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(resizes[0].W, 254);
  EXPECT_EQ(resizes[0].H, 353);
  ASSERT_TRUE(Ui.Host->Geometry(Ui.Widget, g));
  EXPECT_EQ(g.Width, 254);
  EXPECT_EQ(g.Height, 353);
  EXPECT_EQ(Ui.Host->Errors(), 0);
}

// Hosts see nothing of the UI binary but its entry.
TEST_F(Lv2Ui, TheBinaryExportsOnlyItsEntry) {
  const auto symbols = test::RunChild({"/usr/bin/nm", "-D", "--defined-only", KVX_LV2_BUNDLE "/ub37t_ui.so"});
  ASSERT_EQ(symbols.ExitCode, 0) << symbols.Stderr;
  std::vector<std::string> exported;
  for (const std::string& line : test::SplitLines(symbols.Stdout)) {
    std::istringstream s(line);
    std::string address, type, name;
    if (s >> address >> type >> name) exported.push_back(name);
  }
  EXPECT_EQ(exported, std::vector<std::string>{"lv2ui_descriptor"});
}

TEST_F(Lv2Ui, RefusesAnotherPluginAndAMissingParent) {
  const LV2UI_Descriptor* D = Library.Descriptor();
  LV2UI_Widget widget = nullptr;
  const LV2_Feature* none[] = {nullptr};
  auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
  EXPECT_EQ(D->instantiate(D, CLv2PluginUri, KVX_LV2_BUNDLE, write, nullptr, &widget, none), nullptr);
  THostWindow Host(300, 400, "host");
  LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(Host.Window())};
  const LV2_Feature* withParent[] = {&parent, nullptr};
  EXPECT_EQ(D->instantiate(D, "urn:another:plugin", KVX_LV2_BUNDLE, write, nullptr, &widget, withParent), nullptr);
  // A parent that is no window on the display.
  LV2_Feature bogus{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t{0x7FFFFF0})};
  const LV2_Feature* withBogus[] = {&bogus, nullptr};
  EXPECT_EQ(D->instantiate(D, CLv2PluginUri, KVX_LV2_BUNDLE, write, nullptr, &widget, withBogus), nullptr);
  EXPECT_TRUE(Host.Children(Host.Window()).empty());
  EXPECT_EQ(Host.Errors(), 0);
}

// Every cycle gives back its window, its connection and its memory (AddressSanitizer's leak
// check runs over the whole suite).
TEST_F(Lv2Ui, FiftyInstantiateCleanupCyclesLeaveNothingBehind) {
  THostWindow Host(300, 400, "host");
  Host.Show();
  const LV2UI_Descriptor* D = Library.Descriptor();
  int descriptors = -1;
  for (int i = 0; i < 50; ++i) {
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(Host.Window())};
    const LV2_Feature* features[] = {&parent, nullptr};
    LV2UI_Widget widget = nullptr;
    auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    LV2UI_Handle ui = D->instantiate(D, CLv2PluginUri, KVX_LV2_BUNDLE, write, nullptr, &widget, features);
    ASSERT_NE(ui, nullptr) << i;
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(D->extension_data(LV2_UI__idleInterface));
    for (int k = 0; k < 3; ++k) idle->idle(ui);
    const float tone = static_cast<float>(i % 31 - 15);
    D->port_event(ui, CPortTone, sizeof tone, 0, &tone);
    idle->idle(ui);
    D->cleanup(ui);
    Host.Pump();
    ASSERT_TRUE(Host.Children(Host.Window()).empty()) << i;
    // The first cycle may open what stays for the process (fontconfig's caches).
    if (i == 0) descriptors = OpenDescriptors();
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(Host.Errors(), 0);
}

// ---- the VST 2.4 plug-in and the LV2 UI in one process --------------------------------------
//
// Each binary carries its own copy of the library: its own error trap and X error handler, its
// own font caches, its own registry of open windows. Ardour loads both into one process.

// The VST 2.4 editor in a host window of its own, placed beside the LV2 UI's.
class TVstEditor {
 public:
  TVstEditor() : Host(300, 400, "VST host") {
    XMoveWindow(Host.Display(), Host.Window(), 640, 0);
    Host.Show();
  }
  bool Open() {
    if (Plugin.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(Host.Window())) != 1) return false;
    const auto children = Host.Children(Host.Window());
    Widget = children.size() == 1 ? children[0] : 0;
    return Widget != 0;
  }
  void Close() { Plugin.Dispatch(effEditClose); }
  void Idle() {
    Host.Pump();
    Plugin.Dispatch(effEditIdle);
  }
  void IdleFor(int Milliseconds) {
    for (int i = 0; i < Milliseconds / 5; ++i) {
      Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void Drag(int32_t X, int32_t Y, int32_t Dy) {
    Host.MovePointer(Widget, X, Y);
    IdleFor(30);
    Host.PressButton(1);
    IdleFor(30);
    for (int i = 1; i <= 6; ++i) {
      Host.MovePointer(Widget, X, Y + Dy * i / 6);
      IdleFor(20);
    }
    Host.ReleaseButton(1);
    IdleFor(60);
  }

  test::TLoadedPlugin Plugin;
  THostWindow Host;
  THostWindowId Widget = 0;
};

// An X error of the host's own connection reaches the host's handler once, whoever opened and
// closed what before (a handler left in a loop would never return; one left pointing into an
// unloaded library would crash).
void ExpectHostErrorReachesHost(THostWindow& Host, const char* When) {
  const int before = Host.Errors();
  TWindowGeometry g;
  EXPECT_FALSE(Host.Geometry(0x7FFFFF0, g)) << When;
  EXPECT_EQ(Host.Errors(), before + 1) << When;
}

TEST(Lv2UiBesideVst, BothEditorsOpenDraggedAndClosedInBothOrders) {
  ASSERT_TRUE(test::RequireX11Display());
  for (const bool vstClosesFirst : {true, false}) {
    SCOPED_TRACE(vstClosesFirst ? "VST closes first" : "LV2 UI closes first");
    THostWindow Bystander(50, 50, "the host's own window");
    auto Library = std::make_unique<TUiLibrary>();
    ASSERT_NE(Library->Descriptor(), nullptr);
    auto Vst = std::make_unique<TVstEditor>();
    ASSERT_NE(Vst->Plugin.Effect(), nullptr);
    auto Ui = std::make_unique<TUiInstance>(Library->Descriptor());
    ASSERT_NE(Ui->Handle, nullptr);
    ASSERT_TRUE(Vst->Open());
    Ui->PaintedPixels();
    Vst->IdleFor(50);

    Ui->Calls.clear();
    Ui->Drag(CLevelX, CLevelY, -60);
    Vst->Drag(CLevelX, CLevelY, -60);
    Ui->Drag(CLevelX, CLevelY, -30);
    // Each drag reached its own host only.
    const auto writes = Only(Ui->Calls, THostCall::hcWrite);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes.back().Port, CPortLevel);
    EXPECT_EQ(Only(Ui->Calls, THostCall::hcTouch).size(), 4u);
    EXPECT_GE(Vst->Plugin.Host().Count(amAutomate), 1);
    EXPECT_EQ(Vst->Plugin.Host().Count(amBeginEdit), 1);
    EXPECT_EQ(Vst->Plugin.Host().Count(amEndEdit), 1);
    EXPECT_GT(Vst->Plugin.GetParameter(2), 0.0f);
    ExpectHostErrorReachesHost(Bystander, "both open");

    if (vstClosesFirst) {
      Vst->Close();
      ExpectHostErrorReachesHost(Bystander, "the VST editor closed");
      Ui->Idle();
      Ui->Cleanup();
    } else {
      Ui->Cleanup();
      ExpectHostErrorReachesHost(Bystander, "the LV2 UI closed");
      // Open again while the VST editor's handler, which chains to the UI's, is current.
      Ui = std::make_unique<TUiInstance>(Library->Descriptor());
      ASSERT_NE(Ui->Handle, nullptr);
      Ui->IdleFor(30);
      ExpectHostErrorReachesHost(Bystander, "the LV2 UI open again over the VST editor");
      Ui->Cleanup();
      Vst->Idle();
      Vst->Close();
    }
    ExpectHostErrorReachesHost(Bystander, "both closed");
    // The library that closed first opens again on top of the other's handler.
    if (vstClosesFirst) {
      ASSERT_TRUE(Vst->Open());
      Vst->IdleFor(30);
      ExpectHostErrorReachesHost(Bystander, "the VST editor open again");
      Vst->Close();
    } else {
      Ui = std::make_unique<TUiInstance>(Library->Descriptor());
      ASSERT_NE(Ui->Handle, nullptr);
      Ui->IdleFor(30);
      ExpectHostErrorReachesHost(Bystander, "the LV2 UI open again");
      Ui->Cleanup();
    }
    const int vstHostErrors = Vst->Host.Errors();
    const int uiHostErrors = Ui->Host->Errors();
    EXPECT_EQ(vstHostErrors, 0);
    EXPECT_EQ(uiHostErrors, 0);
    // Both binaries unloaded, in the same order as their editors closed.
    if (vstClosesFirst) {
      Vst.reset();
      Ui.reset();
      Library.reset();
    } else {
      Ui.reset();
      Library.reset();
      Vst.reset();
    }
    ExpectHostErrorReachesHost(Bystander, "both unloaded");
  }
}

}  // namespace
