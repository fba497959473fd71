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

// Help text for the edit and screenshot commands; the fixed runs of spaces keep the descriptions
// in one column.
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

// Set by the SIGINT and SIGTERM handler and polled by the edit loop, so a Ctrl+C ends the loop
// between idle passes instead of killing the process.
std::atomic<bool> GStop{false};
void OnSignal(int) { GStop.store(true); }

// Applies the --set values and the scale before Resume, so the editor opens on them. A silent
// audio run goes on while the editor window is shown. Clicks are replayed first; then the loop
// idles the editor every 33 ms (about 30 times a second) until Ctrl+C, a close request on the
// window or the --seconds limit, where 0 means no limit.
int CommandEdit(const std::vector<std::string>& Args) {
  const TEditorOptions o = ParseEditorOptions("edit", Args);
  // Checked before the plug-in is loaded, so a missing display fails without running any plug-in
  // code.
  if (!X11DisplayReachable()) throw EInvalidOperation("no X display: set DISPLAY (screenshot starts a virtual one)");
  TVstHostPlugin p(o.File, 44100, 512);
  p.Open();
  ApplyParameterSettings(p, o.Settings);
  // The log is printed after every click and every idle pass, so each change shows up soon after
  // the editor sent it.
  TAutomationLog log(p);
  SendScale(p, o.Scale);
  p.Resume();
  {
    // The audio runner and editor session are destroyed when this block ends, which is before
    // Suspend and Close run on the plug-in.
    TSilenceRunner audio(p);
    TEditorSession editor(p, "vsthost: " + PluginName(p));
    // The editor resized itself (its Size menu, a new scale): the window follows.
    editor.OnSizeRequest = &PrintSizeRequest;
    std::printf("Editing %s (%d x %d); close the window or press Ctrl+C to stop\n", PluginName(p).c_str(),
                editor.Width(), editor.Height());
    std::fflush(stdout);
    // The handlers are installed only after the window is up; a signal that comes earlier still
    // ends the process the default way.
    signal(SIGINT, &OnSignal);
    signal(SIGTERM, &OnSignal);
    // Clicks need the editor's own window to exist, so the wait happens only when there are clicks
    // to send.
    if (!o.Clicks.empty()) editor.WaitForEditorWindow();
    for (const TClick& c : o.Clicks) {
      editor.Click(c.X, c.Y);
      log.Print();
    }
    // With Seconds 0 this deadline is never reached in time, and the loop condition ignores it
    // anyway.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.Seconds);
    while (!GStop.load() && !editor.Window().CloseRequested() &&
           (o.Seconds == 0 || std::chrono::steady_clock::now() < end)) {
      editor.Idle();
      log.Print();
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    editor.Close();
    // A last print catches the changes the editor sent while it closed.
    log.Print();
  }
  p.Suspend();
  p.Close();
  return 0;
}

// Unlike edit, starts Xvfb when no display is reachable; the server object lives until the command
// returns. The editor gets 100 ms to settle, then the clicks, then AfterMs, plus 200 ms more when
// the window had to be refitted.
int CommandScreenshot(const std::vector<std::string>& Args) {
  const TEditorOptions o = ParseEditorOptions("screenshot", Args);
  TXvfbServer xvfb;
  if (!X11DisplayReachable()) xvfb.Start();
  TVstHostPlugin p(o.File, 44100, 512);
  p.Open();
  ApplyParameterSettings(p, o.Settings);
  SendScale(p, o.Scale);
  p.Resume();
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  {
    TSilenceRunner audio(p);
    TEditorSession editor(p, "vsthost: " + PluginName(p));
    // An answer of 0 means the editor showed no window, so there would be nothing to capture.
    if (editor.WaitForEditorWindow() == 0) throw EVstError("the editor did not show a window");
    editor.IdleFor(100);
    for (const TClick& c : o.Clicks) editor.Click(c.X, c.Y);
    editor.IdleFor(static_cast<int>(o.AfterMs));
    // The picture has the size the editor has now, whatever its clicks did to it.
    if (editor.FitToEditor()) editor.IdleFor(200);
    pixels = editor.Capture(w, h);
    editor.Close();
  }
  // Suspend runs before the empty check, so a failed capture still leaves the plug-in suspended
  // when the exception leaves.
  p.Suspend();
  if (pixels.empty()) throw EVstError("the editor's pixels could not be read");
  SaveArgbPng(o.Output, pixels, w, h);
  std::printf("%s: %d x %d editor saved to %s%s\n", PluginName(p).c_str(), w, h, o.Output.c_str(),
              xvfb.Running() ? (" (on Xvfb " + xvfb.DisplayName() + ")").c_str() : "");
  p.Close();
  return 0;
}

}  // namespace

// Any command other than edit is taken as screenshot. Usage errors print one line and answer 2;
// every other exception passes on to the caller.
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
