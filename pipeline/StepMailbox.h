// The address a pipeline window gives the encoder library and the worker for
// one step of a run. A report that reaches it while it lives goes to the
// window with the number of the run it belongs to; the window replaces it
// with every new step and drops it when the run ends, so that a late report
// of an earlier step or run is never taken for the current one.
#pragma once

#include <functional>
#include <utility>

#include "platform/win32/Messages.h"

class StepMailbox : public MessageTarget {
 public:
  using Receiver = std::function<void(int run, TMessage& message)>;
  StepMailbox(int run, Receiver receiver) : run_(run), receiver_(std::move(receiver)) {}

  void Dispatch(TMessage& message) override {
    // The receiver may replace this mailbox: nothing of it is used after.
    const Receiver receiver = receiver_;
    receiver(run_, message);
  }

 private:
  int run_;
  Receiver receiver_;
};
