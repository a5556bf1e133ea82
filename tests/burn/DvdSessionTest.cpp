// The DVD burn session without a window: a scripted observer in the
// window's place and a scripted stand-in engine loaded by name from the
// program folder. The bring-up, the medium check and wait (on a clock the
// test moves), the start of writing, the engine's events and the engine
// steps of closing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include "burn/DvdBurnSession.h"
#include "platform/vcl/Forms.h"
#include "tests/burn/BurnSessionSupport.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/burn/fake/FakeHwe.h"
#include "tests/support/TestSupport.h"

namespace {

using fakehwe::FakeHweControl;
using testsupport::TempDir;
using testsupport::TempProgramFolder;

// The tests compare this text whole with the question shown, so both line breaks count.
const QString kInsertDvd =
    "No matched disc in burner, insert blank DVD disc and click \n\"Yes\".\nClick \"Cancel\" to "
    "cancel progress!";

// Records the messages that reach it.
class MessageLog final : public MessageTarget {
 public:
  void Dispatch(TMessage& message) override { messages.push_back(message); }
  std::vector<TMessage> messages;
};

// The session under test is the real one; what surrounds it is scripted: `observer` answers and
// records, `clock` supplies the time and `fake` plays the engine. Tests change `script`, hand it
// over, bring the engine up and compare what was recorded.
class DvdSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake->SetScript(script);
    MakeSession();
  }

  void MakeSession() {
    // The old session goes before the next one is built. Assignment alone would destroy it only
    // afterwards, with both alive for a moment over the same observer and clock.
    session.reset();
    session = std::make_unique<DvdBurnSession>(observer, clock, DvdBurnTexts{"Max.", "Auto."});
  }
  FakeHweControl* Fake(const LoadedLibrary& library) {
    // The control is looked up by name in the library passed in, so a test that places a second
    // engine can ask that one for its calls.
    return library.Proc<FakeHweControl* (*)()>("FakeHwe_Control")();
  }
  void Script() { fake->SetScript(script); }
  BurnSetUp BringUp() { return session->InitBurner(host.Handle()); }
  // A DVD folder as a burn task chooses it; its IFO file.
  QString DvdFolder(const std::string& name) {
    const std::string videoTs = work / (name + "/VIDEO_TS/");
    EXPECT_TRUE(QDir().mkpath(QString::fromStdString(videoTs)));
    EXPECT_TRUE(testsupport::WriteFile(videoTs + "VIDEO_TS.IFO", "dvd"));
    return QString::fromStdString(videoTs + "VIDEO_TS.IFO");
  }
  // `speedIndex` counts in the list of speeds found: with 22160, 11080, 5540 and 2770 listed, 2
  // means 5540. Calling this also creates the folder "My Disc", so the path in the request exists.
  DvdBurnRequest Request(int speedIndex = 0, const QString& label = "DVD_DISC") {
    return {speedIndex, label, DvdFolder("My Disc"), QString()};
  }
  // Brings the engine up and starts a write of the folder "My Disc".
  void StartWriting() {
    ASSERT_TRUE(BringUp().ok);
    ASSERT_TRUE(session->StartDVDBurn(Request()));
    ASSERT_EQ(fake->Folder(), work / "My Disc");
    // Drops what the start itself logged and called, so tests see just what follows from their own
    // events.
    observer.Clear();
    fake->ClearCalls();
  }
  void Fire(int event, int value) { burntest::FireAndHandle(*fake, event, value); }
  int CallsNamed(const std::string& name) { return burntest::CallsNamed(*fake, name); }

  // The order of the members matters. The folder must exist before the engine is placed in it, and
  // the engine must be loaded before `fake` is looked up. Destruction runs backwards: `host` goes
  // first, so no message reaches a session already gone.
  TempProgramFolder program;
  TempDir work;
  LoadedLibrary engine =
      burntest::PlaceLibrary(program.Path(), burntest::FakeHweLibrary(), "hwe_engine.dll");
  FakeHweControl* fake = Fake(engine);
  fakehwe::Script script;
  burntest::ScriptedObserver observer;
  burntest::TestClock clock;
  std::unique_ptr<DvdBurnSession> session;
  // `session` is empty before SetUp and, inside MakeSession, between two sessions; a message
  // arriving then counts as not handled.
  burntest::SessionHost host{[this](TMessage& m) { return session && session->Dispatch(m); }};
};

SpeedChoice Speeds(QStringList items) { return {std::move(items), 0, true}; }

}  // namespace

TEST(DvdBurnTables, SpeedLabelsMediaAndStatuses) {
  // Neighbouring values pin the limits: 1022 is still "DVD-0.5 X" and 1023 is "DVD-1 X"; 30073 is
  // "DVD-20 X" and 30074 is "DVD-24 X".
  const std::pair<int, const char*> speeds[] = {
      {0, "DVD-0.5 X"},    {1022, "DVD-0.5 X"}, {1023, "DVD-1 X"},   {2770, "DVD-2 X"},
      {5540, "DVD-4 X"},   {11080, "DVD-8 X"},  {22160, "DVD-16 X"}, {30073, "DVD-20 X"},
      {30074, "DVD-24 X"}, {99999, "DVD-24 X"}};
  for (const auto& [speed, label] : speeds) EXPECT_EQ(SimpleDvdSpeed(speed), label) << speed;

  int accepted = 0;
  // Each accepted type adds 1. A total of ten over -1 to 199, together with the ten types named
  // below, leaves no other type in that range accepted.
  for (int type = -1; type < 200; ++type) accepted += IsAcceptedMedium(type);
  EXPECT_EQ(accepted, 10);
  for (int type : {17, 18, 19, 20, 21, 22, 26, 27, 42, 43}) EXPECT_TRUE(IsAcceptedMedium(type));
  EXPECT_EQ(MediaTypeText(9), "Inserted media : CD-R");
  EXPECT_EQ(MediaTypeText(22), "Inserted media : Dual Layer DVD-R Jump Recording");
  EXPECT_EQ(MediaTypeText(130), "Inserted media : HD Burn CD-RW");
  EXPECT_EQ(MediaTypeText(0), "Unknown type media inserted");
  // The expected list stands in parentheses because the preprocessor splits macro arguments at
  // commas inside braces.
  EXPECT_EQ(MediaStatusTexts(-1),
            (QStringList{"No writers selected.", "Please select a writer to continue"}));
  EXPECT_EQ(MediaStatusTexts(4), QStringList{"Media inserted is not a DVD"});
  EXPECT_TRUE(MediaStatusTexts(5).isEmpty());
}

TEST(DvdBurnTables, TheCallbackPostsOnlyTheBurningEvents) {
  MessageLog log;
  // The value sent is 100 plus the event number, so the WParam received tells which event it came
  // from: 107 is event 7. The window handle travels as the callback's last argument.
  for (int event = 0; event <= 10; ++event)
    BurnEngineCallback(fakehwe::kHandle, event, 100 + event, std::intptr_t(log.Handle()));
  // Posted messages arrive only when the event loop runs. The further pass after the fifth message
  // lets a sixth, wrongly posted one turn up before the count is checked.
  ASSERT_TRUE(burntest::PumpUntil([&] { return log.messages.size() == 5; }));
  QCoreApplication::processEvents();
  const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_BURN_MEDIA, 102},
                                                         {WM_BURN_MEDIA, 103},
                                                         {WM_BURN_PROGRESS, 107},
                                                         {WM_BURN_CLOSING, 108},
                                                         {WM_BURN_WRITE_STATUS, 109}};
  ASSERT_EQ(log.messages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log.messages[i].Msg, expected[i].first);
    EXPECT_EQ(log.messages[i].WParam, expected[i].second);
    EXPECT_EQ(log.messages[i].LParam, 0);
  }
}

TEST(DvdBurnTables, TheFolderBurnedIsTheParentOfAVideoTsFolder) {
  QString refusal;
  EXPECT_EQ(DvdFolderOfIfo("/w/My Disc/VIDEO_TS/VIDEO_TS.IFO"), "/w/My Disc");
  EXPECT_EQ(DvdFolderOfIfo("/w/disc/video_ts/vts_01_0.ifo"), "/w/disc");
  EXPECT_EQ(DvdFolderOfIfo("/VIDEO_TS/VIDEO_TS.IFO"), "/");
  // Never cut at a "VIDEO_TS" inside another name.
  EXPECT_EQ(DvdFolderOfIfo("/w/VIDEO_TS_old/disc/VIDEO_TS/VIDEO_TS.IFO"), "/w/VIDEO_TS_old/disc");
  // "MY_VIDEO_TS" merely ends in the name, and in the second path the IFO file lies in "disc"; the
  // whole last folder name has to match.
  for (const char* refused : {"/w/MY_VIDEO_TS/VIDEO_TS.IFO", "/w/disc/VIDEO_TS.IFO"}) {
    refusal.clear();
    EXPECT_FALSE(DvdFolderOfIfo(refused, &refusal)) << refused;
    EXPECT_EQ(refusal, "The DVD files to burn must lie in a folder named VIDEO_TS!");
  }
  // `deep` is 1 + 240 + 1 + 20 = 262 characters long and is refused; without its last folder it
  // has 241 and is accepted.
  const QString deep = "/" + QString(240, 'd') + "/" + QString(20, 'e');
  EXPECT_TRUE(DvdFolderOfIfo("/" + QString(240, 'd') + "/VIDEO_TS/VIDEO_TS.IFO"));
  EXPECT_FALSE(DvdFolderOfIfo(deep + "/VIDEO_TS/VIDEO_TS.IFO", &refusal));
  EXPECT_EQ(refusal, "The path of the DVD folder is too long to burn!");
}

TEST_F(DvdSessionTest, BringUpListsTheWritersAndTheSpeedsOfTheOneAsked) {
  script.writers = {"LUMORA DVD WRITER", "SECOND WRITER"};
  Script();
  const BurnSetUp setUp = BringUp();
  EXPECT_TRUE(setUp.ok);
  EXPECT_TRUE(session->Ready());
  EXPECT_EQ(setUp.drives, (QStringList{"LUMORA DVD WRITER", "SECOND WRITER"}));
  EXPECT_EQ(setUp.speeds, Speeds({"DVD-16 X", "DVD-8 X", "DVD-4 X", "DVD-2 X"}));
  // The whole list is compared, so order and arguments count too. The writer is selected before
  // the speeds are read, because the speed query names no drive and goes by the selection.
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{
                "Hwe_Init(0, 0)", "Hwe_RegisterCallback(7)", "Hwe_GetDvdWritersCount(7)",
                "Hwe_GetDvdWriterName(7, 0, 260)", "Hwe_GetDvdWriterName(7, 1, 260)",
                "Hwe_SetWriter(7, 0)", "Hwe_SetWriter(7, 0)", "Hwe_GetWriteSpeeds(7, 50)"}));
  EXPECT_TRUE(observer.questions.empty());

  // The drive asked for is the one selected; below 0 nothing is asked.
  fake->ClearCalls();
  EXPECT_EQ(session->FillWriteSpeeds(1), Speeds({"DVD-16 X", "DVD-8 X", "DVD-4 X", "DVD-2 X"}));
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_SetWriter(7, 1)", "Hwe_GetWriteSpeeds(7, 50)"}));
  fake->ClearCalls();
  // No value means that nothing was asked; a drive that was asked and lists no speeds gives
  // SpeedChoice::NoSupport() instead.
  EXPECT_EQ(session->FillWriteSpeeds(-1), std::nullopt);
  EXPECT_TRUE(fake->Calls().empty());

  // Set up again: the first binding is released first.
  fake->ClearCalls();
  ASSERT_TRUE(BringUp().ok);
  EXPECT_EQ(fake->Calls().front(), "Hwe_Free(7)");
}

TEST_F(DvdSessionTest, BringUpFailuresAndWritersWithoutSpeeds) {
  struct Case {
    const char* what;
    int initResult;
    std::vector<std::string> writers;
    std::vector<int> speeds;
    bool ok;
    QStringList log;
    QString message;
    std::optional<SpeedChoice> speedChoice;
    bool freed;
  };
  std::vector<int> fifty(50);
  QStringList fiftyLabels;
  for (int i = 0; i < 50; ++i) {
    // The speeds run from 30000 down to 5500. Fifty is also the number passed to
    // Hwe_GetWriteSpeeds, so this is the longest list asked for, and its last entry must come
    // through.
    fifty[size_t(i)] = 30000 - i * 500;
    fiftyLabels << SimpleDvdSpeed(fifty[size_t(i)]);
  }
  // An init result of 2 still counts as a successful bring-up, with the engine bound but the
  // session not ready; 1 fails with a message. An engine that starts but lists no writer is freed
  // again, and no message is shown.
  const Case cases[] = {
      {"no DVD writer", 2, {}, {}, true, {"No DVD writer."}, "", SpeedChoice::NoSupport(), false},
      {"init failed",
       1,
       {},
       {},
       false,
       {},
       "Disc burner initialize wrong. \nPlease reinstall software to fix it!",
       std::nullopt,
       false},
      {"no writer listed", 0, {}, {}, false, {}, "", std::nullopt, true},
      {"no speeds", 0, {"W"}, {}, true, {}, "", SpeedChoice::NoSupport(), false},
      {"fifty speeds", 0, {"W"}, fifty, true, {}, "", Speeds(fiftyLabels), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The new session comes before ClearCalls, so calls made as the previous case's session goes
    // are not counted against this case.
    MakeSession();
    observer.Clear();
    fake->ClearCalls();
    script.initResult = c.initResult;
    script.writers = c.writers;
    script.speeds = c.speeds;
    Script();
    const BurnSetUp setUp = BringUp();
    EXPECT_EQ(setUp.ok, c.ok);
    EXPECT_EQ(session->Ready(), c.ok && c.initResult == 0);
    EXPECT_EQ(observer.log, c.log);
    EXPECT_EQ(observer.Texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    EXPECT_EQ(CallsNamed("Hwe_Free"), c.freed ? 1 : 0);
    // Every failure leaves nothing bound.
    EXPECT_EQ(session->Bound(), c.ok);
    EXPECT_EQ(setUp.speeds, c.speedChoice);
  }
}

TEST_F(DvdSessionTest, AnEngineWithoutAnEntryPointIsNotBound) {
  // Made after the fixture's own folder, so the new session finds this engine; with the complete
  // one the bring-up would succeed.
  TempProgramFolder other;
  LoadedLibrary partial =
      burntest::PlaceLibrary(other.Path(), burntest::FakeHweWithoutAbort(), "hwe_engine.dll");
  MakeSession();
  EXPECT_FALSE(BringUp().ok);
  EXPECT_FALSE(session->Bound());
  // There is no call at all, not even Hwe_Init: the entry points are bound before the first is
  // used, so a missing one leaves the engine untouched.
  EXPECT_TRUE(Fake(partial)->Calls().empty());
  EXPECT_TRUE(observer.questions.empty());
  // Nothing is called through an entry point that was not bound.
  session->AbortStep();
  EXPECT_FALSE(session->TrayStep());
  EXPECT_FALSE(session->HasAcceptedMedium());
  EXPECT_FALSE(session->StartDVDBurn(Request()));
  EXPECT_TRUE(Fake(partial)->Calls().empty());
}

TEST_F(DvdSessionTest, AnAcceptedMediumInPlaceBurnsAtTheChosenSpeedWithTheLabelTaken) {
  ASSERT_TRUE(BringUp().ok);
  EXPECT_TRUE(session->HasAcceptedMedium());
  // Drops the query just made by HasAcceptedMedium(), so the Hwe_GetMediaType below is
  // StartDVDBurn's own check.
  fake->ClearCalls();
  ASSERT_TRUE(session->StartDVDBurn(Request(2, "Holiday 2024")));
  EXPECT_EQ(observer.log, (QStringList{"Loading files ...", "Setting DVD speed >>> ",
                                       "Set write speed is : 5540 Kbps.",
                                       "Writing the stuff to the DVD disc >>>"}));
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_GetMediaType(7)", "Hwe_SetWriteSpeed(7, 5540)",
                                      "Hwe_StartWriting(7)"}));
  EXPECT_EQ(fake->Folder(), work / "My Disc");
  EXPECT_EQ(fake->Label(), "Holiday 2024");
  EXPECT_TRUE(observer.questions.empty());
  EXPECT_TRUE(observer.finished.empty());
}

TEST_F(DvdSessionTest, LabelsAreCutWholeCharactersToTheEnginesBuffer) {
  ASSERT_TRUE(BringUp().ok);
  // In UTF-8 this is 30 + 2 + 2 = 34 bytes. The first "é" would fill bytes 31 and 32, one past the
  // limit, so it is dropped whole.
  const QString name = QString(30, 'a') + QString::fromUtf8("éé");
  ASSERT_TRUE(session->StartDVDBurn(Request(0, name)));
  // 31 bytes at most, and never half a character.
  EXPECT_EQ(fake->Label(), std::string(30, 'a'));
}

TEST_F(DvdSessionTest, WithoutListedSpeedsTheDriveChoosesItsOwn) {
  // A writer that lists no speeds; and one that cannot be selected after
  // another listed its speeds: the other's speeds are not sent.
  script.speeds = {};
  Script();
  ASSERT_TRUE(BringUp().ok);
  // The request asks for index 0, which an empty list does not have; the speed sent is then 0.
  ASSERT_TRUE(session->StartDVDBurn(Request()));
  EXPECT_TRUE(observer.log.contains("Set write speed is : 0 Kbps."));
  EXPECT_EQ(CallsNamed("Hwe_SetWriteSpeed"), 1);
  EXPECT_TRUE(burntest::HasCall(*fake, "Hwe_SetWriteSpeed(7, 0)"));

  script.speeds = {22160};
  Script();
  ASSERT_TRUE(BringUp().ok);
  // Selection starts to fail after 22160 was listed. Index 0 of that old list would send 22160, so
  // the 0 checked below shows that the list was dropped.
  script.setWriterResult = 0;
  Script();
  EXPECT_EQ(session->FillWriteSpeeds(0), SpeedChoice::NoSupport());
  fake->ClearCalls();
  ASSERT_TRUE(session->StartDVDBurn(Request()));
  EXPECT_EQ(CallsNamed("Hwe_SetWriteSpeed"), 1);
  EXPECT_TRUE(burntest::HasCall(*fake, "Hwe_SetWriteSpeed(7, 0)"));
}

TEST_F(DvdSessionTest, AMissingMediumIsAskedForUntilOneIsLoaded) {
  script.mediaType = 0;
  script.mediumAfterTray = 27;
  Script();
  ASSERT_TRUE(BringUp().ok);
  EXPECT_FALSE(session->HasAcceptedMedium());
  // Index 3 alone would mean 2770. Since a prompt came in between, the index is not used and 22160
  // is sent.
  ASSERT_TRUE(session->StartDVDBurn(Request(3)));
  EXPECT_EQ(observer.Texts(), QStringList{kInsertDvd});
  EXPECT_EQ(observer.questions[0].buttons, unsigned(mbYes | mbCancel));
  // The two media lines come first because the medium event is handled while StartDVDBurn is still
  // waiting, before it loads files.
  EXPECT_EQ(observer.log,
            (QStringList{"Inserted media : DVD+R", "Empty (re)writable media inserted",
                         "Loading files ...", "Setting DVD speed >>> ", "Max.",
                         "Writing the stuff to the DVD disc >>>"}));
  // The event refreshed the speeds; after a prompt the fastest is taken.
  EXPECT_EQ(observer.speeds,
            std::vector<SpeedChoice>{Speeds({"DVD-16 X", "DVD-8 X", "DVD-4 X", "DVD-2 X"})});
  EXPECT_EQ(CallsNamed("Hwe_OpenTray"), 1);
  EXPECT_EQ(CallsNamed("Hwe_CloseTray"), 1);
  EXPECT_TRUE(burntest::HasCall(*fake, "Hwe_SetWriteSpeed(7, 22160)"));
}

TEST_F(DvdSessionTest, AfterAPromptWithoutSpeedsTheEngineChooses) {
  script.mediaType = 0;
  script.mediumAfterTray = 26;
  script.speeds = {};
  Script();
  ASSERT_TRUE(BringUp().ok);
  ASSERT_TRUE(session->StartDVDBurn(Request()));
  EXPECT_TRUE(observer.log.contains("Auto."));
  // Unlike a write without a prompt, which sends a speed of 0, this one skips the call altogether.
  EXPECT_EQ(CallsNamed("Hwe_SetWriteSpeed"), 0);
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 1);
}

TEST_F(DvdSessionTest, CancelAtTheMediumQuestionEndsTheRunAsNotDone) {
  script.mediaType = 9;  // a CD-R
  script.mediumAfterTray = 9;
  Script();
  ASSERT_TRUE(BringUp().ok);
  // After the Yes the drive still holds type 9, so the question comes again; Cancel then ends the
  // run.
  observer.answers = {mrYes, mrCancel};
  EXPECT_FALSE(session->StartDVDBurn(Request()));
  EXPECT_EQ(observer.Texts(), (QStringList{kInsertDvd, kInsertDvd}));
  EXPECT_EQ(observer.log.last(), "No matched disk infomation to burn.");
  EXPECT_EQ(observer.finished, std::vector<bool>{false});
  // Two questions give two openings and two closings: the tray is cycled for the cancelled
  // question as well.
  EXPECT_EQ(CallsNamed("Hwe_OpenTray"), 2);
  EXPECT_EQ(CallsNamed("Hwe_CloseTray"), 2);
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 0);
}

TEST_F(DvdSessionTest, TheMediumWaitLastsItsTimeOnTheSessionsClock) {
  // No medium event comes: the wait ends by the clock, five seconds a
  // reading, and the user is asked again.
  script.mediaType = 0;
  Script();
  ASSERT_TRUE(BringUp().ok);
  clock.step = std::chrono::seconds(5);
  observer.answers = {mrYes, mrCancel};
  std::vector<std::chrono::milliseconds> asked;
  observer.onAsk = [&](const BurnQuestion&) { asked.push_back(clock.Peek()); };
  EXPECT_FALSE(session->StartDVDBurn(Request()));
  EXPECT_EQ(observer.Texts(), (QStringList{kInsertDvd, kInsertDvd}));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_GT(asked[1] - asked[0], kMediumWait);
  // The ten seconds leave room for two further clock readings of five seconds around the wait
  // itself.
  EXPECT_LE(asked[1] - asked[0], kMediumWait + std::chrono::seconds(10));
  EXPECT_EQ(observer.finished, std::vector<bool>{false});
}

TEST_F(DvdSessionTest, TheRunEndingDuringTheWaitEndsItWithoutAnotherEngineCall) {
  script.mediaType = 0;
  Script();
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "engine released" : "run ended");
    ASSERT_TRUE(BringUp().ok);
    observer.Clear();
    bool ended = false;
    // The timer can fire only if the wait runs the event loop, so the run is ended from inside
    // StartDVDBurn.
    QTimer::singleShot(50, [&] {
      // Clearing at this moment leaves only the calls made from here on: one Hwe_Free when the
      // engine is released, none when just the run ends.
      fake->ClearCalls();
      if (release)
        session->ReleaseStep();
      else
        session->EndRun();
      ended = true;
    });
    EXPECT_FALSE(session->StartDVDBurn(Request()));
    ASSERT_TRUE(ended);
    EXPECT_EQ(fake->Calls(),
              release ? std::vector<std::string>{"Hwe_Free(7)"} : std::vector<std::string>{});
    // A run ended from outside, by either step, is not reported to the observer as finished.
    EXPECT_TRUE(observer.finished.empty());
  }
}

TEST_F(DvdSessionTest, ABuiltFolderGoneByTheTimeAMediumIsInEndsTheRun) {
  ASSERT_TRUE(BringUp().ok);
  DvdBurnRequest request = Request();
  // Request() has made "My Disc", but this path names a folder that was never created. With an
  // accepted medium in place the run gets as far as the folder check.
  request.ifoPath = QString::fromStdString(work / "gone/VIDEO_TS/VIDEO_TS.IFO");
  request.missingFolderText = "No DVD directory in working folder!\nPlease try again!";
  EXPECT_FALSE(session->StartDVDBurn(request));
  EXPECT_EQ(observer.Texts(), QStringList{request.missingFolderText});
  EXPECT_EQ(observer.questions[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(observer.finished, std::vector<bool>{false});
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 0);
}

TEST_F(DvdSessionTest, WriteStatusesEndTheRunAsTheyShould) {
  struct Case {
    int status;
    QStringList log;
    QStringList messages;
    std::vector<bool> finished;
    bool ejected;
  };
  // 0 only tells that writing began, so the run stays open. 17 is the one success. 15 ejects the
  // disc like a success but counts as not done. 5 and 6 end the run with the same message and no
  // ejecting.
  const Case cases[] = {
      {0, {"Write init ok - write process has started."}, {}, {}, false},
      {17, {"Write is complete and sucessful.", "Ejecting the disc >>>"}, {}, {true}, true},
      {15,
       {"Write maybe good but Finalization process has failed.", "Ejecting the disc >>>"},
       {"The disc was written but could not be finalized, so it may not play."},
       {false},
       true},
      {5, {}, {"DVD disc wrong, burning process is terminated!"}, {false}, false},
      {6, {}, {"DVD disc wrong, burning process is terminated!"}, {false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    StartWriting();
    Fire(HWE_EVENT_WRITE_STATUS, c.status);
    EXPECT_EQ(observer.log, c.log);
    EXPECT_EQ(observer.Texts(), c.messages);
    EXPECT_EQ(observer.finished, c.finished);
    using Bars = std::vector<std::pair<int, int>>;
    EXPECT_EQ(observer.progress, (c.ejected ? Bars{{100, 100}} : Bars{}));
    EXPECT_EQ(CallsNamed("Hwe_OpenTray"), c.ejected ? 1 : 0);
    // Once the run has ended, a status that still comes changes nothing.
    observer.Clear();
    // Skipped for status 0, where the run is still open and a failure would rightly end it.
    if (!c.finished.empty()) Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_FAILED);
    EXPECT_TRUE(observer.finished.empty());
  }
}

// The engine refuses the write at once and reports it as a failed write,
// so the session that waits for the write's end ends the run.
TEST_F(DvdSessionTest, AWriteTheEngineRefusesEndsTheRunAsNotDone) {
  script.refuseWriting = true;
  Script();
  ASSERT_TRUE(BringUp().ok);
  // The return value is not checked, since the refusal arrives as a write status; the pump below
  // runs until that is handled.
  session->StartDVDBurn(Request());
  ASSERT_TRUE(burntest::PumpUntil([&] { return !observer.finished.empty(); }));
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 1);
  EXPECT_EQ(observer.Texts(), QStringList{"DVD disc wrong, burning process is terminated!"});
  EXPECT_EQ(observer.finished, std::vector<bool>{false});
}

TEST_F(DvdSessionTest, ProgressAndClosingAreReportedOnlyForTheRunningWrite) {
  StartWriting();
  // Values run up to 65535 and become whole percent, cut and not rounded: 655 * 100 / 65535 is
  // 0.9995 and gives 0, 656 gives 1.001 and so 1.
  const std::pair<int, int> bars[] = {{65535, 100}, {655, 0}, {656, 1}, {32768, 50}};
  for (const auto& [value, percent] : bars) {
    Fire(HWE_EVENT_PROGRESS, value);
    EXPECT_EQ(observer.progress.back(), std::make_pair(percent, 100)) << value;
  }
  for (int i = 0; i < 3; ++i) Fire(HWE_EVENT_CLOSING, 0);
  EXPECT_EQ(observer.log.count("Closing session >>>"), 1);
  Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_COMPLETE);

  // Between runs nothing of a write is reported; a medium event still is.
  observer.Clear();
  Fire(HWE_EVENT_PROGRESS, 100);
  Fire(HWE_EVENT_CLOSING, 0);
  EXPECT_TRUE(observer.progress.empty());
  EXPECT_TRUE(observer.log.isEmpty());
  Fire(HWE_EVENT_MEDIUM_PRESENT, 26);
  EXPECT_EQ(observer.log,
            (QStringList{"Inserted media : DVD+RW", "Empty (re)writable media inserted"}));
  EXPECT_EQ(observer.speeds.size(), 1u);

  // The next write logs the closing again.
  ASSERT_TRUE(session->StartDVDBurn(Request()));
  Fire(HWE_EVENT_CLOSING, 0);
  EXPECT_EQ(observer.log.count("Closing session >>>"), 1);
}

TEST_F(DvdSessionTest, ClosingStepsAndMessagesAfterTheRelease) {
  StartWriting();
  session->AbortStep();
  EXPECT_TRUE(session->TrayStep());
  session->ReleaseStep();
  // The release comes last because no engine call can follow it; the abort and the tray still need
  // the bound engine.
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_AbortWrite(7)", "Hwe_CloseTray(7)", "Hwe_Free(7)"}));
  EXPECT_FALSE(session->Bound());
  EXPECT_FALSE(session->Ready());
  // Without an engine the tray is the CD drive's, and what the engine had
  // queued is dropped without a call.
  fake->ClearCalls();
  EXPECT_FALSE(session->TrayStep());
  session->AbortStep();
  // These posts stand for messages queued before the release. The host still passes them on, so
  // the session itself has to drop them.
  for (const UINT message : {WM_BURN_WRITE_STATUS, WM_BURN_MEDIA, WM_BURN_PROGRESS})
    PostMessage(host.Handle(), message, HWE_WRITE_ABORTED, 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(fake->Calls().empty());
  EXPECT_TRUE(observer.log.isEmpty());
  EXPECT_TRUE(observer.finished.empty());
  EXPECT_TRUE(observer.progress.empty());
}
