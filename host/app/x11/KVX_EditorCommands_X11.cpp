// Linux: the editor in a top-level X window of ours (or of an Xvfb started for it).
#include "host/app/KVX_EditorCommands.h"
#include "host/app/KVX_EditorSupport.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "host/lib/x11/KVX_HostEditor.h"
#include "host/lib/KVX_HostParameters.h"
#include "host/lib/KVX_HostPlugin.h"
#include "host/lib/x11/KVX_HostX11.h"

namespace kvx {

const char* const CEditorCommandsUsage =
    "  edit PLUGIN [--set NAME=VALUE]... [--click X,Y]... [--seconds N] [--scale F]\n"
    "                                     the plug-in's editor in a window; prints every\n"
    "                                     parameter change the editor sends (and 'size W H'\n"
    "                                     when it asks for another size); runs until the\n"
    "                                     window is closed (or N seconds)\n"
    "  screenshot PLUGIN -o FILE.png [--set NAME=VALUE]... [--click X,Y]... [--after-ms N] [--scale F]\n"
    "                                     the editor's pixels after the left clicks (editor\n"
    "                                     coordinates) and N ms (300); starts Xvfb when no\n"
    "                                     display is set\n"
    "                                     --scale F: the editor's scale factor as a host gives\n"
    "                                     it (1, 1.25, 1.5, 1.75 or 2), sent before the editor\n"
    "                                     opens\n";

namespace {

std::atomic<bool> GStop{false};
void OnSignal(int) { GStop.store(true); }

// The scale factors --scale accepts: the five sizes an editor is drawn at.
double ParseScale(const std::string& Text) {
  char* end = nullptr;
  const double v = std::strtod(Text.c_str(), &end);
  if (!Text.empty() && *end == 0)
    for (double f : {1.0, 1.25, 1.5, 1.75, 2.0})
      if (v == f) return v;
  throw TUsage{"--scale takes 1, 1.25, 1.5, 1.75 or 2, not '" + Text + "'"};
}

// Gives the plug-in the editor's scale factor the way VST hosts do: effVendorSpecific with the
// index P r e S and the value A e C s, the factor in opt. A plug-in that does not answer 1
// keeps its own size, which is said but not an error.
void SendScale(TVstHostPlugin& Plugin, double Factor) {
  if (Factor == 0) return;
  if (Plugin.Dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, static_cast<float>(Factor)) != 1)
    std::fprintf(stderr, "vsthost: the plug-in did not take the scale factor %g\n", Factor);
}

int CommandEdit(const std::vector<std::string>& Args) {
  if (Args.empty()) throw TUsage{"edit needs a PLUGIN"};
  const std::string file = Args[0];
  std::vector<std::string> settings;
  std::vector<TClick> clicks;
  double seconds = 0;
  double scale = 0;
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    auto Value = [&]() -> std::string {
      if (i + 1 >= Args.size()) throw TUsage{a + " needs a value"};
      return Args[++i];
    };
    if (a == "--set") settings.push_back(Value());
    else if (a == "--click") clicks.push_back(ParseClick(Value()));
    else if (a == "--seconds") seconds = ParsePositive(a, Value(), 86400);
    else if (a == "--scale") scale = ParseScale(Value());
    else throw TUsage{"edit takes no option '" + a + "'"};
  }
  if (!X11DisplayReachable()) throw EInvalidOperation("no X display: set DISPLAY (screenshot starts a virtual one)");
  TVstHostPlugin p(file, 44100, 512);
  p.Open();
  ApplyParameterSettings(p, settings);
  TAutomationLog log(p);
  SendScale(p, scale);
  p.Resume();
  {
    TSilenceRunner audio(p);
    TEditorSession editor(p, "vsthost: " + PluginName(p));
    // The editor resized itself (its Size menu, a new scale): the window follows.
    editor.OnSizeRequest = [](int32_t Width, int32_t Height) {
      std::printf("size %d %d\n", Width, Height);
      std::fflush(stdout);
    };
    std::printf("Editing %s (%d x %d); close the window or press Ctrl+C to stop\n", PluginName(p).c_str(),
                editor.Width(), editor.Height());
    std::fflush(stdout);
    signal(SIGINT, &OnSignal);
    signal(SIGTERM, &OnSignal);
    if (!clicks.empty()) editor.WaitForEditorWindow();
    for (const TClick& c : clicks) {
      editor.Click(c.X, c.Y);
      log.Print();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!GStop.load() && !editor.Window().CloseRequested() &&
           (seconds == 0 || std::chrono::steady_clock::now() < end)) {
      editor.Idle();
      log.Print();
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    editor.Close();
    log.Print();
  }
  p.Suspend();
  p.Close();
  return 0;
}

int CommandScreenshot(const std::vector<std::string>& Args) {
  if (Args.empty()) throw TUsage{"screenshot needs a PLUGIN"};
  const std::string file = Args[0];
  std::string output;
  std::vector<std::string> settings;
  std::vector<TClick> clicks;
  double afterMs = 300;
  double scale = 0;
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    auto Value = [&]() -> std::string {
      if (i + 1 >= Args.size()) throw TUsage{a + " needs a value"};
      return Args[++i];
    };
    if (a == "-o" || a == "--output") output = Value();
    else if (a == "--set") settings.push_back(Value());
    else if (a == "--click") clicks.push_back(ParseClick(Value()));
    else if (a == "--after-ms") afterMs = ParsePositive(a, Value(), 600000);
    else if (a == "--scale") scale = ParseScale(Value());
    else throw TUsage{"screenshot takes no option '" + a + "'"};
  }
  if (output.empty()) throw TUsage{"screenshot needs -o FILE.png"};
  TXvfbServer xvfb;
  if (!X11DisplayReachable()) xvfb.Start();
  TVstHostPlugin p(file, 44100, 512);
  p.Open();
  ApplyParameterSettings(p, settings);
  SendScale(p, scale);
  p.Resume();
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  {
    TSilenceRunner audio(p);
    TEditorSession editor(p, "vsthost: " + PluginName(p));
    if (editor.WaitForEditorWindow() == 0) throw EVstError("the editor did not show a window");
    editor.IdleFor(100);
    for (const TClick& c : clicks) editor.Click(c.X, c.Y);
    editor.IdleFor(static_cast<int>(afterMs));
    // The picture has the size the editor has now, whatever its clicks did to it.
    if (editor.FitToEditor()) editor.IdleFor(200);
    pixels = editor.Capture(w, h);
    editor.Close();
  }
  p.Suspend();
  if (pixels.empty()) throw EVstError("the editor's pixels could not be read");
  SaveArgbPng(output, pixels, w, h);
  std::printf("%s: %d x %d editor saved to %s%s\n", PluginName(p).c_str(), w, h, output.c_str(),
              xvfb.Running() ? (" (on Xvfb " + xvfb.DisplayName() + ")").c_str() : "");
  p.Close();
  return 0;
}

}  // namespace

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
