// The editor's scale from the system's density under Windows (Wine in the test command): a
// per-monitor aware host on a 192 dpi desktop gets the editor at 200 % without giving a factor,
// and WM_DPICHANGED_AFTERPARENT makes the editor read its host window's density again.
//
// The desktop's density is the prefix's LogPixels setting, which Wine reads once, when a process
// starts. The test therefore sets it and runs its checks in a child process of its own, and puts
// the setting back afterwards whatever the child did; the ctest cleanup of this suite puts it
// back too should the test itself have died (a file in the build folder remembers the old value).
// Wine never changes the density of a window it made, so the host's window does not move to
// another screen here: the editor is embedded anew in a window made at 96 dpi (a DPI-unaware
// one), and that window is the host's window whose density the message makes it read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/KVX_HostPlugin.h"
#include "platform/KVX_System.h"
#include "support/KVX_ChildProcess.h"
#include "support/KVX_TestHost.h"

// After the layer's headers: <windows.h> defines the virtual keys they name as macros.
#include <windows.h>

using namespace kvx;
using namespace kvx::test;

namespace {

const std::string CPlugin = KVX_BUILD_DIR "/ub37t" KVX_MODULE_SUFFIX;
const std::string CSelf = KVX_BUILD_DIR "/tests/test_editor_dpi_win32.exe";
// What the LogPixels value was before the suite changed it: "absent" or the number.
const std::string CSavedSetting = KVX_BUILD_DIR "/tests/logpixels-before-dpi-suite.txt";
constexpr const char* CChildVariable = "KVX_DPI_SUITE_CHILD";
constexpr const wchar_t* CDesktopKey = L"Control Panel\\Desktop";
constexpr UINT CDpiChangedAfterParent = 0x02E3;  // WM_DPICHANGED_AFTERPARENT

// ---- the desktop's density setting ------------------------------------------------------------

// The LogPixels value of the user's desktop settings, -1 when there is none.
long ReadLogPixels() {
  DWORD Value = 0, Size = sizeof(Value), Type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, CDesktopKey, L"LogPixels", RRF_RT_REG_DWORD, &Type, &Value, &Size) !=
      ERROR_SUCCESS)
    return -1;
  return static_cast<long>(Value);
}

bool WriteLogPixels(long Value) {
  HKEY Key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, CDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &Key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LSTATUS Status;
  if (Value < 0) {
    Status = RegDeleteValueW(Key, L"LogPixels");
    if (Status == ERROR_FILE_NOT_FOUND) Status = ERROR_SUCCESS;
  } else {
    const DWORD Dword = static_cast<DWORD>(Value);
    Status = RegSetValueExW(Key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Dword), sizeof(Dword));
  }
  RegCloseKey(Key);
  return Status == ERROR_SUCCESS;
}

// Puts back the value the saved-setting file names and removes the file; false when there was
// nothing to put back.
bool RestoreSavedLogPixels() {
  std::ifstream In(CSavedSetting);
  std::string Saved;
  if (!(In >> Saved)) return false;
  In.close();
  const long Value = Saved == "absent" ? -1 : std::strtol(Saved.c_str(), nullptr, 10);
  if (!WriteLogPixels(Value)) return false;
  std::filesystem::remove(CSavedSetting);
  return true;
}

// The desktop at Dpi for the programs started while the object lives.
class TScopedLogPixels {
 public:
  explicit TScopedLogPixels(long Dpi) {
    // A run that died left its old value behind: that one is the value to come back to.
    RestoreSavedLogPixels();
    const long Before = ReadLogPixels();
    std::ofstream(CSavedSetting) << (Before < 0 ? std::string("absent") : std::to_string(Before)) << "\n";
    FSet = WriteLogPixels(Dpi);
  }
  ~TScopedLogPixels() { RestoreSavedLogPixels(); }
  TScopedLogPixels(const TScopedLogPixels&) = delete;
  TScopedLogPixels& operator=(const TScopedLogPixels&) = delete;
  bool Set() const { return FSet; }

 private:
  bool FSet = false;
};

// ---- the child's host ---------------------------------------------------------------------------

template <typename F>
F User32(const char* Name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), Name)));
}

// A host that scales its own windows: per monitor (version 2 where the system has it). Wine makes
// every process per-monitor aware from the start and refuses a second setting: the thread's
// awareness tells what the process is.
int MakePerMonitorAware() {
  if (auto Set = User32<BOOL(WINAPI*)(HANDLE)>("SetProcessDpiAwarenessContext")) {
    if (!Set(reinterpret_cast<HANDLE>(intptr_t{-4}))) Set(reinterpret_cast<HANDLE>(intptr_t{-3}));
  }
  auto Get = User32<HANDLE(WINAPI*)()>("GetThreadDpiAwarenessContext");
  auto Of = User32<int(WINAPI*)(HANDLE)>("GetAwarenessFromDpiAwarenessContext");
  return Get != nullptr && Of != nullptr ? Of(Get()) : -1;
}

UINT DpiOf(HWND Window) {
  auto Get = User32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  return Get != nullptr ? Get(Window) : 0;
}

// A frameless top-level window with a black background, as a host's plug-in window. Unaware: made
// in a DPI-unaware context, so that it has 96 dpi whatever the desktop's density.
HWND CreateHostWindow(int32_t Width, int32_t Height, bool Unaware) {
  static const ATOM Class = [] {
    WNDCLASSEXW C{};
    C.cbSize = sizeof(C);
    C.lpfnWndProc = &DefWindowProcW;
    C.hInstance = GetModuleHandleW(nullptr);
    C.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    C.lpszClassName = L"kvx dpi test host";
    return RegisterClassExW(&C);
  }();
  if (Class == 0) return nullptr;
  auto SetThreadContext = User32<HANDLE(WINAPI*)(HANDLE)>("SetThreadDpiAwarenessContext");
  HANDLE Old = Unaware && SetThreadContext ? SetThreadContext(reinterpret_cast<HANDLE>(intptr_t{-1})) : nullptr;
  HWND Window = CreateWindowExW(0, L"kvx dpi test host", L"host", WS_POPUP | WS_VISIBLE, 20, 20, Width, Height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (Old != nullptr) SetThreadContext(Old);
  return Window;
}

void PumpFor(int Milliseconds, TVstHostPlugin& Plugin) {
  const ULONGLONG End = GetTickCount64() + static_cast<ULONGLONG>(Milliseconds);
  do {
    MSG M;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    Plugin.Dispatch(effEditIdle);
    Sleep(10);
  } while (GetTickCount64() < End);
}

struct TSize {
  int32_t Width = 0, Height = 0;
  bool operator==(const TSize&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TSize& S) { return Out << S.Width << " x " << S.Height; }

TSize ClientSize(HWND Window) {
  RECT R{};
  if (Window == nullptr || !GetClientRect(Window, &R)) return {};
  return {R.right - R.left, R.bottom - R.top};
}

TSize EditRect(TVstHostPlugin& Plugin) {
  ERect* R = nullptr;
  if (Plugin.Dispatch(effEditGetRect, 0, 0, &R) != 1 || R == nullptr) return {};
  return {R->right - R->left, R->bottom - R->top};
}

// The pixel at a client position of the host's window (0x00BBGGRR), read through its DC.
COLORREF HostPixel(HWND Host, int32_t X, int32_t Y) {
  HDC DC = GetDC(Host);
  const COLORREF C = GetPixel(DC, X, Y);
  ReleaseDC(Host, DC);
  return C;
}

// What the child process checks, on a desktop of 192 dpi.
void RunAt192Dpi() {
  ASSERT_EQ(MakePerMonitorAware(), 2) << "the test host is not per-monitor aware";
  ASSERT_DOUBLE_EQ(SystemScaleFactor(), 2.0) << "the desktop is not at 192 dpi";
  TVstHostPlugin Plugin(CPlugin);
  Plugin.Open();
  std::vector<TSize> Requests;
  Plugin.OnSizeWindow = [&](int32_t Width, int32_t Height) {
    Requests.push_back({Width, Height});
    return true;
  };
  // Before there is a window: the desktop's density, read without one.
  EXPECT_EQ(EditRect(Plugin), (TSize{508, 706}));
  HWND Host = CreateHostWindow(600, 800, false);
  ASSERT_NE(Host, nullptr);
  ASSERT_EQ(DpiOf(Host), 192u);
  ASSERT_EQ(Plugin.Dispatch(effEditOpen, 0, 0, Host), 1);
  HWND Editor = GetWindow(Host, GW_CHILD);
  ASSERT_NE(Editor, nullptr);
  PumpFor(300, Plugin);
  EXPECT_EQ(ClientSize(Editor), (TSize{508, 706}));
  EXPECT_EQ(EditRect(Plugin), (TSize{508, 706}));
  EXPECT_TRUE(Requests.empty());

  // The host's window is now one of 96 dpi: the same editor, embedded there, keeps its size
  // until it is told the density changed.
  HWND Host96 = CreateHostWindow(600, 800, true);
  ASSERT_NE(Host96, nullptr);
  ASSERT_EQ(DpiOf(Host96), 96u);
  ASSERT_EQ(Plugin.Dispatch(effEditOpen, 0, 0, Host96), 1);
  ASSERT_EQ(GetParent(Editor), Host96);
  PumpFor(200, Plugin);
  EXPECT_EQ(ClientSize(Editor), (TSize{508, 706}));
  SendMessageW(Editor, CDpiChangedAfterParent, 0, 0);
  PumpFor(300, Plugin);
  EXPECT_EQ(ClientSize(Editor), (TSize{254, 353}));
  EXPECT_EQ(EditRect(Plugin), (TSize{254, 353}));
  EXPECT_EQ(Requests, (std::vector<TSize>{{254, 353}}));
  // The pedal fills the small size and the host's black shows where the large one was.
  const COLORREF Pedal = HostPixel(Host96, 127, 176), Beyond = HostPixel(Host96, 400, 600);
  EXPECT_TRUE(Pedal != CLR_INVALID && (Pedal & 0xFFFFFF) != 0) << std::hex << Pedal;
  EXPECT_EQ(Beyond, 0u) << std::hex << Beyond;
  // The message again, with nothing changed: nothing happens.
  SendMessageW(Editor, CDpiChangedAfterParent, 0, 0);
  PumpFor(100, Plugin);
  EXPECT_EQ(Requests.size(), 1u);

  Plugin.Dispatch(effEditClose);

  // Opened anew in the 96 dpi window on the 192 dpi desktop: the host's window decides, not the
  // screen.
  ASSERT_EQ(Plugin.Dispatch(effEditOpen, 0, 0, Host96), 1);
  PumpFor(200, Plugin);
  EXPECT_EQ(ClientSize(GetWindow(Host96, GW_CHILD)), (TSize{254, 353}));
  Plugin.Dispatch(effEditClose);
  Plugin.OnSizeWindow = nullptr;
  DestroyWindow(Host96);
  DestroyWindow(Host);
  PumpFor(50, Plugin);
  Plugin.Close();
}

}  // namespace

TEST(EditorDpiWin32, OpensAtTheHostWindowsDensityAndReadsItAgainWhenItChanges) {
  if (std::getenv(CChildVariable) != nullptr) {
    RunAt192Dpi();
    return;
  }
  const long Before = ReadLogPixels();
  TChildResult Child;
  {
    TScopedLogPixels Dpi(192);
    ASSERT_TRUE(Dpi.Set());
    TScopedEnv Role(CChildVariable, "1");
    Child = RunChild({CSelf, "--gtest_filter=EditorDpiWin32.*"});
  }
  EXPECT_EQ(Child.ExitCode, 0) << Child.Stdout << Child.Stderr;
  EXPECT_NE(Child.Stdout.find("[  PASSED  ] 1 test"), std::string::npos) << Child.Stdout;
  EXPECT_FALSE(std::filesystem::exists(CSavedSetting));
  EXPECT_EQ(ReadLogPixels(), Before);
}

// The suite's cleanup (ctest runs it after the suite, whatever became of it): a value a dead run
// left changed is put back.
TEST(EditorDpiWin32Cleanup, TheDesktopDensityIsAsBefore) {
  RestoreSavedLogPixels();
  EXPECT_FALSE(std::filesystem::exists(CSavedSetting));
}
