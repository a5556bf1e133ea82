// The late-report guard of a pipeline run, shared by the convert window's
// and the disc builder's runs.
//
// Every job a run starts (the encoder library, the worker, the subtitle
// thread, the image thread, the burn) reports its end later, from outside.
// The guard knows which report the run waits for and hands out, for each
// such step, an address of its own that the job reports to. A report is
// taken only while the run waits for it, in the same run: a report of a
// skipped clip, of a stopped or closed run or of an earlier run changes
// nothing.
#pragma once

#include <functional>
#include <memory>

#include "platform/win32/Messages.h"

class RunGuard {
 public:
  // The report a run waits for. Step: the run is on and works on a step of
  // its own; Nothing: no run is on.
  enum class Awaiting { Nothing, Step, Encoder, Mux, MenuStill, Subtitle, Author, Image, Burn };

  // Reports that reach a step's address while its run is on go to the
  // receiver, on the GUI thread.
  explicit RunGuard(std::function<void(TMessage& message)> receiver);
  ~RunGuard();
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  // A new run starts with a step of its own; its number is one above the
  // last run's.
  void Begin();
  // The run has ended: nothing is awaited, and the address of the step in
  // work is gone, so that its report reaches nobody.
  void End();

  bool On() const { return awaiting_ != Awaiting::Nothing; }
  Awaiting Awaited() const { return awaiting_; }
  int Number() const { return number_; }

  // The run waits for `what` from a job it starts now; the address the job
  // is to report to. The address of the step before is gone.
  HWND Await(Awaiting what);
  // The run goes on with a step of its own; nothing from outside is awaited.
  void Step();
  // True when the run waits for `what`; the run then goes on with a step of
  // its own. A report that is not awaited is late and must change nothing.
  bool Take(Awaiting what);
  // The address of the step in work; 0 when it has none.
  HWND Address() const;

  // The end of a job that reports by a call on the GUI thread rather than by
  // a message: `then` runs only when the run that waited for `what` still
  // does.
  std::function<void()> WhenAwaited(Awaiting what, std::function<void()> then);

 private:
  class Mailbox;

  std::function<void(TMessage&)> receiver_;
  Awaiting awaiting_ = Awaiting::Nothing;
  int number_ = 0;
  std::unique_ptr<Mailbox> mailbox_;
};
