/*
 * Builds the subtitle dialog once and reuses it for whichever clip InitSubtitleProperty is given.
 * The edits live in SubtitlePath and in the font, size and language boxes; the load button and the
 * boxes' change handlers update these and redraw. DrawSubtitlePreview works from that pending
 * state, not from the clip's stored settings, so the picture shows what OK would save.
 * suiImageButton2Click then copies the state to the clip, while cancelling drops it.
 */
#include "clips/KR_VideoDVDSubtitlePropertyForm.h"

#include <QFontMetrics>
#include <QPainter>

#include "core/Burnpubfunction.h"
#include "core/SubRip.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Font.h"

// The constructor does not set this pointer; it stays null until whoever creates the window stores
// it here.
TKR_Video_DVD_Subtitle_Property_Form* KR_Video_DVD_Subtitle_Property_Form = nullptr;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 420;
const QString kNoText = "Can not get text from Subtitle file";
const QString kNoFile = "Subtitle : None";

}  // namespace

QSize SubtitlePreviewSize(DiscType disc) {
  switch (disc) {
    case DiscType::Svcd:
      return {480, 576};
    case DiscType::Vcd:
      return {352, 288};
    case DiscType::Dvd:
      break;
  }
  return {720, 576};
}

// Counts timing lines until the wanted one and returns the line below it. For the lines "1", "a
// --> b", "Hi", "", "2", "c --> d", "Bye", entry 1 passes index 1, stops at index 5 and gives
// "Bye". A negative entry counts as 0.
QString SubtitleTextOf(const QStringList& lines, int entry) {
  const int wanted = std::max(entry, 0);
  int timing = 0;
  for (int i = 1; i < lines.size(); ++i) {
    if (!lines[i].contains("-->")) continue;
    // The bound check covers a file that ends on its timing line, where there is no text line to
    // read.
    if (timing == wanted) return i + 1 < lines.size() ? StripSubRipTags(lines[i + 1]) : kNoText;
    ++timing;
  }
  return kNoText;
}

TKR_Video_DVD_Subtitle_Property_Form::TKR_Video_DVD_Subtitle_Property_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Subtitle_Property_Form");
  setWindowTitle("Subtitle Property");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  FormCreate();
}

void TKR_Video_DVD_Subtitle_Property_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "SubtitleForm.png");
  suiSkinForm1->SetCaption("Subtitle Property");
  Label_SubTitle = MakeLabel(this, "Label_SubTitle", "Subtitle :", QRect(24, 48, 330, 18));
  suiButton_LoadSubtitle =
      MakeButton(this, "suiButton_LoadSubtitle", "Load File", QRect(366, 44, 90, 24));
  OpenDialog1.Title = "Load a Subtitle File";
  Label2 = MakeLabel(this, "Label2", "Language :", QRect(24, 82, 0, 0));
  suiComboBox_Language =
      Placed(new TsuiComboBox(this), "suiComboBox_Language", QRect(96, 78, 160, 22));
  Label5 = MakeLabel(this, "Label5", "Size :", QRect(280, 82, 0, 0));
  suiFontSizeComboBox =
      Placed(new TsuiFontSizeComboBox(this), "suiFontSizeComboBox", QRect(318, 78, 70, 22));
  suiFontSizeComboBox->SetFontSize(24);
  // The font label and box take the same places as the language label and box, so they are hidden.
  // The hidden box still holds the subtitle's family: the preview draws with it and OK stores it.
  Label1 = MakeLabel(this, "Label1", "Font :", QRect(24, 82, 0, 0));
  suiFontComboBox = Placed(new TsuiFontComboBox(this), "suiFontComboBox", QRect(96, 78, 160, 22));
  suiFontComboBox->setFontFilters(QFontComboBox::ScalableFonts);
  Label1->hide();
  suiFontComboBox->hide();

  suiPageControl1 = Placed(new TsuiPageControl(this), "suiPageControl1", QRect(24, 110, 432, 238));
  suiTabSheet1 = new QWidget(suiPageControl1);
  suiTabSheet1->setObjectName("suiTabSheet1");
  Image = Placed(new QLabel(suiTabSheet1), "Image", QRect(0, 0, 428, 210));
  // The preview is painted at the disc's full picture size, and the label scales it down to its
  // own rectangle.
  Image->setScaledContents(true);
  suiTabSheet2 = new QWidget(suiPageControl1);
  suiTabSheet2->setObjectName("suiTabSheet2");
  RichEdit_Text = Placed(new TsuiMemo(suiTabSheet2), "RichEdit_Text", QRect(0, 0, 428, 210));
  RichEdit_Text->setReadOnly(true);
  RichEdit_Text->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit_Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit_Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  suiPageControl1->addTab(suiTabSheet1, "Image");
  suiPageControl1->addTab(suiTabSheet2, "Text");
  // Index 1 is the text page because it was added second; changing the order of the addTab calls
  // would disable the image page instead.
  suiPageControl1->setTabEnabled(1, false);

  suiRadioGroup_View = Placed(new TsuiRadioGroup("View", {"Image", "Text"}, this),
                              "suiRadioGroup_View", QRect(24, 356, 120, 56));
  suiRadioGroup_View->hide();
  suiRadioGroup_View->OnClick = [this] { suiRadioGroup_ViewClick(); };
  Label_Text = MakeLabel(this, "Label_Text", QString(), QRect(24, 360, 200, 18));

  const DialogButtons buttons = MakeDialogButtons(this, kWidth, kHeight, false);
  suiImageButton2 = buttons.ok;
  suiImageButton1 = buttons.second;
  suiImageButton_Close = buttons.close;
  // The handlers are connected last, when the controls they read and redraw exist.
  connect(suiImageButton2, &QAbstractButton::clicked, this, [this] { suiImageButton2Click(); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });
  connect(suiImageButton_Close, &QAbstractButton::clicked, this,
          [this] { suiImageButton1Click(); });
  connect(suiButton_LoadSubtitle, &QPushButton::clicked, this,
          [this] { suiButton_LoadSubtitleClick(); });
  connect(suiFontComboBox, &QFontComboBox::currentFontChanged, this,
          [this] { suiFontComboBoxChange(); });
  connect(suiFontSizeComboBox, &QComboBox::currentIndexChanged, this,
          [this] { suiFontSizeComboBoxChange(); });
}

// Clears before filling, because InitSubtitleProperty calls this again when the region table has
// changed size; otherwise the languages would be listed twice.
void TKR_Video_DVD_Subtitle_Property_Form::FormCreate() {
  suiComboBox_Language->clear();
  suiComboBox_Language->addItems(RegionLanguage);
  suiComboBox_Language->setCurrentIndex(g_i_LanguageIndex);
}

// A null clip returns before anything changes, so the dialog keeps its former clip and settings.
// Otherwise SubtitlePath must be set before ShowChosenFile, which puts it in the label, and the
// preview is drawn last, once the file, font and size are in place.
bool TKR_Video_DVD_Subtitle_Property_Form::InitSubtitleProperty(TKR_MovieImage* clip,
                                                                int discType) {
  if (clip == nullptr) return false;
  Clip = clip;
  DiscType = discType;
  EntryIndex = 0;
  // The window is reused, so the previous clip's text must go even when this clip has no file or
  // its file cannot be read.
  RichEdit_Text->clear();
  // The region table is loaded after the windows are made: refresh it.
  if (suiComboBox_Language->count() != RegionLanguage.size()) FormCreate();
  suiComboBox_Language->setCurrentIndex(g_i_LanguageIndex);
  suiPageControl1->setCurrentWidget(suiTabSheet1);
  SubtitlePath = clip->SubtitleFile;
  ShowChosenFile(!SubtitlePath.isEmpty());
  if (!SubtitlePath.isEmpty()) LoadTextPage(SubtitlePath);
  suiRadioGroup_View->SetItemIndex(0);
  {
    // Without the blockers, setting the font would run suiFontComboBoxChange, which picks a size
    // itself and draws a preview before the clip's own size is in place.
    const QSignalBlocker quietFont(suiFontComboBox);
    const QSignalBlocker quietSize(suiFontSizeComboBox);
    suiFontComboBox->setCurrentFont(QFont(clip->SubtitleFontName));
    SetSizeBoxFont(suiFontSizeComboBox, suiFontComboBox->currentFont().family(),
                   clip->SubtitleFontSize);
  }
  ApplyFont(RichEdit_Text, TFont{QFont(clip->SubtitleFontName), Qt::black});
  DrawSubtitlePreview();
  return true;
}

// The button's caption is also the dialog's mode: suiButton_LoadSubtitleClick compares it with
// "Load File" to choose between loading and clearing, so the wording must match in both places.
void TKR_Video_DVD_Subtitle_Property_Form::ShowChosenFile(bool chosen) {
  Label_SubTitle->setText(chosen ? "Subtitle : " + SubtitlePath : kNoFile);
  suiButton_LoadSubtitle->setText(chosen ? "Clear File" : "Load File");
  suiFontComboBox->setEnabled(chosen);
  suiFontSizeComboBox->setEnabled(chosen);
}

// A failed read leaves the text page as it was, which is why the callers clear it first.
bool TKR_Video_DVD_Subtitle_Property_Form::LoadTextPage(const QString& path) {
  QStringList lines;
  if (!ReadSubRipLines(path, lines)) {
    MessageDlg("Can not load specified subtitle file!", TMsgDlgType::mtError, mbOK);
    return false;
  }
  RichEdit_Text->setPlainText(lines.join('\n'));
  return true;
}

void TKR_Video_DVD_Subtitle_Property_Form::suiButton_LoadSubtitleClick() {
  if (Clip == nullptr) return;
  if (suiButton_LoadSubtitle->text() == "Load File") {
    OpenDialog1.Filter = "Subtitle File (*.srt, *.SRT)|*.srt;*.SRT";
    if (!OpenDialog1.Execute()) return;
    SubtitlePath = OpenDialog1.FileName;
    OpenDialog1.FileName.clear();
    ShowChosenFile(true);
    RichEdit_Text->clear();
    LoadTextPage(SubtitlePath);
  } else {
    SubtitlePath.clear();
    ShowChosenFile(false);
    RichEdit_Text->clear();
  }
  DrawSubtitlePreview();
}

void TKR_Video_DVD_Subtitle_Property_Form::suiFontComboBoxChange() {
  const QString family = suiFontComboBox->currentFont().family();
  // Taken before the size list is rebuilt for the new family, so that KeepListedSize can work from
  // the size in use until now.
  const int previous = suiFontSizeComboBox->FontSize();
  {
    // Keeps the rebuilt list from triggering a redraw of its own; the one at the end covers both
    // font and size.
    const QSignalBlocker quiet(suiFontSizeComboBox);
    SetSizeBoxFont(suiFontSizeComboBox, family, KeepListedSize(FontSizesOf(family), previous));
  }
  ApplyFont(RichEdit_Text, TFont{QFont(family), Qt::black});
  DrawSubtitlePreview();
}

// Reads the file anew on each call, so every redraw of a chosen subtitle goes back to the disk. An
// unreadable file and a missing entry give the same text.
QString TKR_Video_DVD_Subtitle_Property_Form::GetSubtitleText(const QString& path,
                                                              int entry) const {
  QStringList lines;
  if (!ReadSubRipLines(path, lines)) return kNoText;
  return SubtitleTextOf(lines, entry);
}

void TKR_Video_DVD_Subtitle_Property_Form::DrawSubtitlePreview() {
  if (Clip == nullptr) return;
  const QSize size = SubtitlePreviewSize(Disc());
  QImage picture(size, QImage::Format_RGB32);
  // A new QImage holds undefined pixels; the black fill is what shows when the clip has no frame.
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!Clip->Frame.isNull()) painter.drawImage(picture.rect(), Clip->Frame);
  if (!SubtitlePath.isEmpty()) {
    const QString text = GetSubtitleText(SubtitlePath, EntryIndex);
    QFont font(suiFontComboBox->currentFont().family());
    font.setPointSize(std::max(1, suiFontSizeComboBox->FontSize()));
    painter.setFont(font);
    // Measuring for the picture itself keeps the text's size in step with the resolution the
    // painter draws at.
    const QFontMetrics metrics(font, &picture);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    painter.setPen(Qt::white);
    // Centres the text and leaves 30 pixels below it; drawText takes the baseline, hence the
    // ascent. On 720 x 576 with text 300 wide, 40 high and an ascent of 32, x is 210 and the
    // baseline 538, so the text spans 506 to 546. Text wider than the picture gets a negative x
    // and is cut at both ends.
    painter.drawText((size.width() - w) / 2, size.height() - h - 30 + metrics.ascent(), text);
  }
  painter.end();
  Image->setPixmap(QPixmap::fromImage(picture));
}

void TKR_Video_DVD_Subtitle_Property_Form::suiImageButton2Click() {
  if (Clip != nullptr) {
    Clip->SubtitleFontName = suiFontComboBox->currentFont().family();
    Clip->SubtitleFontSize = suiFontSizeComboBox->FontSize();
    Clip->SubtitleFile = SubtitlePath;
    // The language goes to the shared index as well as the clip, so the next opening of the dialog
    // starts from it.
    g_i_LanguageIndex = suiComboBox_Language->currentIndex();
    Clip->SubtitleLanguage = g_i_LanguageIndex;
  }
  SetModalResult(mrOk);
}
