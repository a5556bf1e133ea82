/*
 * Checks how one line of text is taken from a subtitle file and how the subtitle property form
 * shows, stores and reports that file. The first two tests call the extraction on its own, from
 * line lists and then from files on disk. The dialog tests drive a form by clicking its widgets,
 * with a scripted prompter that answers file requests and records messages. A chosen path travels
 * from the prompter through the load button into the labels, the text page and the preview
 * picture, and reaches the clip only through OK. The fixture also replaces the global language
 * settings, so it must put them back.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "clips/KR_VideoDVDSubtitlePropertyForm.h"
#include "core/Burnpubfunction.h"
#include "tests/support/Fifo.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

using testsupport::WriteFile;

namespace {

// Stands for every way of finding no text: an entry out of range, a malformed list and an
// unreadable file are expected to give this same string.
const QString kNoText = "Can not get text from Subtitle file";

// The entry number is a zero-based count of timing lines, and the result is the line after the one
// reached. In twoEntries, entry 1 passes the timing line at index 1, stops at the one at index 6
// and yields index 7, "Next entry".
TEST(SubtitleText, ExtractionTable) {
  const QStringList twoEntries = {
      "1", "00:00:01,000 --> 00:00:02,500", "First line", "Second line", "",
      "2", "00:00:03,000 --> 00:00:04,000", "Next entry"};
  struct Case {
    const char* name;
    QStringList lines;
    int entry;
    QString text;
  };
  const Case cases[] = {
      {"first entry, first of two text lines", twoEntries, 0, "First line"},
      {"second entry", twoEntries, 1, "Next entry"},
      {"a negative entry counts as the first", twoEntries, -3, "First line"},
      {"beyond the last entry", twoEntries, 2, kNoText},
      {"the timing line is the last line", {"1", "00:00:01,000 --> 00:00:02,000"}, 0, kNoText},
      {"the first line is never a timing line", {"--> x", "text"}, 0, kNoText},
      {"no timing line", {"just", "words"}, 0, kNoText},
      {"empty", {}, 0, kNoText},
      {"formatting tags are not shown",
       {"1", "00:00:01,000 --> 00:00:02,000", "<i>Tilted</i> <font color=\"red\">red</font>"},
       0,
       "Tilted red"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubtitleTextOf(c.lines, c.entry), c.text) << c.name;
}

TEST(SubtitleText, FilesWithEveryLineEndAndMissingFiles) {
  testsupport::TempDir dir;
  // The expected text has no trailing carriage return, so both characters of the line end must go.
  WriteFile(dir / "crlf.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello there\r\nMore\r\n");
  // The file starts with a UTF-8 byte order mark. The literal is split after it because a hex
  // escape takes in every hex digit that follows, and the "1" would otherwise become part of the
  // last byte.
  WriteFile(dir / "lf.srt",
            "\xEF\xBB\xBF"
            "1\n00:00:01,000 --> 00:00:02,000\nCaf\xC3\xA9\n");
  // A lone E9 byte is not valid UTF-8, so the accent comes out right only if the reader falls back
  // to Latin-1.
  WriteFile(dir / "latin1.srt", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9\n");
  TKR_Video_DVD_Subtitle_Property_Form form;
  const auto path = [&dir](const char* name) { return QString::fromStdString(dir / name); };
  EXPECT_EQ(form.GetSubtitleText(path("crlf.srt"), 0), "Hello there");
  EXPECT_EQ(form.GetSubtitleText(path("lf.srt"), 0), QString::fromUtf8("Caf\xC3\xA9"));
  EXPECT_EQ(form.GetSubtitleText(path("latin1.srt"), 0), QString::fromUtf8("Caf\xC3\xA9"));
  EXPECT_EQ(form.GetSubtitleText(path("missing.srt"), 0), kNoText);
  // A folder exists as a path but has no lines to read, so it must end like a missing file.
  EXPECT_EQ(form.GetSubtitleText(QString::fromStdString(dir.Path()), 0), kNoText);
}

// The box around the pixels that differ from black.
QRect LitBox(const QImage& picture) {
  // Starts as a null rectangle, and uniting with a null one yields the other operand, so the first
  // lit pixel sets the box. A picture that is black throughout returns it still null. The mask
  // drops the alpha byte, which is FF even for opaque black.
  QRect box;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if ((picture.pixel(x, y) & 0xFFFFFF) != 0) box |= QRect(x, y, 1, 1);
  return box;
}

// Members are built in the order declared and destroyed in reverse, so the program folder exists
// for the whole life of the clip. A form local to a test body is gone before the clip it points
// to.
struct SubtitleDialog : ::testing::Test {
  testsupport::TempProgramFolder program;
  testsupport::TempDir dir;
  testsupport::ScopedPrompter prompter;
  TKR_MovieImage clip{nullptr, 0};
  QString srt;
  // Both copies are taken while the fixture is constructed, before SetUp overwrites the globals.
  int savedLanguage = g_i_LanguageIndex;
  QStringList savedRegions = RegionLanguage;

  // Preselects index 1, which differs from the 0 a new clip holds, so the two sources of a
  // language can be told apart.
  void SetUp() override {
    RegionLanguage = {"English", "German", "French"};
    g_i_LanguageIndex = 1;
    srt = QString::fromStdString(dir / "movie.srt");
    WriteFile(srt.toStdString(),
              "1\r\n00:00:01,000 --> 00:00:02,000\r\nFirst line\r\nSecond line\r\n");
  }
  // Runs even after a failed ASSERT in the test body, so the changed globals never leak into later
  // tests.
  void TearDown() override {
    g_i_LanguageIndex = savedLanguage;
    RegionLanguage = savedRegions;
  }
  QImage Preview(TKR_Video_DVD_Subtitle_Property_Form& form) {
    return form.Image->pixmap().toImage();
  }
};

TEST_F(SubtitleDialog, LoadPreviewAndClear) {
  TKR_Video_DVD_Subtitle_Property_Form form;
  // A null clip is refused through the return value, and the same form can still be set up
  // afterwards.
  ASSERT_FALSE(form.InitSubtitleProperty(nullptr, 1));
  ASSERT_TRUE(form.InitSubtitleProperty(&clip, 1));
  EXPECT_EQ(form.Label_SubTitle->text(), "Subtitle : None");
  EXPECT_EQ(form.suiButton_LoadSubtitle->text(), "Load File");
  EXPECT_FALSE(form.suiFontSizeComboBox->isEnabled());
  EXPECT_EQ(form.suiComboBox_Language->currentText(), "German");
  EXPECT_EQ(Preview(form).size(), QSize(720, 576));
  EXPECT_TRUE(LitBox(Preview(form)).isNull()) << "no frame and no subtitle: black";

  // The outer list holds one answer per request and the inner one the chosen paths. It has to be
  // filled before the click, which asks at once.
  prompter->fileAnswers = {{srt}};
  form.suiButton_LoadSubtitle->click();
  ASSERT_EQ(prompter->fileRequests.size(), 1u);
  EXPECT_EQ(prompter->fileRequests[0].filter, "Subtitle File (*.srt, *.SRT)|*.srt;*.SRT");
  EXPECT_EQ(prompter->fileRequests[0].title, "Load a Subtitle File");
  EXPECT_EQ(form.Label_SubTitle->text(), "Subtitle : " + srt);
  EXPECT_EQ(form.suiButton_LoadSubtitle->text(), "Clear File");
  EXPECT_TRUE(form.suiFontSizeComboBox->isEnabled());
  EXPECT_TRUE(form.RichEdit_Text->toPlainText().contains("Second line"));

  // Only the first text line, centred, its bottom 30 pixels above the edge.
  QFont font(form.suiFontComboBox->currentFont().family());
  // The metrics below hold only if family and size match what the form draws with; 24 is the size
  // a new clip starts with.
  font.setPointSize(24);
  const QImage picture = Preview(form);
  const QFontMetrics metrics(font, &picture);
  const QRect lit = LitBox(picture);
  ASSERT_FALSE(lit.isNull());
  // Half of 720 is 360. The small tolerance is for glyphs whose ink is not centred within their
  // advance width.
  EXPECT_NEAR(lit.center().x(), 360, 3);
  EXPECT_LE(lit.width(), metrics.horizontalAdvance("First line"));
  // One line of text fits between 546 minus its height and 546; a second line drawn above it would
  // push the top out of this range.
  EXPECT_GE(lit.top(), 576 - 30 - metrics.height());
  EXPECT_LE(lit.bottom(), 576 - 30);

  form.suiButton_LoadSubtitle->click();  // Clear File
  EXPECT_EQ(form.Label_SubTitle->text(), "Subtitle : None");
  EXPECT_EQ(form.suiButton_LoadSubtitle->text(), "Load File");
  EXPECT_FALSE(form.suiFontSizeComboBox->isEnabled());
  EXPECT_TRUE(form.RichEdit_Text->toPlainText().isEmpty());
  EXPECT_TRUE(LitBox(Preview(form)).isNull());
  EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(SubtitleDialog, PictureSizeFollowsTheDiscTypeOverTheClipFrame) {
  // The frame is 4:3 and none of the picture sizes below is, so scaling that kept the ratio would
  // leave bars and turn a corner black.
  clip.Frame = QImage(320, 240, QImage::Format_RGB32);
  clip.Frame.fill(Qt::red);
  TKR_Video_DVD_Subtitle_Property_Form form;
  const std::pair<int, QSize> sizes[] = {
      {0, {720, 576}}, {1, {720, 576}}, {2, {480, 576}}, {3, {352, 288}}};
  for (const auto& [discType, size] : sizes) {
    form.InitSubtitleProperty(&clip, discType);
    const QImage picture = Preview(form);
    EXPECT_EQ(picture.size(), size) << discType;
    EXPECT_EQ(picture.pixel(0, 0), QColor(Qt::red).rgb()) << "the frame fills the picture";
    EXPECT_EQ(picture.pixel(size.width() - 1, size.height() - 1), QColor(Qt::red).rgb());
  }
}

TEST_F(SubtitleDialog, OkWritesTheClipAndLanguageCancelWritesNothing) {
  TKR_Video_DVD_Subtitle_Property_Form form;
  testsupport::ModalScript script;
  prompter->fileAnswers = {{srt}};
  // The steps are registered before ShowModal because that call returns only once the form closes;
  // the script runs them while it is open.
  script.Expect("KR_Video_DVD_Subtitle_Property_Form", [&form](TForm*) {
    form.suiButton_LoadSubtitle->click();
    form.suiComboBox_Language->setCurrentIndex(0);
    form.suiImageButton1->click();  // cancel
  });
  form.InitSubtitleProperty(&clip, 1);
  form.ShowModal();
  EXPECT_TRUE(clip.SubtitleFile.isEmpty());
  EXPECT_EQ(clip.SubtitleLanguage, 0);
  // Index 0 was picked before the cancel, so a global index still at 1 shows that the choice was
  // dropped.
  EXPECT_EQ(g_i_LanguageIndex, 1);

  prompter->fileAnswers = {{srt}};
  script.Expect("KR_Video_DVD_Subtitle_Property_Form", [&form](TForm*) {
    form.suiButton_LoadSubtitle->click();
    form.suiComboBox_Language->setCurrentIndex(2);
    form.suiFontSizeComboBox->setCurrentText("36");
    form.suiImageButton2->click();  // OK
  });
  // Setting up again reloads the form from the clip, whose file is still empty. Without it the
  // path loaded before the cancel would remain, and the scripted click would clear it instead of
  // loading.
  form.InitSubtitleProperty(&clip, 1);
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_TRUE(script.AllUsed());
  EXPECT_EQ(clip.SubtitleFile, srt);
  EXPECT_EQ(clip.SubtitleLanguage, 2);
  EXPECT_EQ(g_i_LanguageIndex, 2);
  EXPECT_EQ(clip.SubtitleFontSize, 36);
  EXPECT_FALSE(clip.SubtitleFontName.isEmpty());

  // Opened again: the chosen file is shown and can be cleared.
  form.InitSubtitleProperty(&clip, 1);
  EXPECT_EQ(form.suiButton_LoadSubtitle->text(), "Clear File");
  EXPECT_EQ(form.suiFontSizeComboBox->FontSize(), 36);
}

TEST_F(SubtitleDialog, AnUnreadableFileIsReportedOnOpeningAndOnLoading) {
  const QString missing = QString::fromStdString(dir / "gone.srt");
  clip.SubtitleFile = missing;
  TKR_Video_DVD_Subtitle_Property_Form form;
  ASSERT_TRUE(form.InitSubtitleProperty(&clip, 1));
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Can not load specified subtitle file!"});
  EXPECT_EQ(prompter->messages[0].type, TMsgDlgType::mtError);
  // Keeping the path leaves the button in its clearing state, which is why the next click clears
  // and only the one after it asks for a file.
  EXPECT_EQ(form.SubtitlePath, missing) << "the file stays chosen";
  EXPECT_FALSE(LitBox(Preview(form)).isNull()) << "the default text is previewed";

  form.suiButton_LoadSubtitle->click();                            // clear
  prompter->fileAnswers = {{QString::fromStdString(dir.Path())}};  // a folder, not a file
  form.suiButton_LoadSubtitle->click();
  // One message comes from opening and one from loading; clearing adds none.
  EXPECT_EQ(prompter->Texts().size(), 2u);
  EXPECT_EQ(prompter->Texts().back(), "Can not load specified subtitle file!");

  // A FIFO named as the subtitle, on opening and on loading: reported as
  // unreadable at once, never waiting for a writer.
  testsupport::GuardedFifo fifo(dir / "fifo.srt");
  ASSERT_TRUE(fifo.Made());
  clip.SubtitleFile = QString::fromStdString(fifo.Path());
  // Emptied so that the comparison at the end counts the FIFO reports alone, one for opening and
  // one for loading.
  prompter->messages.clear();
  ASSERT_TRUE(form.InitSubtitleProperty(&clip, 1));
  form.suiButton_LoadSubtitle->click();  // clear
  prompter->fileAnswers = {{clip.SubtitleFile}};
  form.suiButton_LoadSubtitle->click();
  EXPECT_FALSE(fifo.ReaderWasStuck());
  EXPECT_EQ(prompter->Texts(), std::vector<QString>(2, "Can not load specified subtitle file!"));
}

// The text page shows the file as it is, tags included; the preview picture
// draws the text without them.
TEST_F(SubtitleDialog, TheTextPageShowsTheFileAndThePreviewItsTextWithoutTags) {
  WriteFile(srt.toStdString(), "1\n00:00:01,000 --> 00:00:02,000\n<b>Loud</b> <i>and</i> clear\n");
  clip.SubtitleFile = srt;
  TKR_Video_DVD_Subtitle_Property_Form form;
  ASSERT_TRUE(form.InitSubtitleProperty(&clip, 1));
  // The line end that closes the file does not show up as an extra empty line on the page.
  EXPECT_EQ(form.RichEdit_Text->toPlainText(),
            "1\n00:00:01,000 --> 00:00:02,000\n<b>Loud</b> <i>and</i> clear");
  EXPECT_EQ(form.GetSubtitleText(srt, 0), "Loud and clear");
}

}  // namespace
