// A prompter for tests: records every question and answers from a script.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/vcl/Dialogs.h"

namespace testsupport {

class ScriptedPrompter : public Prompter {
 public:
  // Answers for message boxes, in order; when none is left, the box's
  // first offered button among OK, Yes is taken.
  std::deque<int> messageAnswers;
  // Answers for file and folder choosers, in order; an empty list cancels.
  std::deque<QStringList> fileAnswers;

  // Runs as a message box comes, before it is answered: what the user
  // does while a modal box is open.
  std::function<void(const MessageRequest&)> onMessage;

  std::vector<MessageRequest> messages;
  std::vector<FileRequest> fileRequests;
  int beeps = 0;

  int Message(const MessageRequest& request) override;
  QStringList Files(const FileRequest& request) override;
  void Beep() override { ++beeps; }

  // The texts of every message asked so far.
  std::vector<QString> Texts() const;
};

// Installs a scripted prompter for the lifetime of this object.
class ScopedPrompter {
 public:
  ScopedPrompter();
  ~ScopedPrompter();
  ScriptedPrompter& operator*() { return *prompter_; }
  ScriptedPrompter* operator->() { return prompter_; }

 private:
  ScriptedPrompter* prompter_;
  std::unique_ptr<Prompter> previous_;
};

}  // namespace testsupport
