#include "platform/KVX_Timers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/KVX_Forms.h"

namespace kvx {

namespace {

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The one clock of the process: every editor's pump reads it, on whatever thread.
std::atomic<TClockFunction> GClock{SteadyMilliseconds};

// The timers without a form, of every thread. Each is touched only by its own thread (which
// made it); the list itself is shared, hence the lock (never taken on an audio thread). Pumps
// look at it only while it is not empty.
class TUnattachedTimers {
 public:
  void Add(TTimer* Timer) {
    std::lock_guard<std::mutex> Lock(FMutex);
    FList.push_back(Timer);
    FCount.store(FList.size(), std::memory_order_relaxed);
  }
  void Remove(TTimer* Timer) {
    std::lock_guard<std::mutex> Lock(FMutex);
    FList.erase(std::remove(FList.begin(), FList.end(), Timer), FList.end());
    FCount.store(FList.size(), std::memory_order_relaxed);
  }
  bool Empty() const { return FCount.load(std::memory_order_relaxed) == 0; }
  // The timers of the calling thread, taken out of the list.
  std::vector<TTimer*> TakeThreads(std::thread::id Thread, std::thread::id (*ThreadOf)(const TTimer*)) {
    std::vector<TTimer*> Taken;
    std::lock_guard<std::mutex> Lock(FMutex);
    auto Mine = [&](TTimer* T) { return ThreadOf(T) == Thread; };
    std::copy_if(FList.begin(), FList.end(), std::back_inserter(Taken), Mine);
    FList.erase(std::remove_if(FList.begin(), FList.end(), Mine), FList.end());
    FCount.store(FList.size(), std::memory_order_relaxed);
    return Taken;
  }

 private:
  std::mutex FMutex;
  std::vector<TTimer*> FList;
  std::atomic<size_t> FCount{0};
};

TUnattachedTimers& Unattached() {
  static TUnattachedTimers List;
  return List;
}

// The form an owner chain reaches: the first owner that is a control living in a form.
TCustomForm* FormOfOwners(const TComponent* Component) {
  for (const TComponent* C = Component->Owner(); C != nullptr; C = C->Owner())
    if (const auto* Control = dynamic_cast<const TControl*>(C))
      if (TCustomForm* Form = Control->ParentForm()) return Form;
  return nullptr;
}

}  // namespace

void SetClock(TClockFunction Clock) { GClock.store(Clock ? Clock : SteadyMilliseconds, std::memory_order_release); }

int64_t ClockMilliseconds() { return GClock.load(std::memory_order_acquire)(); }

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FThread(std::this_thread::get_id()) {
  Restart();
  AttachTo(FormOfOwners(this));
}

TTimer::~TTimer() {
  if (FForm != nullptr) {
    auto& L = FForm->FContext.Timers;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  } else {
    Unattached().Remove(this);
  }
}

void TTimer::AttachTo(TCustomForm* Form) {
  if (Form == FForm && Form != nullptr) return;
  if (FForm != nullptr) {
    auto& L = FForm->FContext.Timers;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
  FForm = Form;
  if (Form != nullptr)
    Form->FContext.Timers.push_back(this);
  else
    Unattached().Add(this);
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Restart();
}

void TTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  Restart();
}

void TTimer::Restart() { FDue = ClockMilliseconds() + FInterval; }

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

void TTimer::ProcessTimers(TCustomForm& Form) {
  // Timers of this thread whose chain now reaches a form join it (any form of this thread).
  if (!Unattached().Empty()) {
    const std::vector<TTimer*> Taken = Unattached().TakeThreads(
        std::this_thread::get_id(), [](const TTimer* T) { return T->FThread; });
    for (TTimer* T : Taken) {
      T->FForm = nullptr;
      T->AttachTo(FormOfOwners(T));
    }
  }
  const int64_t Now = ClockMilliseconds();
  // A copy: a handler may create or free timers; a freed one is no longer in the list.
  const std::vector<TTimer*> Snapshot = Form.FContext.Timers;
  for (TTimer* T : Snapshot) {
    const auto& L = Form.FContext.Timers;
    if (std::find(L.begin(), L.end(), T) == L.end()) continue;
    if (!T->FEnabled || T->FInterval == 0 || Now < T->FDue) continue;
    // A due timer whose owners left this form is no longer ours to run: it goes to theirs (a
    // timer that is not due can wait there, so the idle pump does not walk owner chains).
    if (TCustomForm* Owner = FormOfOwners(T); Owner != &Form) {
      T->AttachTo(Owner);
      continue;
    }
    T->FDue = Now + T->FInterval;
    try {
      T->Timer();
    } catch (const std::exception& E) {
      std::fprintf(stderr, "kvx: error in a timer handler: %s\n", E.what());
    } catch (...) {
      std::fprintf(stderr, "kvx: unknown error in a timer handler\n");
    }
  }
}

void TTimer::FormGone(TCustomForm& Form) {
  const std::vector<TTimer*> Left = std::move(Form.FContext.Timers);
  Form.FContext.Timers.clear();
  for (TTimer* T : Left) {
    T->FForm = nullptr;
    Unattached().Add(T);
  }
}

}  // namespace kvx
