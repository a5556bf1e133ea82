// The convert window among the program's windows, with the clip list that
// opens it: a working folder under a name users give their folders, clips put
// into the project directly or added through the clip list, and an encoder
// that the edge-case tests script in place of the linked library.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Burnpubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "tests/clips/ClipsFixture.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/ScriptedEncoder.h"

namespace converttest {

using pipelinetest::ScriptedEncoder;
using pipelinetest::WriteStreams;

struct ConvertWindow : clipstest::ClipWindow {
  TKR_Video_DVD_Convert_Process_Form* convert = KR_Video_DVD_Convert_Process_Form;
  testsupport::TempDir workDir;
  std::string work = workDir / (outsidetest::kAwkwardName + " out/");
  ScriptedEncoder scripted;

  void TearDown() override;

  // A clip of the project as the probe would describe it.
  TKR_MovieImage* Put(const QString& path, double seconds, int width = 320, int height = 240);
  // The window set up by the clip list's convert route for the disc type,
  // with the working folder; its run with the scripted encoder when asked.
  void Prepare(int discType, bool scriptedEncoder);
  // Clicks Start and waits for the run to end; a failure with the run's log
  // when it has not ended within the bound.
  ::testing::AssertionResult RunToEnd();
  QStringList LogLines() const;
  // Waits for every worker to end and handles what they posted; a failure
  // with the run's log when a worker's job has not ended within the bound.
  ::testing::AssertionResult SettleWorkers();
};

}  // namespace converttest
