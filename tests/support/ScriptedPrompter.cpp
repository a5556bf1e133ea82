/*
 * Records each question, then takes its answer from the front of a queue or falls back to a
 * default, while a scoped holder swaps such a prompter in and later puts the earlier one back.
 */
#include "tests/support/ScriptedPrompter.h"

#include "platform/vcl/Forms.h"

namespace testsupport {

int ScriptedPrompter::Message(const MessageRequest& request) {
  messages.push_back(request);
  // Runs before the queue is looked at, so the hook can still add the answer to this very message.
  if (onMessage) onMessage(request);
  if (!messageAnswers.empty()) {
    const int answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
  }
  if (request.buttons & mbOK) return mrOk;
  if (request.buttons & mbYes) return mrYes;
  return mrCancel;
}

QStringList ScriptedPrompter::Files(const FileRequest& request) {
  fileRequests.push_back(request);
  if (fileAnswers.empty()) return {};
  QStringList answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

std::vector<QString> ScriptedPrompter::Texts() const {
  std::vector<QString> texts;
  for (const MessageRequest& m : messages) texts.push_back(m.text);
  return texts;
}

ScopedPrompter::ScopedPrompter() {
  auto prompter = std::make_unique<ScriptedPrompter>();
  // Kept as a raw pointer because ownership moves to SetPrompter on the next line.
  prompter_ = prompter.get();
  previous_ = SetPrompter(std::move(prompter));
}

ScopedPrompter::~ScopedPrompter() { SetPrompter(std::move(previous_)); }

}  // namespace testsupport
