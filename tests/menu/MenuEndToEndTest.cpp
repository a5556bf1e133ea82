// The menu tasks from the main window to a DVD folder, offscreen, with the
// real probe, encoder, spumux and dvdauthor: the menu the designer showed is
// the menu on the disc. The authoring task burns the folder to a file drive.
#include <QImage>
#include <cmath>

#include "app/KR_VideoDVDAuthorForm.h"
#include "app/TKR_VideoDVDSelectForm.h"
#include "clips/KR_VideoDVDSetupSourceClipsForm.h"
#include "core/Kr_pubfunction.h"
#include "menu/MenuFiles.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/FileSystem.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/menu/DvdInspect.h"
#include "tests/menu/MenuFixture.h"
#include "tests/outside/OutsideFixtures.h"

namespace {

using menutest::Drag;
using menutest::MenuDesigner;
using menutest::WaitFor;

// The first picture of a menu VOB, decoded by the ffmpeg command.
QImage FirstFrame(const std::string& vob, const std::string& png) {
  if (!testsupport::RunFfmpeg({"-i", vob, "-frames:v", "1", png})) return QImage();
  return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

double Psnr(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 0;
  double squared = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
        squared += d * d;
    }
  const double mse = squared / (3.0 * a.width() * a.height());
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

void ExpectAreas(const menutest::MenuButtons& menu, const std::vector<QRect>& canvas) {
  ASSERT_EQ(menu.areas.size(), canvas.size());
  for (size_t k = 0; k < canvas.size(); ++k) {
    const QRect area = ScaleRect(canvas[k], kPalLines);
    const std::array<int, 4> want = {area.x(), area.y(), area.x() + area.width(),
                                     area.y() + area.height()};
    for (size_t c = 0; c < 4; ++c)
      EXPECT_NEAR(menu.areas[k][c], want[c], 1) << "button " << k << " edge " << c;
  }
}

TEST_F(MenuDesigner, TheMenuCreatorTaskOverTwoVobFilesBuildsTheDvdWithTheDesignedMenu) {
  QStringList files;
  for (const char* name : {"Beach day.vob", "Party.vob"}) {
    ASSERT_TRUE(menutest::MakeDvdVideo(media / name, 3, true));
    files << QString::fromStdString(media / name);
  }
  const std::string work = media / "work/";
  ASSERT_TRUE(ForceDirectories(work));
  SaveConvertSettings(QString::fromStdString(work), 0, 1);
  auto* convert = KR_Video_DVD_Convert_Process_Form;
  std::vector<QRect> designed;
  QImage written;
  script.Expect("KR_Video_DVD_Setup_DVD_Menu_Form", [&](TForm*) {
    for (const QString& file : files) AddVob(file);
    ASSERT_EQ(MyMovieImage.Count(), 2);
    Drag(MyMovieImage[1], {50, 38}, {60, 90});
    Drag(form->Label_Title, {5, 5}, {40, 0});
    designed = ButtonPlaces();
    script.Expect("KR_Video_DVD_Convert_Process_Form", [&](TForm* window) {
      written = LoadBitmapFile(Res("backbitmap_P.bmp"));
      convert->suiImageButton_StartClick();
      EXPECT_TRUE(WaitFor([&] { return !convert->Running(); }, 300000));
      window->Close();
    });
    form->suiImageButton_Next->click();
    form->suiImageButton_Exit->click();
  });
  KR_Video_DVD_Author_Form->Button_DVDMenuCreatorClick();
  EXPECT_TRUE(convert->VobInput);

  const std::string videoTs = work + "DVD_DISC/VIDEO_TS/";
  ASSERT_TRUE(FileExists(videoTs + "VIDEO_TS.IFO")) << "the DVD folder was built";
  EXPECT_EQ(menutest::TitleChapterCounts(videoTs + "VIDEO_TS.IFO").size(), 2u);
  // The main menu: one button per VOB file, where the designer put it,
  // each playing its title; no back button without chapter menus.
  const auto main = menutest::ReadMenuButtons(videoTs + "VIDEO_TS.VOB");
  ASSERT_EQ(main.size(), 1u);
  ASSERT_EQ(main[0].commands.size(), 2u);
  EXPECT_EQ(menutest::JumpedTitle(main[0].commands[0]), 1);
  EXPECT_EQ(menutest::JumpedTitle(main[0].commands[1]), 2);
  ExpectAreas(main[0], designed);
  // Its picture is the one the designer wrote.
  ASSERT_EQ(written.size(), QSize(720, 576));
  EXPECT_GT(Psnr(FirstFrame(videoTs + "VIDEO_TS.VOB", media / "menu.png"), written), 28.0);
  // The title set's menu plays the same titles from their first chapter.
  const auto root = menutest::ReadMenuButtons(videoTs + "VTS_01_0.VOB");
  ASSERT_EQ(root.size(), 1u);
  ASSERT_EQ(root[0].commands.size(), 2u);
  EXPECT_EQ(menutest::JumpedTitleChapter(root[0].commands[1]), (std::array<int, 2>{2, 1}));
}

TEST_F(MenuDesigner, TheAuthoringTaskWithChapterMenusBuildsTheDvdWithEveryMenu) {
  const QStringList files = {MakeMedia("Holiday.avi", 7), MakeMedia("Garden.avi", 5)};
  const std::string work = media / "work/";
  ASSERT_TRUE(ForceDirectories(work));
  SaveConvertSettings(QString::fromStdString(work), 0, 1);
  s_WorkFolderPath = QString::fromStdString(work);  // as read at start-up
  const burntest::ScopedFileDrive fileDrive(media / "burned.iso");
  auto* clips = KR_Video_DVD_Setup_Source_Clips_Form;
  auto* builder = KR_Video_DVD_Disc_Builder_Form;
  std::vector<QRect> designed;
  std::vector<std::vector<double>> times;
  QImage written;
  script.Expect("KR_Video_DVD_Select_Form", [](TForm*) {
    KR_Video_DVD_Select_Form->suiImageButton2->click();  // DVD is chosen first
  });
  script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [&](TForm*) {
    prompter->fileAnswers.push_back(files);
    clips->suiImageButton_AddClick();
    ASSERT_TRUE(WaitFor([&] { return clips->Panel_Progress->isHidden(); }));
    ASSERT_TRUE(clips->suiCheckBox_Chapter->isChecked());
    clips->suiImageButton_Burn->click();  // Next: the menu designer follows
  });
  script.Expect("KR_Video_DVD_Setup_DVD_Menu_Form", [&](TForm*) {
    // The chapter pages are built on the timer's first tick.
    ASSERT_TRUE(WaitFor([&] {
      return MyDVDChapter.size() == 2 && !form->Timer->Enabled() &&
             form->suiImageButton_Next->isEnabled();
    }));
    for (const DVDChapter& page : MyDVDChapter) times.push_back(page.Times);
    designed = {BackButtonPlace(LoadBackButtonArt(ProgramFolderPath() + "BMP/").Shape.size())};
    for (const QRect& place : ButtonPlaces()) designed.push_back(place);
    script.Expect("KR_Video_DVD_Disc_Builder_Form", [&](TForm* window) {
      written = LoadBitmapFile(Res("backbitmap_P.bmp"));
      builder->suiImageButton_StartClick();
      EXPECT_TRUE(WaitFor([&] { return !builder->RunOn(); }, 600000));
      EXPECT_EQ(builder->Memo1->toPlainText().split('\n').last(), "Process finished.");
      window->Close();
    });
    form->suiImageButton_Next->click();
    form->suiImageButton_Exit->click();
  });
  KR_Video_DVD_Author_Form->Button_VideoDVDDiscBuilderClick();
  // Two chapters each, from the begin point to the middle of the clip.
  ASSERT_EQ(times.size(), 2u);
  for (size_t n = 0; n < 2; ++n) {
    ASSERT_EQ(times[n].size(), 2u);
    EXPECT_EQ(times[n][0], 0.0);
    EXPECT_NEAR(times[n][1], n == 0 ? 3.5 : 2.5, 0.1);
  }

  // The run leaves the DVD folder alone in the working folder.
  EXPECT_EQ(outsidetest::NamesIn(work), std::vector<std::string>{"DVD_DISC"});
  const std::string videoTs = work + "DVD_DISC/VIDEO_TS/";
  ASSERT_TRUE(FileExists(videoTs + "VIDEO_TS.IFO")) << "the DVD folder was built";
  EXPECT_EQ(burntest::DvdImageMismatch(fileDrive.Path(), work + "DVD_DISC", "DVD_DISC"), "");
  EXPECT_EQ(menutest::TitleChapterCounts(videoTs + "VIDEO_TS.IFO"), (std::vector<int>{2, 2}));
  EXPECT_EQ(menutest::MenuPgcCount(videoTs + "VTS_01_0.IFO"), 3)
      << "the main menu and a chapter menu per clip";
  const auto menus = menutest::ReadMenuButtons(videoTs + "VTS_01_0.VOB");
  ASSERT_EQ(menus.size(), 3u);
  // The main menu: the back button, then one button per clip where the
  // designer put it; its picture is the one the designer wrote.
  ASSERT_EQ(menus[0].commands.size(), 3u);
  ExpectAreas(menus[0], designed);
  ASSERT_EQ(written.size(), QSize(720, 576));
  EXPECT_GT(Psnr(FirstFrame(videoTs + "VTS_01_0.VOB", media / "menu.png"), written), 28.0);
  // Each chapter menu: back, then its chapters, each playing its chapter.
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const auto& commands = menus[static_cast<size_t>(n) + 1].commands;
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(menutest::JumpedTitleChapter(commands[0]), (std::array<int, 2>{0, 0})) << "back";
    EXPECT_EQ(menutest::JumpedTitleChapter(commands[1]), (std::array<int, 2>{n + 1, 1}));
    EXPECT_EQ(menutest::JumpedTitleChapter(commands[2]), (std::array<int, 2>{n + 1, 2}));
  }
}

}  // namespace
