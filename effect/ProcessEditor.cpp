#include "effect/ProcessEditor.h"

#include <array>

#include "effect/Process.h"

namespace kvx {

namespace {

using TUpdateOperation = void (TProcessEditorView::*)();

// The marks: one bit per parameter.
static_assert(opCount <= 32);
constexpr uint32_t CAllMarks = (1u << opCount) - 1u;

// Each parameter's update operation, by parameter.
constexpr std::array<TUpdateOperation, opCount> CUpdates = [] {
  std::array<TUpdateOperation, opCount> u{};
  u[opDrive] = &TProcessEditorView::UpdateDrive;
  u[opTone] = &TProcessEditorView::UpdateTone;
  u[opLevel] = &TProcessEditorView::UpdateLevel;
  u[opBypass] = &TProcessEditorView::UpdateLED;
  u[opStereo] = &TProcessEditorView::UpdateStereoMono;
  u[opSymmetric] = &TProcessEditorView::UpdateSymmetric;
  u[opOversampling] = &TProcessEditorView::UpdateOversampling;
  u[opMode] = &TProcessEditorView::UpdateMode;
  u[opInput] = &TProcessEditorView::UpdateInput;
  u[opOutput] = &TProcessEditorView::UpdateOutput;
  return u;
}();
static_assert([] {
  for (TUpdateOperation u : CUpdates)
    if (u == nullptr) return false;
  return true;
}(), "every parameter has an update operation");

}  // namespace

TProcessEditorLink::~TProcessEditorLink() {
  if (TProcessEditorView* View = FView.load(std::memory_order_acquire)) View->FLink = nullptr;
}

void TProcessEditorLink::Attach(TProcessEditorView* View) noexcept {
  if (TProcessEditorView* Old = FView.load(std::memory_order_acquire); Old != nullptr && Old != View)
    Old->FLink = nullptr;
  if (View != nullptr) View->FLink = this;
  // The thread is published before the view, so a thread that sees the view sees its thread.
  FThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  FMarked.store(0, std::memory_order_relaxed);
  FView.store(View, std::memory_order_release);
  // Pairs with the fence in Update: a thread that stored a value and then found no view attached
  // (so marked nothing) stored it before this point, and the view's first reading of the values
  // sees it. Without it the two threads may each miss the other's store (the processor keeps a
  // store in its buffer while a later load goes ahead), and the new view shows an old value.
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void TProcessEditorLink::Detach(TProcessEditorView* View) noexcept {
  if (View == nullptr || FView.load(std::memory_order_acquire) != View) return;
  View->FLink = nullptr;
  FView.store(nullptr, std::memory_order_release);
  FThread.store(std::thread::id(), std::memory_order_relaxed);
  FMarked.store(0, std::memory_order_release);
}

bool TProcessEditorLink::OnEditorThread() const noexcept {
  // Only the editor's thread attaches and detaches, so for that thread the pair is stable; any
  // other thread may see a stale pair but never its own id in it.
  return FView.load(std::memory_order_acquire) != nullptr &&
         FThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void TProcessEditorLink::Run(TProcessEditorView& View, int32_t Index) {
  (View.*CUpdates[static_cast<size_t>(Index)])();
}

void TProcessEditorLink::Update(int32_t Index) {
  if (Index < 0 || Index >= opCount) return;
  const uint32_t Bit = 1u << Index;
  if (OnEditorThread()) {
    // The view reads the value now: an older mark of the same parameter has nothing left to do.
    FMarked.fetch_and(~Bit, std::memory_order_acquire);
    Run(*FView.load(std::memory_order_relaxed), Index);
    return;
  }
  // The value was stored before this call; see Attach for why this fence is needed before asking
  // whether a view is there.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Release: the editor's thread that takes the mark also sees the value stored before it.
  if (Attached()) FMarked.fetch_or(Bit, std::memory_order_release);
}

int32_t TProcessEditorLink::ApplyMarked() {
  if (!OnEditorThread()) return 0;
  const uint32_t Marks = FMarked.exchange(0, std::memory_order_acquire) & CAllMarks;
  int32_t Count = 0;
  for (int32_t i = 0; i < opCount; ++i) {
    if ((Marks & (1u << i)) == 0) continue;
    // An update may close the window (a handler that reaches the host): stop then.
    TProcessEditorView* View = FView.load(std::memory_order_relaxed);
    if (View == nullptr) break;
    Run(*View, i);
    ++Count;
  }
  return Count;
}

void TProcessEditorLink::EndGestures() {
  if (OnEditorThread()) FView.load(std::memory_order_relaxed)->EndGestures();
}

void TProcessEditorLink::EndWheelGesture() {
  if (OnEditorThread()) FView.load(std::memory_order_relaxed)->EndWheelGesture();
}

}  // namespace kvx
