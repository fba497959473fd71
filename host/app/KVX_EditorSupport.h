// What vsthost edit and screenshot share on every system: their options, a host's audio thread
// processing silence, and the log of the editor's parameter changes and gestures.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/lib/KVX_HostPlugin.h"

namespace kvx {
namespace {

// A usage mistake, reported with exit status 2.
struct TUsage {
  std::string Message;
};

struct TClick {
  int32_t X, Y;
};

TClick ParseClick(const std::string& Text) {
  const size_t comma = Text.find(',');
  char* end = nullptr;
  TClick c{};
  if (comma != std::string::npos) {
    const long x = std::strtol(Text.c_str(), &end, 10);
    if (end == Text.c_str() + comma) {
      const long y = std::strtol(Text.c_str() + comma + 1, &end, 10);
      if (*end == 0 && end != Text.c_str() + comma + 1 && x >= 0 && y >= 0 && x < 8192 && y < 8192) {
        c.X = static_cast<int32_t>(x);
        c.Y = static_cast<int32_t>(y);
        return c;
      }
    }
  }
  throw TUsage{"--click takes X,Y in editor pixels, not '" + Text + "'"};
}

double ParsePositive(const std::string& Option, const std::string& Text, double Max) {
  char* end = nullptr;
  const double v = std::strtod(Text.c_str(), &end);
  if (Text.empty() || *end != 0 || !std::isfinite(v) || v < 0 || v > Max)
    throw TUsage{Option + " takes a number from 0 to " + std::to_string(static_cast<long>(Max)) + ", not '" + Text + "'"};
  return v;
}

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
// index P r e S and the value A e C s, the factor in opt (0: no factor, nothing is sent). A
// plug-in that does not answer 1 keeps its own size, which is said but not an error.
void SendScale(TVstHostPlugin& Plugin, double Factor) {
  if (Factor == 0) return;
  if (Plugin.Dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, static_cast<float>(Factor)) != 1)
    std::fprintf(stderr, "vsthost: the plug-in did not take the scale factor %g\n", Factor);
}

// The options of edit and screenshot, the same on every system.
struct TEditorOptions {
  std::string File, Output;
  std::vector<std::string> Settings;
  std::vector<TClick> Clicks;
  double Seconds = 0;    // edit: how long it runs (0: until the window is closed)
  double AfterMs = 300;  // screenshot: how long after the clicks the picture is taken
  double Scale = 0;      // the host's factor to send (0: none)
};

// Command is "edit" or "screenshot"; Args are what follows it.
TEditorOptions ParseEditorOptions(const std::string& Command, const std::vector<std::string>& Args) {
  if (Args.empty()) throw TUsage{Command + " needs a PLUGIN"};
  TEditorOptions o;
  o.File = Args[0];
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    auto Value = [&]() -> std::string {
      if (i + 1 >= Args.size()) throw TUsage{a + " needs a value"};
      return Args[++i];
    };
    if (a == "--set") o.Settings.push_back(Value());
    else if (a == "--click") o.Clicks.push_back(ParseClick(Value()));
    else if (a == "--scale") o.Scale = ParseScale(Value());
    else if (Command == "edit" && a == "--seconds") o.Seconds = ParsePositive(a, Value(), 86400);
    else if (Command == "screenshot" && (a == "-o" || a == "--output")) o.Output = Value();
    else if (Command == "screenshot" && a == "--after-ms") o.AfterMs = ParsePositive(a, Value(), 600000);
    else throw TUsage{Command + " takes no option '" + a + "'"};
  }
  if (Command == "screenshot" && o.Output.empty()) throw TUsage{"screenshot needs -o FILE.png"};
  return o;
}

// Prints the size the editor asked its window to take ("size W H"), at once.
void PrintSizeRequest(int32_t Width, int32_t Height) {
  std::printf("size %d %d\n", Width, Height);
  std::fflush(stdout);
}

// A host's audio thread: blocks of silence at the block rate while the editor is open.
class TSilenceRunner {
 public:
  explicit TSilenceRunner(TVstHostPlugin& Plugin) : FPlugin(Plugin), FThread([this] { Run(); }) {}
  ~TSilenceRunner() {
    FStop.store(true);
    FThread.join();
  }

 private:
  void Run() {
    const int32_t frames = FPlugin.BlockSize();
    std::vector<std::vector<float>> in(static_cast<size_t>(std::max(FPlugin.NumInputs(), 1)), std::vector<float>(frames)),
        out(static_cast<size_t>(std::max(FPlugin.NumOutputs(), 1)), std::vector<float>(frames));
    std::vector<float*> ins, outs;
    for (auto& c : in) ins.push_back(c.data());
    for (auto& c : out) outs.push_back(c.data());
    const auto period = std::chrono::duration<double>(frames / FPlugin.SampleRate());
    auto next = std::chrono::steady_clock::now();
    while (!FStop.load()) {
      for (auto& c : in) std::fill(c.begin(), c.end(), 0.0f);
      FPlugin.Process32(ins.data(), outs.data(), frames);
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      std::this_thread::sleep_until(next);
    }
  }
  TVstHostPlugin& FPlugin;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// The parameter changes the editor sends and the gestures around them (amBeginEdit and
// amEndEdit), printed in their order on the editor's thread (the plug-in may send them from any
// thread).
class TAutomationLog {
 public:
  explicit TAutomationLog(TVstHostPlugin& Plugin) : FPlugin(Plugin) {
    Plugin.OnAutomate = [this](int32_t Index, float Value) { Add(TItem{TItem::Automate, Index, Value}); };
    Plugin.OnEdit = [this](int32_t Index, bool Begin) {
      Add(TItem{Begin ? TItem::Begin : TItem::End, Index, 0.0f});
    };
  }
  ~TAutomationLog() {
    FPlugin.OnAutomate = nullptr;
    FPlugin.OnEdit = nullptr;
  }
  void Print() {
    std::vector<TItem> items;
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      items.swap(FPending);
    }
    for (const TItem& item : items) {
      const int32_t index = item.Index;
      const bool known = index >= 0 && index < FPlugin.NumParams();
      const std::string name = known ? FPlugin.ParameterName(index) : "?";
      if (item.Kind != TItem::Automate) {
        std::printf("%-5s%3d %s\n", item.Kind == TItem::Begin ? "begin" : "end", index, name.c_str());
        continue;
      }
      const std::string display = known ? FPlugin.ParameterDisplay(index) : "";
      const std::string label = known ? FPlugin.ParameterLabel(index) : "";
      std::printf("automate %3d %-16s %.6f  %s%s%s\n", index, name.c_str(), static_cast<double>(item.Value),
                  display.c_str(), label.empty() ? "" : " ", label.c_str());
    }
    if (!items.empty()) std::fflush(stdout);
  }

 private:
  struct TItem {
    enum TKind { Automate, Begin, End } Kind;
    int32_t Index;
    float Value;
  };
  void Add(const TItem& Item) {
    std::lock_guard<std::mutex> Lock(FMutex);
    FPending.push_back(Item);
  }
  TVstHostPlugin& FPlugin;
  std::mutex FMutex;
  std::vector<TItem> FPending;
};

std::string PluginName(TVstHostPlugin& p) { return p.EffectName().empty() ? p.ProductString() : p.EffectName(); }

}  // namespace
}  // namespace kvx
