// The menu tasks from the main window to a DVD folder, offscreen, with the
// real probe, encoder, spumux and dvdauthor: the menu the designer showed is
// the menu on the disc.
#include <QImage>
#include <cmath>

#include "app/KR_VideoDVDAuthorForm.h"
#include "core/Kr_pubfunction.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/FileSystem.h"
#include "tests/menu/DvdInspect.h"
#include "tests/menu/MenuFixture.h"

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
    const QRect area = SubpictureButton(canvas[k], kPalLines);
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
    for (const QString& file : files) {
      prompter->fileAnswers.push_back({file});
      form->suiImageButton_AddVOBClick();
      ASSERT_TRUE(WaitFor([&] { return form->LoadThread == nullptr; }));
    }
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

}  // namespace
