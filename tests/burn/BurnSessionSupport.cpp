/*
 * Answers a session's questions from a queue, keeping each one for the test, and cuts the burner's
 * waits to moments.
 */
#include "tests/burn/BurnSessionSupport.h"

#include <thread>

#include "platform/vcl/Forms.h"

namespace burntest {

int ScriptedObserver::Ask(const BurnQuestion& question) {
  questions.push_back(question);
  // Called before the queue is read, so the hook can still add the answer to this very question.
  if (onAsk) onAsk(question);
  if (!answers.empty()) {
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  if (question.buttons & mbOK) return mrOk;
  if (question.buttons & mbYes) return mrYes;
  return mrCancel;
}

QStringList ScriptedObserver::Texts() const {
  QStringList texts;
  for (const BurnQuestion& question : questions) texts << question.text;
  return texts;
}

// Forgets what was recorded; queued answers and onAsk stay.
void ScriptedObserver::Clear() {
  log.clear();
  questions.clear();
  progress.clear();
  speeds.clear();
  finished.clear();
}

void QuickSleeper::Sleep(DWORD) { std::this_thread::sleep_for(std::chrono::microseconds(50)); }

bool QuickSleeper::WaitFor(AspiEvent& event, DWORD) { return event.IsSet() || event.Wait(1); }

}  // namespace burntest
