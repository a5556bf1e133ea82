// The clip model: one source clip with every per-clip setting, shown as a
// thumbnail control in the clip list and as a button of the DVD main menu;
// the chapter thumbnail control; the chapter page of one clip.
//
// A clip's data (MovieClipData) can be built on any thread (the probing
// thread builds it); the control (TKR_MovieImage) is made on the GUI thread
// from that data.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// The system colour of an active window border, the background of an
// empty thumbnail.
inline constexpr QRgb clActiveBorder = 0xFFB4B4B4;

inline constexpr int kThumbnailWidth = 101;
inline constexpr int kThumbnailHeight = 76;

struct MovieClipData {
  QString ClipName;        // file-name part of the source path, for display
  QString FileName;        // full source path
  QString OutputName;      // display name, later the clip's output file name
  QString WideFileName;    // the source path as handed to the graphs
  double FrameRate = 0;    // frames per second of the video stream
  double AudioLength = 0;  // seconds
  double VideoLength = 0;  // seconds
  double TotalLength = 0;  // the larger of the two lengths
  double StartTime = 0;    // begin point in the source, seconds
  double EndTime = 0;      // end point in the source, seconds
  int AudioStreams = 0;
  int VideoStreams = 0;
  int VideoWidth = 0;
  int VideoHeight = 0;
  // How much wider than tall one stored pixel shows, as the file states it
  // (a 4:3 or 16:9 PAL or NTSC recording's pixels are not square); 1 when
  // the file states nothing.
  double PixelAspect = 1.0;
  int AspectIndex = 1;  // image ratio: 0 = 1:1, 1 = 4:3, 2 = 16:9
  bool Seekable = true;
  int ListIndex = 0;      // position in MyMovieImage; part of snapshot names
  bool Letterbox = true;  // black bars when the ratio differs from the output's
  QImage Thumbnail;       // the picture the control shows (101 x 76 by default)
  QImage Frame;           // the full-size snapshot of the clip
  QString SubtitleFile;   // empty: none
  int SubtitleFontSize = 24;
  int SubtitleLanguage = 0;  // index into the region tables
  QString SubtitleFontName = "Arial";
  int SnapshotTime = 0;      // seconds, position of the current snapshot attempt
  int VideoStreamIndex = 0;  // stream number of the video stream in the source

  explicit MovieClipData(int listIndex = 0);
};

// The four hover-arrow glyphs from the program folder's "BMP/", loaded in
// the order Left, Right, Top, Bottom; the first that fails to load ends the
// loading, leaving it and the later ones empty. Both thumbnail controls
// carry them.
struct ArrowGlyphs {
  QImage ArrowLeft, ArrowRight, ArrowTop, ArrowBottom;
  static ArrowGlyphs Load(const QString& folder);
  // Draws the glyphs on the picture (top, bottom, left, right): every glyph
  // pixel that differs from the glyph's pixel (0, 0) is set. Glyphs not
  // larger than 1 x 1 are not drawn.
  void DrawArrows(QImage& picture) const;
};

// The clip's thumbnail control. It shows its picture stretched over it; the
// picture is drawn as the clip is selected and hovered.
class TKR_MovieImage : public QWidget, public MovieClipData, public ArrowGlyphs {
  Q_OBJECT

 public:
  TKR_MovieImage(QWidget* owner, int listIndex);
  // Makes the control for data built elsewhere (by the probing thread).
  TKR_MovieImage(QWidget* owner, MovieClipData data);
  ~TKR_MovieImage() override;

  QString ImagePath;  // folder of the arrow glyphs
  bool Selected = false;
  bool MenuButton = false;  // hover shows the arrows
  bool MouseInside = false;

  // Repaints the control from scratch.
  void RedrawThumbnail();
  // Stores the selection and draws the thumbnail with or without the yellow
  // selection frame.
  void SetSelected(bool value);
  // The picture the control shows (its own size).
  const QImage& Picture() const { return picture_; }

  // The handlers the owning window binds (click, mouse down/move/up,
  // double click).
  std::function<void(TKR_MovieImage*)> OnClick;
  std::function<void(TKR_MovieImage*, QMouseEvent*)> OnMouseDown;
  std::function<void(TKR_MovieImage*, QMouseEvent*)> OnMouseMove;
  std::function<void(TKR_MovieImage*, QMouseEvent*)> OnMouseUp;
  std::function<void(TKR_MovieImage*)> OnDblClick;

  // The pointer enters or leaves (the hover frame and arrows).
  void MouseEnter();
  void MouseLeave();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Construct();

  QImage picture_;
  bool clickPending_ = false;
};

// Rebuilds the clip's Thumbnail from its Frame at the control's current
// size: the frame keeps its ratio, with black bars, and is stretched without
// smoothing. A frame without pixels leaves a black thumbnail.
void FitFrameToThumbnail(TKR_MovieImage* clip);
// The same for clip data and a target size (the probing thread).
QImage FitFrame(const QImage& frame, int width, int height);

// The chapter thumbnail control of the chapter menus.
class TKR_Image : public QWidget, public ArrowGlyphs {
  Q_OBJECT

 public:
  explicit TKR_Image(QWidget* owner);
  ~TKR_Image() override;

  QImage SavedPicture;
  bool MouseInside = false;

  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  // Draws SavedPicture back.
  void RestorePicture();

  std::function<void(TKR_Image*)> OnClick;
  std::function<void(TKR_Image*, QMouseEvent*)> OnMouseDown;
  std::function<void(TKR_Image*, QMouseEvent*)> OnMouseMove;
  std::function<void(TKR_Image*, QMouseEvent*)> OnMouseUp;
  std::function<void(TKR_Image*)> OnDblClick;

  void MouseEnter();
  void MouseLeave();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
};

// The project's clips in disc order. It owns its clips: removing a clip or
// clearing the list deletes it. A slot may be empty (null) while files load.
// A clip control that a window has deleted with its own children leaves an
// empty slot rather than a dangling one.
class MovieImageList {
 public:
  MovieImageList() = default;
  ~MovieImageList() { Clear(); }
  MovieImageList(const MovieImageList&) = delete;
  MovieImageList& operator=(const MovieImageList&) = delete;

  int Count() const { return static_cast<int>(clips_.size()); }
  bool Empty() const { return clips_.empty(); }
  // The clip in slot i, null for an empty slot or an index out of range.
  TKR_MovieImage* operator[](int i) const;
  TKR_MovieImage* Last() const { return Empty() ? nullptr : (*this)[Count() - 1]; }

  void Append(std::unique_ptr<TKR_MovieImage> clip);
  // Adds an empty slot and returns its index.
  int AppendEmpty();
  // Puts a clip into slot i (deleting one that was there).
  void Set(int i, std::unique_ptr<TKR_MovieImage> clip);
  // Takes the clip out of slot i without deleting it; the slot stays empty.
  std::unique_ptr<TKR_MovieImage> Take(int i);
  // Deletes the clip of slot i and removes the slot.
  void RemoveAt(int i);
  // Removes every empty slot, keeping the order of the clips.
  void Compact();
  void Swap(int i, int j);
  void Clear();
  int IndexOf(const TKR_MovieImage* clip) const;

 private:
  std::vector<QPointer<TKR_MovieImage>> clips_;
};

// A new chapter page background: 468 x 352, black.
QImage BlankChapterPage();

// The chapter page of one clip for the DVD menu, as plain data: page i
// belongs to clip i of MyMovieImage. Per chapter, in the same order: its
// start, its button's place on the 468 x 352 menu canvas, the place of the
// time shown under the button, and the frame the button shows. The menu
// designer shows and edits the pages; the pipeline reads the times.
struct DVDChapter {
  QImage Background = BlankChapterPage();  // at its own size
  std::vector<double> Times;               // chapter starts in the source, seconds; at most 12
  std::vector<QRect> Places;
  std::vector<QPoint> CaptionPlaces;
  std::vector<QImage> Bitmaps;
};
