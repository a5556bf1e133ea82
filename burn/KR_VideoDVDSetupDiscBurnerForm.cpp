/*
 * Lets the user gather the files for one disc, shows them in a grid beside a bar for the space
 * they take, and passes them to the burning window. InitDiscBurnerSetup comes first and fits the
 * buttons and the file filter to the disc type. Files holds the lists the rest works from: the add
 * and delete handlers change it and then call RefreshBurnFileGrid, which redraws rows, counts and
 * bar from it. Next checks the lists, hands them over and runs the burning window modally. Closing
 * this window empties the lists.
 */
#include "burn/KR_VideoDVDSetupDiscBurnerForm.h"

#include <QFileInfo>
#include <QHeaderView>

#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"
#include "core/Kr_pubfunction.h"
#include "core/fsChooseFolder.h"
#include "platform/dshow/DShow.h"
#include "platform/skin/FormControls.h"

TKR_Video_DVD_Setup_Disc_Burner_Form* KR_Video_DVD_Setup_Disc_Burner_Form = nullptr;

namespace {

constexpr int kWidth = 654;
constexpr int kHeight = 527;
constexpr int kRowHeight = 18;
// The grid height follows from this: 19 rows of 18 pixels with the header, plus 4, make 346, the
// same 346 that MakeDiscUsageControls gets. Shorter lists are padded to this many rows.
constexpr int kVisibleRows = 18;  // file rows the grid shows below its header
constexpr int kNameWidth = 406;
constexpr int kNarrowNameWidth = 388;  // room for the scroll bar

// The order of the entries matters: suiImageButton_AddFileClick counts them from 1 and takes 2 as
// IFO, 3 as VOB and 4 as BUP, while files of the first, mixed entry are sorted by extension.
const char* const kDvdFilter =
    "DVD Files (*.ifo, *.vob, *.bup)|*.ifo;*.vob;*.bup|IFO File (*.ifo, *.IFO)|*.ifo|VOB File "
    "(*.vob, *.VOB)|*.vob|BUP File (*.bup, *.BUP)|*.bup";

}  // namespace

TKR_Video_DVD_Setup_Disc_Burner_Form::TKR_Video_DVD_Setup_Disc_Burner_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Setup_Disc_Burner_Form");
  setWindowTitle("Setup Disc Burner");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  ConnectHandlers();
}

TKR_Video_DVD_Setup_Disc_Burner_Form::~TKR_Video_DVD_Setup_Disc_Burner_Form() = default;

void TKR_Video_DVD_Setup_Disc_Burner_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "SetupBurnerForm.png");
  suiSkinForm1->SetCaption("Setup Disc Burner");
  CreateGrid();
  Label1 = MakeLabel(this, "Label1", "DVD", QRect(24, 44, 60, 20));
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  const DiscUsageControls usage =
      MakeDiscUsageControls(this, "suiProgressBar1", QPoint(612, 68), 346);
  suiProgressBar1 = usage.bar;
  suiProgressBar1->setRange(0, 100);
  Image_Vol = usage.scale;
  Image_SVCD = usage.svcd;
  Image_VCD = usage.vcd;
  suiImageButton_AddFile = MakeImageButton(this, "suiImageButton_AddFile", "ButtonAddFiles.png",
                                           QRect(24, kHeight - 64, 100, 40), "Add file");
  // Shares its rectangle with suiImageButton_AddFile. InitDiscBurnerSetup shows one of the two and
  // hides the other, so a new disc type has to choose there too.
  suiImageButton2 = MakeImageButton(this, "suiImageButton2", "ButtonAddFolder.png",
                                    QRect(24, kHeight - 64, 100, 40), "Add directory");
  suiImageButton3 = MakeImageButton(this, "suiImageButton3", "ButtonNext.png",
                                    QRect(kWidth - 124, kHeight - 64, 100, 40), "Next step");
  suiImageButton4 = MakeImageButton(this, "suiImageButton4", "ButtonClose.png",
                                    QRect(kWidth - 36, 7, 20, 20), "Close");
  SetButtonModalResult(this, suiImageButton4, mrCancel);
  Memo1 = Placed(new TsuiMemo(this), "Memo1", QRect(140, kHeight - 64, 100, 40));
  Memo1->hide();
  OpenDialog.Title = "Add DVD Burning File";
  OpenDialog.AllowMultiSelect = true;
  fsChooseFolde = new TfsChooseFolder(this);
  fsChooseFolde->Title = "Please select DVD directory in your hard disk.";
  suiPopupMenu1 = new TsuiPopupMenu(this);
  suiPopupMenu1->setObjectName("suiPopupMenu1");
  Delete1 = suiPopupMenu1->addAction("Delete");
  Delete1->setObjectName("Delete1");
  DeleteAll1 = suiPopupMenu1->addAction("Delete All");
  DeleteAll1->setObjectName("DeleteAll1");
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::CreateGrid() {
  auto* grid = Placed(new TsuiStringGrid(kVisibleRows + 1, 3, this), "suiStringGrid_BurnFileInfo",
                      QRect(24, 68, 550, kRowHeight * (kVisibleRows + 1) + 4));
  grid->setHorizontalHeaderLabels({"File Name", "Type", "Size (MB)"});
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
  grid->verticalHeader()->setMinimumSectionSize(kRowHeight);
  grid->horizontalHeader()->setFixedHeight(kRowHeight);
  grid->setColumnWidth(0, kNameWidth);
  grid->setColumnWidth(1, 60);
  grid->setColumnWidth(2, 60);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  suiStringGrid_BurnFileInfo = grid;
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::ConnectHandlers() {
  using Form = TKR_Video_DVD_Setup_Disc_Burner_Form;
  connect(suiImageButton_AddFile, &QAbstractButton::clicked, this,
          &Form::suiImageButton_AddFileClick);
  connect(suiImageButton2, &QAbstractButton::clicked, this, &Form::suiImageButton2Click);
  connect(suiImageButton3, &QAbstractButton::clicked, this, &Form::suiImageButton3Click);
  connect(Delete1, &QAction::triggered, this, &Form::Delete1Click);
  connect(DeleteAll1, &QAction::triggered, this, &Form::DeleteAll1Click);
  // The point arrives in the viewport's coordinates, which is what rowAt expects and why the
  // viewport, not the grid, maps it to the screen. Mapping from the grid would put the menu off by
  // the header's height.
  connect(suiStringGrid_BurnFileInfo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) {
            if (suiStringGrid_BurnFileInfoMouseDown(point))
              suiPopupMenu1->popup(suiStringGrid_BurnFileInfo->viewport()->mapToGlobal(point));
          });
}

// --- set-up ---------------------------------------------------------------

void TKR_Video_DVD_Setup_Disc_Burner_Form::InitDiscBurnerSetup(int discType) {
  suiStringGrid_BurnFileInfo->clearContents();
  suiStringGrid_BurnFileInfo->setRowCount(kVisibleRows);
  DiscType = discType;
  Image_Vol->hide();
  Image_SVCD->hide();
  Image_VCD->hide();
  suiProgressBar1->setValue(0);
  switch (discType) {
    case 1:
      OpenDialog.Filter = kDvdFilter;
      suiImageButton2->show();
      suiImageButton_AddFile->hide();
      break;
    case 2:
    case 3:
      OpenDialog.Filter = discType == 2 ? "SVCD Files (*.mpg, *.mpeg)|*.mpg;*.mpeg"
                                        : "VCD Files (*.mpg, *.mpeg)|*.mpg;*.mpeg";
      Image_Vol->show();
      (discType == 2 ? Image_SVCD : Image_VCD)->show();
      suiImageButton2->hide();
      suiImageButton_AddFile->show();
      break;
    default:
      break;
  }
}

// --- adding and removing files --------------------------------------------

void TKR_Video_DVD_Setup_Disc_Burner_Form::suiImageButton_AddFileClick() {
  if (IsDvd(Disc())) {
    MessageDlg("Can't use this method to add DVD files!", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  OpenDialog.FileName.clear();
  if (!OpenDialog.Execute()) return;
  for (const QString& path : OpenDialog.Files) {
    // Upper case makes the tests below ignore letter case: "clip.final.mpg" gives ".MPG". A name
    // without an extension gives ".", which matches none of them, so the file is left out without
    // a message.
    const QString extension = "." + QFileInfo(path).suffix().toUpper();
    switch (OpenDialog.FilterIndex) {
      case 2:
        AddIfoFile(path);
        break;
      case 3:
        AddVobFile(path);
        break;
      case 4:
        AddBupFile(path);
        break;
      default:
        if (extension == ".IFO") AddIfoFile(path);
        if (extension == ".VOB") AddVobFile(path);
        if (extension == ".BUP") AddBupFile(path);
        if (extension == ".MPG" || extension == ".MPEG") AddMpgFile(path);
    }
  }
  RefreshBurnFileGrid();
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::suiImageButton2Click() {
  if (IsCd(Disc())) {
    MessageDlg("Can't use this method to add mpg files!", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  if (!fsChooseFolde->Execute() || fsChooseFolde->FolderName().isEmpty()) return;
  QString folder = fsChooseFolde->FolderName();
  // Accepts the VIDEO_TS folder itself or the folder that holds it: choosing D:/Film with a
  // VIDEO_TS inside goes on with D:/Film/VIDEO_TS. The search goes one level down and the first
  // match wins. With no match the chosen folder itself is listed.
  if (!IsVideoTsFolder(folder)) {
    QStringList subfolders;
    ListSubfolders(folder, subfolders);
    for (const QString& name : subfolders) {
      if (!IsVideoTsFolder(folder + "/" + name)) continue;
      folder += "/" + name;
      break;
    }
  }
  AddDVDFolder(folder);
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::AddDVDFolder(const QString& folder) {
  ListFilesByExtension(folder, "ifo", Files.IfoFiles);
  ListFilesByExtension(folder, "vob", Files.VobFiles);
  ListFilesByExtension(folder, "bup", Files.BupFiles);
  RefreshBurnFileGrid();
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::RefreshBurnFileGrid() {
  QTableWidget* grid = suiStringGrid_BurnFileInfo;
  grid->clearContents();
  grid->setColumnWidth(0, kNameWidth);
  IfoCount = int(Files.IfoFiles.size());
  VobCount = int(Files.VobFiles.size());
  BupCount = int(Files.BupFiles.size());
  MpgCount = int(Files.MpgFiles.size());
  FileCount = Files.Count();
  // Never fewer than 18 rows, so 5 files leave rows 5 to 17 empty. From 18 files on, the name
  // column gives up 18 pixels for the scroll bar.
  grid->setRowCount(std::max(FileCount, kVisibleRows));
  if (FileCount >= kVisibleRows) grid->setColumnWidth(0, kNarrowNameWidth);
  // Delete1Click hands the grid's row number to RemoveListedFile, so row r has to stay entry r of
  // this list; sorting the grid would make it delete another file.
  const std::vector<BurnFileRow> rows = BurnFileRows(Files);
  for (size_t r = 0; r < rows.size(); ++r) {
    const QString cells[] = {rows[r].path, rows[r].type, rows[r].size};
    for (int c = 0; c < 3; ++c) grid->setItem(int(r), c, new QTableWidgetItem(cells[c]));
  }
  // The :: picks the free function; the plain name is the member being assigned.
  TotalSizeMB = ::TotalSizeMB(Files);
  int percent = DiscUsagePercent(TotalSizeMB, Disc());
  // The message is a notice and the files stay listed. 99 percent passes quietly, 100 already
  // brings the box, and 130 is cut to 100 to stay within the bar's range.
  if (percent > 99) {
    MessageDlg("Exceeding the disc media limite size, can not burn to one disc!",
               TMsgDlgType::mtInformation, mbOK);
    percent = 100;
  }
  suiProgressBar1->setValue(percent);
}

bool TKR_Video_DVD_Setup_Disc_Burner_Form::suiStringGrid_BurnFileInfoMouseDown(
    const QPoint& point) {
  const int row = suiStringGrid_BurnFileInfo->rowAt(point.y());
  // rowAt gives -1 below the last row, and the FileCount test turns away the empty padding rows.
  if (row < 0 || row >= FileCount) return false;
  // Makes the clicked row current, which is where Delete1Click reads its row from.
  suiStringGrid_BurnFileInfo->selectRow(row);
  return true;
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::Delete1Click() {
  const int row = suiStringGrid_BurnFileInfo->currentRow();
  // The type text tells RemoveListedFile what kind of file the row holds. An empty row has no
  // item, so nothing is removed.
  const QTableWidgetItem* type = row < 0 ? nullptr : suiStringGrid_BurnFileInfo->item(row, 1);
  if (type == nullptr) return;
  RemoveListedFile(Files, row, type->text());
  RefreshBurnFileGrid();
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::DeleteAll1Click() {
  Files.Clear();
  RefreshBurnFileGrid();
}

// --- Next -----------------------------------------------------------------

bool TKR_Video_DVD_Setup_Disc_Burner_Form::CheckDVDFiles() {
  const QString failure = CheckDvdFileSet(Files);
  if (failure.isEmpty()) return true;
  MessageDlg(failure, TMsgDlgType::mtWarning, mbOK);
  return false;
}

bool TKR_Video_DVD_Setup_Disc_Burner_Form::CheckMpgFiles() {
  if (Files.MpgFiles.isEmpty()) {
    MessageDlg("No MPG file added!", TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  // One entry per file, in list order, so that MpegFilesFitDisc can judge the files together. An
  // unreadable file clears the flag instead of returning from the loop, so that CoUninitialize
  // still balances CoInitialize.
  std::vector<std::vector<VideoStreamFacts>> found;
  bool readable = true;
  CoInitialize(nullptr);
  for (const QString& path : Files.MpgFiles) {
    found.emplace_back();
    if (!ReadVideoStreams(path, found.back())) readable = false;
  }
  CoUninitialize();
  if (readable && MpegFilesFitDisc(found, Disc())) return true;
  MessageDlg(kIncompatibleMpegText, TMsgDlgType::mtInformation, mbOK);
  return false;
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::suiImageButton3Click() {
  if (!(IsDvd(Disc()) ? CheckDVDFiles() : CheckMpgFiles())) return;
  // The burning window must have been created before Next is clicked. It gets the lists before
  // InitBurningProcess runs, while Files stays as it is here, so the user can come back, change
  // the set and click Next again.
  TKR_Video_DVD_Disc_Burning_Process_Form* burning = KR_Video_DVD_Disc_Burning_Process_Form;
  burning->IfoFiles = Files.IfoFiles;
  burning->VobFiles = Files.VobFiles;
  burning->BupFiles = Files.BupFiles;
  burning->MpgFiles = Files.MpgFiles;
  if (burning->InitBurningProcess(DiscType))
    burning->ShowModal();
  else
    MessageDlg("Can not initialize burning system!", TMsgDlgType::mtInformation, mbOK);
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::DoClose(TCloseAction&) { FormClose(); }

// Runs from DoClose. The grid keeps its old rows until InitDiscBurnerSetup clears them, so that
// call has to precede the next showing.
void TKR_Video_DVD_Setup_Disc_Burner_Form::FormClose() { Files.Clear(); }
