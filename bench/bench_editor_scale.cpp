// The editor at its scales, headless: the first open of the process and a reopen at each scale
// (from effEditOpen to the first finished surface), the memory the decoded artwork takes at
// each, and the knob and slider drag steps at 200 % (the slider's caption, drawn through the
// 16x oversampled font, is redrawn at every step).
//
// The first open of a scale decodes (and, between 100 and 200 %, averages down) its artwork
// once for the process, the knobs' 2x strips only in the parts of ten frames the open draws:
// run each first open in a process of its own to see its whole cost, and count instructions
// where the machine is shared (the figure that does not depend on the load),
//   for s in 100 125 150 175 200; do build/bench/bench_editor_scale --benchmark_filter="FirstOpen/$s/"; done
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null build/bench/bench_editor_scale --benchmark_filter="FirstOpen/200/"
// ArtworkBytes is what the decoded artwork of that first open added.
//
// BM_WholeFrameAverage measures the alternative to averaging each picture once: composing at 2x
// and averaging every frame down.
//
// Goals: first open at 200 % at most 2.5 times the 100 % one; a drag step at 200 % under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>

#include "editor/GUI.h"
#include "gui/KVX_GuiResample.h"
#include "gui/KVX_GuiSlider.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "platform/KVX_HeadlessBackend.h"
#include "ub37t/KVX_Ub37t.h"

using namespace kvx;

namespace {

intptr_t QuietHost(PVSTEffect, int32_t Opcode, int32_t, intptr_t, void*, float) {
  return Opcode == 1 ? 2400 : 0;  // amVersion
}

intptr_t Dispatch(PVSTEffect Effect, int32_t Opcode, void* ptr = nullptr) {
  return Effect->Dispatcher(Effect, Opcode, 0, 0, ptr, 0.0f);
}

void* const CParent = reinterpret_cast<void*>(intptr_t{0x4711});

struct TPlugin {
  PVSTEffect Effect = InstantiateModule(&QuietHost, &Ub37tModuleClass);
  explicit TPlugin(int32_t Percent) {
    Dispatch(Effect, effOpen);
    // The host's factor, as hosts send it.
    Effect->Dispatcher(Effect, effVendorSpecific, CHostScaleIndex, CHostScaleValue, nullptr,
                       static_cast<float>(Percent / 100.0));
  }
  ~TPlugin() { Dispatch(Effect, effClose); }
  TProcessModule& Module() const { return *static_cast<TProcessModule*>(Effect->User); }
  TWndGUI* Window() const { return dynamic_cast<TWndGUI*>(Module().EditorForm()); }
  void OpenAndShow() {
    Dispatch(Effect, effEditOpen, CParent);
    Dispatch(Effect, effEditIdle);
  }
};

void BM_FirstOpen(benchmark::State& State) {
  TPlugin Plugin(static_cast<int32_t>(State.range(0)));
  const int64_t Before = TWndGUI::ArtworkMemoryBytes();
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Plugin.OpenAndShow();
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    Dispatch(Plugin.Effect, effEditClose);
  }
  State.counters["ArtworkBytes"] = static_cast<double>(TWndGUI::ArtworkMemoryBytes() - Before);
}
BENCHMARK(BM_FirstOpen)->DenseRange(100, 200, 25)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Reopen(benchmark::State& State) {
  TPlugin Plugin(static_cast<int32_t>(State.range(0)));
  Plugin.OpenAndShow();
  Dispatch(Plugin.Effect, effEditClose);
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Plugin.OpenAndShow();
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    Dispatch(Plugin.Effect, effEditClose);
  }
}
BENCHMARK(BM_Reopen)->DenseRange(100, 200, 25)->UseManualTime()->Unit(benchmark::kMillisecond);

// A control held and moved up and down its range in steps that each change what it shows; every
// step is one idle: input, the module's parameter road, the repaint presented.
template <class F>
void DragSteps(benchmark::State& State, TPlugin& Plugin, TControl* Control, F&& Move) {
  TWndGUI& W = *Plugin.Window();
  auto& Backend = static_cast<THeadlessWindowBackend&>(*W.Backend());
  const TPoint P = Control->ClientToParent(TPoint{Control->Width() / 2, Control->Height() / 2}, &W);
  Backend.InjectMouseMove(P.X, P.Y);
  Backend.InjectMouseDown(P.X, P.Y);
  Dispatch(Plugin.Effect, effEditIdle);
  int32_t Step = 0;
  for (auto _ : State) {
    const TPoint To = Move(P, ++Step);
    Backend.InjectMouseMove(To.X, To.Y);
    Dispatch(Plugin.Effect, effEditIdle);
  }
  Backend.InjectMouseUp(P.X, P.Y);
  Dispatch(Plugin.Effect, effEditIdle);
}

void BM_KnobDragStep(benchmark::State& State) {
  const int32_t Percent = static_cast<int32_t>(State.range(0));
  TPlugin Plugin(Percent);
  Plugin.OpenAndShow();
  // 8 device pixels a step at 200 % (4 layout pixels: one glyph of the knob).
  const int32_t Pixels = ScaleLength(4, Percent), Range = ScaleLength(400, Percent);
  DragSteps(State, Plugin, Plugin.Window()->DialLevel, [&](TPoint P, int32_t Step) {
    const int32_t Phase = (Step * Pixels) % (2 * Range);
    return TPoint{P.X, P.Y - (Phase < Range ? Phase : 2 * Range - Phase)};
  });
  benchmark::DoNotOptimize(Plugin.Module().GetParameter(opLevel));
  Dispatch(Plugin.Effect, effEditClose);
}
BENCHMARK(BM_KnobDragStep)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_SliderDragStep(benchmark::State& State) {
  const int32_t Percent = static_cast<int32_t>(State.range(0));
  TPlugin Plugin(Percent);
  Plugin.OpenAndShow();
  TControl* Slider = Plugin.Window()->SliderInput;
  // Left and right across the slider, two device pixels a step: the value and the caption's
  // text change at every step.
  const int32_t Half = Slider->Width() / 2 - 2;
  DragSteps(State, Plugin, Slider, [&](TPoint P, int32_t Step) {
    const int32_t Phase = (Step * 2) % (4 * Half);
    const int32_t Offset = Phase < 2 * Half ? Phase - Half : 3 * Half - Phase;
    return TPoint{P.X + Offset, P.Y};
  });
  benchmark::DoNotOptimize(Plugin.Module().GetParameter(opInput));
  Dispatch(Plugin.Effect, effEditClose);
}
BENCHMARK(BM_SliderDragStep)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The other way to 125 to 175 %: compose every frame at 2x and average the whole window down.
// Its cost would come on top of every repaint (a drag step included), where averaging each
// picture once per process costs nothing after the first open.
void BM_WholeFrameAverage(benchmark::State& State) {
  const int32_t Percent = static_cast<int32_t>(State.range(0));
  TGuiPixelMapMemory Frame, Out;
  Frame.SetSize(508, 706);
  for (int32_t y = 0; y < 706; ++y)
    for (int32_t x = 0; x < 508; ++x)
      Frame.ScanLine(y)[x] = TPixel32{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
  const TPoint Size = TWndGUI::ClientSizeAt(Percent);
  Out.SetSize(Size.X, Size.Y);
  for (auto _ : State) {
    AreaAverage(Frame, Bounds(0, 0, 508, 706), Out, Bounds(0, 0, Size.X, Size.Y));
    benchmark::DoNotOptimize(Out.ScanLine(0));
  }
}
BENCHMARK(BM_WholeFrameAverage)->Arg(125)->Arg(150)->Arg(175)->Unit(benchmark::kMicrosecond);

}  // namespace
