// Windows: the editor in a top-level window of ours, as a Windows VST 2.4 host shows it: the
// window's client area sized from effEditGetRect, the editor a child of it, a message pump with
// effEditIdle at about 30 Hz, and silence processed meanwhile. Clicks are real input (SendInput
// at the editor's place on the screen); the screenshot reads the editor's pixels back through its
// own device context.
#include "host/app/KVX_EditorCommands.h"
#include "host/app/KVX_EditorSupport.h"
#include "host/lib/KVX_HostParameters.h"
#include "host/lib/KVX_HostPng.h"

#include <windows.h>

#include <functional>

namespace kvx {

// Usage text for edit and screenshot, shared with vsthost's PrintUsage.
const char* const CEditorCommandsUsage =
    "  edit PLUGIN [--set NAME=VALUE]... [--click X,Y]... [--seconds N] [--scale F]\n"
    "                                     the plug-in's editor in a window; prints every\n"
    "                                     parameter change the editor sends (and 'size W H'\n"
    "                                     when it asks for another size); runs until the\n"
    "                                     window is closed (or N seconds)\n"
    "  screenshot PLUGIN -o FILE.png [--set NAME=VALUE]... [--click X,Y]... [--after-ms N] [--scale F]\n"
    "                                     the editor's pixels after the left clicks (editor\n"
    "                                     coordinates) and N ms (300)\n"
    "                                     --scale F: the editor's scale factor as a host gives\n"
    "                                     it (1, 1.25, 1.5, 1.75 or 2), sent before the editor\n"
    "                                     opens\n";

namespace {

// Set by the console control handler, which the system runs on a thread of its own, and read by
// CommandEdit's loop; hence the atomic.
std::atomic<bool> GStop{false};

BOOL WINAPI OnConsoleControl(DWORD) {
  GStop.store(true);
  // TRUE marks the event as handled, so Ctrl+C does not end the process and the loop can close the
  // editor in order.
  return TRUE;
}

constexpr wchar_t CWindowClass[] = L"KVXHostEditorWindow";
// There is no thick frame or maximize box, so only the code resizes the window. WS_CLIPCHILDREN
// keeps the frame's painting off the editor child.
constexpr DWORD CWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

LRESULT CALLBACK HostWindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_CLOSE) {
    // The editor is closed first (effEditClose), then the window: the session sees the flag.
    SetWindowLongPtrW(Window, GWLP_USERDATA, 1);
    // Returning 0 without DefWindowProcW keeps the window alive; DestroyWindow comes later, from
    // the session's destructor.
    return 0;
  }
  return DefWindowProcW(Window, Message, W, L);
}

std::wstring Wide(const std::string& Text) {
  // With -1 the count includes the terminating zero, so n is 1 for "" and 0 on failure. The string
  // is sized n - 1 and written only when there is text.
  const int n = MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), -1, nullptr, 0);
  std::wstring Result(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), -1, Result.data(), n);
  return Result;
}

// The editor of an open plug-in in a top-level window of ours, from effEditOpen to effEditClose.
class TWin32EditorSession {
 public:
  // The size comes from effEditGetRect before the editor opens; a missing rectangle, or a side
  // outside 1 to 8192, keeps the 320 x 240 default.
  TWin32EditorSession(TVstHostPlugin& Plugin, const std::string& Title) : FPlugin(Plugin) {
    if (!Plugin.HasFlag(effFlagsHasEditor)) throw EVstError("the plug-in has no editor");
    ERect* r = nullptr;
    Plugin.Dispatch(effEditGetRect, 0, 0, &r);
    if (r && r->right - r->left > 0 && r->bottom - r->top > 0 && r->right - r->left <= 8192 &&
        r->bottom - r->top <= 8192) {
      FWidth = r->right - r->left;
      FHeight = r->bottom - r->top;
    }
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = HostWindowProc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    Class.lpszClassName = CWindowClass;
    // The result is not checked: for a later session the class is already registered, and
    // CreateWindowExW still finds it.
    RegisterClassExW(&Class);
    // Created at 40,40 with a placeholder size; FitClient then sizes it from FWidth and FHeight.
    FWindow = CreateWindowExW(0, CWindowClass, Wide(Title).c_str(), CWindowStyle, 40, 40, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!FWindow) throw EVstError("no window for the editor");
    FitClient();
    ShowWindow(FWindow, SW_SHOWNORMAL);
    UpdateWindow(FWindow);
    // The editor asks for another size (amSizeWindow, from inside effEditOpen already): the
    // window's client area takes it, and OnSizeRequest, when set, hears of it.
    Plugin.OnSizeWindow = [this](int32_t Width, int32_t Height) {
      Resize(Width, Height);
      if (OnSizeRequest) OnSizeRequest(Width, Height);
      return true;
    };
    // On failure the callback is cleared before the throw. The destructor does not run for a
    // half-built object, so the lambda would otherwise keep a dangling this.
    if (Plugin.Dispatch(effEditOpen, 0, 0, FWindow) == 0) {
      Plugin.OnSizeWindow = nullptr;
      DestroyWindow(FWindow);
      throw EVstError("the plug-in did not open its editor");
    }
    FOpen = true;
    // Once open, the editor may report a size other than the one it gave before opening;
    // FitToEditor applies it.
    FitToEditor();
    SetForegroundWindow(FWindow);
  }

  ~TWin32EditorSession() {
    // effEditClose goes first, while the parent window still exists. Then the callback is dropped,
    // the window destroyed, and the queue drained of what its destruction posted.
    Close();
    FPlugin.OnSizeWindow = nullptr;
    if (FWindow) DestroyWindow(FWindow);
    Pump();
  }

  TWin32EditorSession(const TWin32EditorSession&) = delete;
  TWin32EditorSession& operator=(const TWin32EditorSession&) = delete;

  std::function<void(int32_t Width, int32_t Height)> OnSizeRequest;

  // The size effEditGetRect answers now, for a plug-in that resized its editor without asking:
  // the window takes it. True when the size changed.
  bool FitToEditor() {
    ERect* r = nullptr;
    if (!FOpen || FPlugin.Dispatch(effEditGetRect, 0, 0, &r) == 0 || r == nullptr) return false;
    const int32_t w = r->right - r->left, h = r->bottom - r->top;
    // Zero, negative, oversized or unchanged sizes leave the window alone and return false.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || (w == FWidth && h == FHeight)) return false;
    Resize(w, h);
    return true;
  }

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Reads the flag that HostWindowProc sets on WM_CLOSE.
  bool CloseRequested() const { return GetWindowLongPtrW(FWindow, GWLP_USERDATA) != 0; }

  void Pump() {
    MSG Message;
    // Drains every queued message of this thread without waiting.
    while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Message);
      DispatchMessageW(&Message);
    }
  }

  void Idle() {
    Pump();
    // effEditIdle is sent only while the editor is open; after Close, only messages are handled.
    if (FOpen) FPlugin.Dispatch(effEditIdle);
  }

  void IdleFor(int Milliseconds) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    // Runs at least one round even for 0 ms. Each round waits up to 33 ms or until input arrives,
    // about 30 rounds a second, so 100 ms is roughly three rounds.
    do {
      Idle();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 33, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < End);
  }

  // The editor's window: the first child of ours.
  HWND Editor() const { return GetWindow(FWindow, GW_CHILD); }

  // A left click at editor coordinates, through the system's input queue.
  void Click(int32_t X, int32_t Y) {
    // Click coordinates are relative to the editor's client area; with no child window, our own
    // client area is used.
    HWND Target = Editor() ? Editor() : FWindow;
    POINT At{X, Y};
    ClientToScreen(Target, &At);
    // Brought to the front so the synthetic input reaches this window and not whatever has focus.
    SetForegroundWindow(FWindow);
    INPUT Inputs[3]{};
    const int ScreenWidth = std::max(GetSystemMetrics(SM_CXSCREEN) - 1, 1);
    const int ScreenHeight = std::max(GetSystemMetrics(SM_CYSCREEN) - 1, 1);
    for (INPUT& Input : Inputs) {
      Input.type = INPUT_MOUSE;
      // Absolute SendInput coordinates span 0 to 65535 across the primary screen, here divided by
      // width - 1 with rounding: x = 100 on a 1920-pixel screen gives (6553500 + 959) / 1919 =
      // 3415.
      Input.mi.dx = static_cast<LONG>((At.x * 65535LL + ScreenWidth / 2) / ScreenWidth);
      Input.mi.dy = static_cast<LONG>((At.y * 65535LL + ScreenHeight / 2) / ScreenHeight);
    }
    Inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    Inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    // The move goes alone and gets 30 ms, so the editor sees the pointer over the spot before the
    // press and release, which go together in one call.
    SendInput(1, &Inputs[0], sizeof(INPUT));
    IdleFor(30);
    SendInput(2, &Inputs[1], sizeof(INPUT));
    // The 100 ms afterwards let the editor handle the click and send its parameter changes.
    IdleFor(100);
  }

  // The editor's pixels (0xAARRGGBB, opaque), read from its device context.
  std::vector<uint32_t> Capture(int32_t& Width, int32_t& Height) {
    HWND Source = Editor() ? Editor() : FWindow;
    RECT Client{};
    GetClientRect(Source, &Client);
    Width = Client.right - Client.left;
    Height = Client.bottom - Client.top;
    std::vector<uint32_t> Pixels;
    // Width and Height are set even when the result is empty.
    if (Width <= 0 || Height <= 0) return Pixels;
    HDC Dc = GetDC(Source);
    HDC Memory = CreateCompatibleDC(Dc);
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = Width;
    // A negative height makes the bitmap top-down, so row 0 is the editor's top row.
    Info.bmiHeader.biHeight = -Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    HBITMAP Bitmap = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (Bitmap && Bits) {
      HGDIOBJ Old = SelectObject(Memory, Bitmap);
      BitBlt(Memory, 0, 0, Width, Height, Dc, 0, 0, SRCCOPY);
      // GdiFlush makes the BitBlt finish before Bits is read.
      GdiFlush();
      const auto* From = static_cast<const uint32_t*>(Bits);
      Pixels.assign(From, From + static_cast<size_t>(Width) * static_cast<size_t>(Height));
      // BitBlt leaves no meaningful alpha, so every pixel is forced opaque.
      for (uint32_t& P : Pixels) P |= 0xFF000000u;
      // The old bitmap is selected back first, since a bitmap still selected into a DC cannot be
      // deleted.
      SelectObject(Memory, Old);
    }
    if (Bitmap) DeleteObject(Bitmap);
    DeleteDC(Memory);
    ReleaseDC(Source, Dc);
    return Pixels;
  }

  void Close() {
    if (!FOpen) return;
    // FOpen is cleared first, so a second Close (from the destructor) sends nothing.
    FOpen = false;
    FPlugin.Dispatch(effEditClose);
  }

 private:
  void Resize(int32_t Width, int32_t Height) {
    if (Width == FWidth && Height == FHeight) return;
    FWidth = Width;
    FHeight = Height;
    FitClient();
  }

  // Makes the client area the editor's size.
  void FitClient() {
    RECT Frame{0, 0, FWidth, FHeight};
    // Grows the client rectangle to the full frame for this style, so the client area, not the
    // whole window, ends up FWidth x FHeight.
    AdjustWindowRect(&Frame, CWindowStyle, FALSE);
    SetWindowPos(FWindow, nullptr, 0, 0, Frame.right - Frame.left, Frame.bottom - Frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // A reference: the plug-in must outlive the session, and both commands declare it first.
  TVstHostPlugin& FPlugin;
  HWND FWindow = nullptr;
  int32_t FWidth = 320, FHeight = 240;
  bool FOpen = false;
};

int CommandEdit(const std::vector<std::string>& Args) {
  // Builds a 44100 Hz, 512-frame plug-in with the --set values applied. The automation log is made
  // before the editor, so it hears every change the editor sends.
  const TEditorOptions o = ParseEditorOptions("edit", Args);
  TVstHostPlugin p(o.File, 44100, 512);
  p.Open();
  ApplyParameterSettings(p, o.Settings);
  TAutomationLog log(p);
  // The scale goes before Resume and before the editor session opens, as the usage promises.
  SendScale(p, o.Scale);
  p.Resume();
  {
    // Silence is processed while the editor runs. The runner is declared before the editor, so the
    // editor is destroyed first, while audio still runs.
    TSilenceRunner audio(p);
    TWin32EditorSession editor(p, "vsthost: " + PluginName(p));
    // The editor resized itself (its Size menu, a new scale): the window follows.
    editor.OnSizeRequest = &PrintSizeRequest;
    std::printf("Editing %s (%d x %d); close the window or press Ctrl+C to stop\n", PluginName(p).c_str(),
                editor.Width(), editor.Height());
    std::fflush(stdout);
    // The handler is installed only once the editor is up; from then on Ctrl+C sets GStop.
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    editor.IdleFor(100);
    for (const TClick& c : o.Clicks) {
      editor.Click(c.X, c.Y);
      // After each click the log prints whatever parameter changes that click produced.
      log.Print();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.Seconds);
    // Seconds of 0 means no time limit, so only Ctrl+C or closing the window ends the loop.
    while (!GStop.load() && !editor.CloseRequested() && (o.Seconds == 0 || std::chrono::steady_clock::now() < end)) {
      editor.Idle();
      log.Print();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 33, QS_ALLINPUT);
    }
    // Closed explicitly so that the last log.Print reports what the editor sent while closing.
    editor.Close();
    log.Print();
  }
  // Suspended only after the block, once the editor and the silence runner are gone.
  p.Suspend();
  p.Close();
  return 0;
}

int CommandScreenshot(const std::vector<std::string>& Args) {
  const TEditorOptions o = ParseEditorOptions("screenshot", Args);
  TVstHostPlugin p(o.File, 44100, 512);
  p.Open();
  ApplyParameterSettings(p, o.Settings);
  SendScale(p, o.Scale);
  p.Resume();
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  {
    TSilenceRunner audio(p);
    TWin32EditorSession editor(p, "vsthost: " + PluginName(p));
    // 200 ms for the editor to create and paint its window before Editor() looks for it.
    editor.IdleFor(200);
    if (!editor.Editor()) throw EVstError("the editor did not show a window");
    for (const TClick& c : o.Clicks) editor.Click(c.X, c.Y);
    editor.IdleFor(static_cast<int>(o.AfterMs));
    // The picture has the size the editor has now, whatever its clicks did to it.
    if (editor.FitToEditor()) editor.IdleFor(200);
    // Captured before Close, while the editor's child window still exists.
    pixels = editor.Capture(w, h);
    editor.Close();
  }
  p.Suspend();
  // Checked after Suspend, so the plug-in is already suspended when this throws.
  if (pixels.empty()) throw EVstError("the editor's pixels could not be read");
  SaveArgbPng(o.Output, pixels, w, h);
  std::printf("%s: %d x %d editor saved to %s\n", PluginName(p).c_str(), w, h, o.Output.c_str());
  p.Close();
  return 0;
}

}  // namespace

// main calls this only for edit and screenshot, so any Command other than edit runs screenshot.
int RunEditorCommand(const std::string& Command, const std::vector<std::string>& Args) {
  try {
    if (Command == "edit") return CommandEdit(Args);
    return CommandScreenshot(Args);
  } catch (const TUsage& e) {
    std::fprintf(stderr, "vsthost: %s (vsthost --help lists the commands)\n", e.Message.c_str());
    return 2;
  }
}

}  // namespace kvx
