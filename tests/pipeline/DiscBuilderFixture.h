// The disc builder window under test: a temporary program folder, a working
// folder with an awkward name, scripted prompts, clips made at test time in
// the project's clip list, and bounded waits for the window's runs. A run
// burns its disc: a DVD to a file drive of the real burning engine, an
// SVCD or VCD image to the simulated CD recorder.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/win32/Library.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/scsi/sim/SimDrive.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

namespace pipelinetest {

// A working folder name that needs every escape and more than ASCII.
inline const char kAwkwardFolder[] = "Tom & Jerry's \"Süße\" work";

class DiscBuilderTest : public ::testing::Test {
 public:
  DiscBuilderTest();
  ~DiscBuilderTest() override;

  // Makes an MPEG-4 clip with a test picture and tone in the clips folder
  // (the name's extension chooses the container) and appends it to the
  // project, with a subtitle file beside it when subRip is not empty.
  void AddClip(const std::string& name, double seconds, const std::string& audioCodec = "mp3",
               const std::string& subRip = std::string(), int width = 320, int height = 240);
  // Appends an MP4 clip whose header states `seconds` but whose data was cut
  // half way, as a download that stopped there leaves it; the project takes
  // the stated length, as probing reports it.
  void AddCutClip(const std::string& name, double seconds);
  // Empties the project, the working folder, the clips and what the
  // prompter saw and is to answer, for the next case.
  void ResetProject();
  // Sets the window up for a run of the disc type in the working folder.
  void Prepare(int discType, bool addMenu);
  // Clicks Start and runs the window's events until the run has ended; a
  // failure with the run's log when it has not ended within the bound.
  ::testing::AssertionResult RunToEnd();
  // Runs the window's events until the condition holds or the bound has
  // passed; true when it held.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds bound = std::chrono::milliseconds(kRunBoundMs));
  // Runs the window's events until every message posted so far has been
  // handled (a marker posted now has come after them), or the bound has
  // passed; true when they were.
  bool HandlePostedMessages();
  // The run waits for this report of one of its jobs.
  bool Awaits(RunGuard::Awaiting what) const { return form_->Run().Awaited() == what; }
  // The log, one line per entry.
  QStringList Log() const;
  // The log holds these lines in this order (others may lie between them).
  void ExpectLogInOrder(const QStringList& lines) const;
  QString Work() const { return work_; }
  QString Res() const;
  // The fingerprint of every source file, to show they stay untouched.
  std::string SourcesFingerprint() const;

  EncoderProgramFolder program_;
  testsupport::TempDir root_;
  testsupport::ScopedPrompter prompter_;
  // The file the engine's file drive writes a DVD to.
  burntest::ScopedFileDrive fileDrive_;
  const std::string dvdImage_;
  // The simulated CD recorder, loaded as the program's ASPI library, with
  // one drive holding a blank CD-R.
  LoadedLibrary aspi_;
  sim::SimControl* sim_ = nullptr;
  std::unique_ptr<TKR_Video_DVD_Disc_Builder_Form> form_;
  QString work_;
  QString clips_;
  QStringList sources_;
};

}  // namespace pipelinetest
