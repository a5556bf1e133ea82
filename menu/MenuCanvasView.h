// The menu designer's canvas as a view of the menu model: the page shown
// with its background picture (and the name of the user's own picture
// under it), and on it either the title and the clips'
// buttons with their captions, or a chapter page's buttons with their
// times. It puts the model into the controls and reads nothing back: the
// designer window turns the user's input on these controls into model
// operations and then has the view show the model again.
//
// The clip buttons are the clips' own controls (MyMovieImage, button i
// being clip i); the captions and the chapter buttons belong to the view.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/KR_MovieImage.h"
#include "menu/MenuModel.h"

class MenuCanvasView {
 public:
  struct Controls {
    QWidget* Canvas;  // the panel the controls of the page shown are children of
    QLabel* Picture;  // the page's background, 468 x 352
    QLabel* Title;
    QLabel* PictureName;  // the file name of the user's own picture, under the canvas
  };
  // wireChapter gives each new chapter button its handlers.
  MenuCanvasView(Controls controls, const MenuModel& model,
                 std::function<void(TKR_Image*)> wireChapter);

  // The page the model shows: its picture and controls on the canvas, the
  // controls of the other pages off it.
  void ShowPage();
  void ShowPicture();
  void ShowTitle();
  void ShowButtons();
  void ShowButton(int index);
  // The chapter buttons of the page shown, with their times.
  void ShowChapters();
  void ShowChapter(int chapter);

  // The chapter button of the page shown at that index, or null; the index
  // of a chapter button, or -1.
  TKR_Image* ChapterButton(int chapter) const;
  int ChapterIndexOf(const TKR_Image* button) const;
  // The time shown under that chapter button, or null.
  QLabel* ChapterTime(int chapter) const;
  // The caption label of clip button index, or null.
  QLabel* Caption(int index) const;

 private:
  struct ChapterControls {
    TKR_Image* Button;
    QLabel* Time;
    qint64 ShownFrame = 0;  // the frame its picture was made from
  };
  // The controls of the main page on the canvas (true) or parked off it.
  void PlaceMainControls(bool shown);
  void MatchCaptions();
  void MatchChapters(size_t count);
  QWidget* Holder(bool shown) const { return shown ? c_.Canvas : store_; }

  Controls c_;
  const MenuModel& model_;
  std::function<void(TKR_Image*)> wireChapter_;
  QWidget* store_;  // holds the controls of the page that is not shown
  std::vector<QLabel*> captions_;
  std::vector<ChapterControls> chapters_;
};
