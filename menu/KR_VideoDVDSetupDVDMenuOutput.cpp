// The menu designer's files in "RES/": the pages as they stand on the
// canvas, handed to the menu file writers.
#include <cmath>

#include "core/Burnpubfunction.h"
#include "core/Kr_pubfunction.h"
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "platform/win32/FileSystem.h"

namespace {

// The folder the files go to; empty when it neither exists nor can be made.
QString ResFolderReady() {
  const QString folder = ResFolder();
  return ForceDirectories(folder.toStdString()) ? folder : QString();
}

TFont ChapterTimeFont() {
  QFont font("Liberation Sans");
  font.setPointSize(10);
  return TFont{font, Qt::black};
}

}  // namespace

MenuPage TKR_Video_DVD_Setup_DVD_Menu_Form::MainMenuPage() const {
  MenuPage page;
  page.Background = MenuBackground;
  page.Title = MenuText{Label_Title->text(), FontOf(Label_Title), Label_Title->pos()};
  for (int i = 0; i < MyMovieImage.Count(); ++i) {
    const TKR_MovieImage* clip = MyMovieImage[i];
    if (clip == nullptr) continue;
    MenuButtonArt button{clip->geometry(), clip->Frame, MenuText{}, false};
    if (i < static_cast<int>(ButtonCaption.size())) {
      const QLabel* caption = ButtonCaption[static_cast<size_t>(i)];
      button.Caption = MenuText{caption->text(), FontOf(caption), caption->pos()};
    }
    page.Buttons.push_back(button);
  }
  return page;
}

MenuPage TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterMenuPage(int index) const {
  const DVDChapter& chapters = MyDVDChapter[static_cast<size_t>(index)];
  MenuPage page;
  page.Background = chapters.Background;
  for (size_t c = 0; c < chapters.Images.size(); ++c) {
    // The first chapter is where the title starts, whatever its time says.
    const QString time =
        c == 0 ? "00:00:00" : SecondsToTimeText(ClampToInt(std::trunc(chapters.Times[c])));
    page.Buttons.push_back(MenuButtonArt{chapters.Images[c]->geometry(), chapters.Bitmaps[c],
                                         MenuText{time, ChapterTimeFont(), {}}, true});
  }
  return page;
}

bool TKR_Video_DVD_Setup_DVD_Menu_Form::WriteMenuBackground() {
  const QString res = ResFolderReady();
  if (res.isEmpty()) return false;
  // The menus carry a back button exactly when there are chapter menus, so
  // that every page and the authoring description agree on it.
  HasBackButton = !MyDVDChapter.empty();
  const QImage picture =
      ComposeMenuPicture(MainMenuPage(), HasBackButton ? &backArt_.OnBackground : nullptr);
  WriteMenuBackgroundFiles(res, picture);
  return true;
}

bool TKR_Video_DVD_Setup_DVD_Menu_Form::WriteMenuSubpictures() {
  const QString res = ResFolderReady();
  if (res.isEmpty()) return false;
  std::vector<QRect> buttons;
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (const TKR_MovieImage* clip = MyMovieImage[i]) buttons.push_back(clip->geometry());
  BackButtonRect = HasBackButton ? ::BackButtonRect(backArt_) : QRect();
  WriteSubpictureFiles(res, SubpictureNames::MainMenu(), buttons,
                       HasBackButton ? &backArt_ : nullptr);
  return true;
}

bool TKR_Video_DVD_Setup_DVD_Menu_Form::WriteChapterBackgrounds() {
  const QString res = ResFolderReady();
  if (res.isEmpty()) return false;
  for (int n = 0; n < static_cast<int>(MyDVDChapter.size()); ++n)
    WriteChapterBackgroundFile(
        res, n,
        ComposeMenuPicture(ChapterMenuPage(n), HasBackButton ? &backArt_.OnBackground : nullptr));
  return true;
}

bool TKR_Video_DVD_Setup_DVD_Menu_Form::WriteChapterSubpictures() {
  const QString res = ResFolderReady();
  if (res.isEmpty()) return false;
  for (int n = 0; n < static_cast<int>(MyDVDChapter.size()); ++n)
    WriteSubpictureFiles(res, SubpictureNames::ChapterPage(n), ChapterButtonPlaces(n, nullptr),
                         HasBackButton ? &backArt_ : nullptr);
  return true;
}
