#include "pipeline/RunGuard.h"

#include <utility>

// The address of one step: a report that reaches it goes to the guard's
// receiver when the step's run is still on.
class RunGuard::Mailbox : public MessageTarget {
 public:
  Mailbox(RunGuard& guard, int run) : guard_(guard), run_(run) {}

  void Dispatch(TMessage& message) override {
    // The receiver may replace this mailbox: nothing of it is used after.
    if (run_ != guard_.number_ || !guard_.On()) return;
    const std::function<void(TMessage&)> receiver = guard_.receiver_;
    receiver(message);
  }

 private:
  RunGuard& guard_;
  const int run_;
};

RunGuard::RunGuard(std::function<void(TMessage& message)> receiver)
    : receiver_(std::move(receiver)) {}

RunGuard::~RunGuard() = default;

void RunGuard::Begin() {
  ++number_;
  awaiting_ = Awaiting::Step;
  mailbox_.reset();
}

void RunGuard::End() {
  awaiting_ = Awaiting::Nothing;
  mailbox_.reset();
}

HWND RunGuard::Await(Awaiting what) {
  if (!On()) return 0;
  awaiting_ = what;
  mailbox_ = std::make_unique<Mailbox>(*this, number_);
  return mailbox_->Handle();
}

void RunGuard::Step() {
  if (On()) awaiting_ = Awaiting::Step;
}

bool RunGuard::Take(Awaiting what) {
  if (!On() || awaiting_ != what) return false;
  awaiting_ = Awaiting::Step;
  return true;
}

HWND RunGuard::Address() const { return mailbox_ ? mailbox_->Handle() : 0; }

std::function<void()> RunGuard::WhenAwaited(Awaiting what, std::function<void()> then) {
  return [this, what, run = number_, then = std::move(then)] {
    if (run == number_ && Take(what)) then();
  };
}
