// Stands in for a pipeline window in tests of a run: keeps what the run
// reports and answers its questions from a script, so that a run is tested
// with no window at all.
#pragma once

#include <QStringList>
#include <vector>

#include "pipeline/PipelineRun.h"
#include "tests/support/ScriptedPrompter.h"

namespace pipelinetest {

struct RunRecorder {
  QStringList log;
  // Every field the run has shown, with the value it showed last.
  RunDisplay shown;
  // The questions asked, answered from answers.messageAnswers (mrYes,
  // mrNo ...); with none left, Yes or OK.
  testsupport::ScriptedPrompter answers;
  int started = 0;
  std::vector<bool> finished;

  RunObserver Observer() {
    RunObserver observer;
    observer.started = [this] { ++started; };
    observer.log = [this](const QString& line) { log << line; };
    observer.show = [this](const RunDisplay& display) { Keep(display); };
    observer.ask = [this](const MessageRequest& question) { return answers.Message(question); };
    observer.finished = [this](bool ok) { finished.push_back(ok); };
    return observer;
  }

  std::vector<QString> Questions() const { return answers.Texts(); }

 private:
  void Keep(const RunDisplay& d) {
    using Number = std::optional<int> RunDisplay::*;
    using Text = std::optional<QString> RunDisplay::*;
    for (Number field : {&RunDisplay::totalSeconds, &RunDisplay::currentSeconds,
                         &RunDisplay::usedSeconds, &RunDisplay::fps, &RunDisplay::convertingBar,
                         &RunDisplay::muxingBar, &RunDisplay::totalBar})
      if (d.*field) shown.*field = d.*field;
    for (Text field : {&RunDisplay::fileName, &RunDisplay::workFolder, &RunDisplay::volume})
      if (d.*field) shown.*field = d.*field;
  }
};

}  // namespace pipelinetest
