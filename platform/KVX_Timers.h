// Timers against one monotonic clock of the layer. The clock can be replaced (tests drive a
// fake one) from any thread. A timer belongs to one form and is checked at every pump of that
// form, on the form's thread, never by another form's pump.
#pragma once

#include <cstdint>
#include <thread>

#include "platform/KVX_Classes.h"

namespace kvx {

class TCustomForm;

// Milliseconds of a monotonic clock.
using TClockFunction = int64_t (*)();
// Null restores the system's monotonic clock. Safe from any thread; the function itself must be.
void SetClock(TClockFunction Clock);
int64_t ClockMilliseconds();

// A timer fires OnTimer at most once per pump when Interval milliseconds have passed since it
// was enabled or last fired. A late pump does not fire it several times.
//
// The form of a timer is the one its owner chain reaches: the first owner (the timer's own,
// its owner's, ...) that is a control living in a form (the form itself included). Only that
// form's pump runs it. A timer whose chain reaches no form (no owner, or owners outside every
// form) is run by nobody: it never fires, and its interval keeps counting from when it was
// enabled. The first pump on the timer's thread after its chain reaches a form (an owner is
// parented into a form, or inserted into a component of one) attaches it to that form, whose
// pumps run it from then on; every pump checks that its timers still belong to it, and hands
// one whose chain moved on to its new form or back to nobody. A form that dies leaves the
// timers it still holds to nobody.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner = nullptr);
  ~TTimer() override;
  std::string ClassName() const override { return "TTimer"; }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Milliseconds; 0 stops the timer from firing.
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  // The form whose pump runs the timer; null while it has none.
  TCustomForm* Form() const { return FForm; }

  TNotifyEvent OnTimer;

  // Attaches the timers of this thread that now reach Form, then fires Form's due timers. The
  // form calls this at each of its pumps; errors of a handler are caught and reported.
  static void ProcessTimers(TCustomForm& Form);
  // Form is being destroyed: its timers are left to nobody.
  static void FormGone(TCustomForm& Form);

 protected:
  virtual void Timer();

 private:
  void Restart();
  // Moves the timer to Form's list (null: to the timers without a form).
  void AttachTo(TCustomForm* Form);
  bool FEnabled = true;
  uint32_t FInterval = 1000;
  int64_t FDue = 0;
  TCustomForm* FForm = nullptr;
  // The thread that made the timer: only its pumps may attach it.
  std::thread::id FThread;
};

}  // namespace kvx
