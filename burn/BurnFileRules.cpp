/*
 * Turns the lists of chosen files into grid rows and size sums, maps a grid row back to its list
 * entry, and decides whether files can go onto a disc unchanged. Rows stand in the order IFO, VOB,
 * BUP, and removal relies on that order to turn a row into a list index. The MPEG check has two
 * halves: ReadVideoStreams collects facts through the DirectShow media detector, and
 * MpegFilesFitDisc judges them without opening a file. Nothing is remembered between calls.
 */
#include "burn/BurnFileRules.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/Kr_pubfunction.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/base/MediaType.h"

namespace {

// By DiscType: DVD, SVCD, VCD.
constexpr double kCapacityMB[3] = {4300, 600, 600};
// The frame tables share the order of the capacities, since TypeIndex picks the entry in each; a
// reordered DiscType means reordering them all.
constexpr int kWidth[3] = {720, 480, 352};
constexpr int kNtscHeight[3] = {480, 480, 240};
constexpr int kPalHeight[3] = {576, 576, 288};

int TypeIndex(DiscType disc) { return static_cast<int>(disc); }

void AddRows(std::vector<BurnFileRow>& rows, const QStringList& files, const char* type) {
  for (const QString& path : files) rows.push_back({path, type, FileSizeText(path)});
}

// Sorts its own copy, so the caller's list keeps the order that the grid rows and RemoveListedFile
// depend on.
QStringList SortedByStem(QStringList files) {
  std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    return PathWithoutExtension(a) < PathWithoutExtension(b);
  });
  return files;
}

enum class Standard { None, Ntsc, Pal };

// The standard of one video stream, or nothing when it does not fit. A
// height of neither standard sets none.
std::optional<Standard> StreamStandard(const VideoStreamFacts& video, int type) {
  if (video.width != kWidth[type]) return std::nullopt;
  if (video.height == kNtscHeight[type]) {
    // Takes in both 29.97 and 30. At an NTSC height any other rate, such as 23.976, refuses the
    // stream instead of leaving the standard open.
    if (video.frameRate > 29.1 && video.frameRate < 30.1) return Standard::Ntsc;
    return std::nullopt;
  }
  if (video.height == kPalHeight[type]) {
    if (video.frameRate > 24.5 && video.frameRate < 25.5) return Standard::Pal;
    return std::nullopt;
  }
  return Standard::None;
}

}  // namespace

double DiscCapacityMB(DiscType disc) { return kCapacityMB[TypeIndex(disc)]; }

bool AddUnique(QStringList& list, const QString& path) {
  if (list.contains(path, Qt::CaseSensitive)) return false;
  list.append(path);
  return true;
}

std::vector<BurnFileRow> BurnFileRows(const BurnFileLists& lists) {
  std::vector<BurnFileRow> rows;
  AddRows(rows, lists.IfoFiles, "IFO");
  AddRows(rows, lists.VobFiles, "VOB");
  AddRows(rows, lists.BupFiles, "BUP");
  for (qsizetype i = 0; i < lists.MpgFiles.size(); ++i) {
    const BurnFileRow row{lists.MpgFiles[i], "MPG", FileSizeText(lists.MpgFiles[i])};
    // MPEG file i takes row i: with three DVD rows and two MPEG files, rows 0 and 1 are replaced,
    // row 2 stays, and the grid has three rows.
    if (size_t(i) < rows.size())
      rows[size_t(i)] = row;
    else
      rows.push_back(row);
  }
  return rows;
}

double TotalSizeMB(const BurnFileLists& lists) {
  double total = 0;
  for (const QStringList* files :
       {&lists.IfoFiles, &lists.VobFiles, &lists.BupFiles, &lists.MpgFiles})
    for (const QString& path : *files) {
      bool number = false;
      const double size = FileSizeText(path).toDouble(&number);
      if (number) total += size;
    }
  return total;
}

int DiscUsagePercent(double totalMB, DiscType disc) {
  // Cuts the fraction off, so 4299 MB on a DVD of 4300 gives 99, and 100 appears only once the
  // capacity is reached.
  return int(std::trunc(totalMB * 100 / DiscCapacityMB(disc)));
}

void RemoveListedFile(BurnFileLists& lists, int row, const QString& type) {
  // A row counts from the top of the grid, so the lists above it are subtracted: with 2 IFO and 3
  // VOB files, VOB row 3 is index 1 and BUP row 5 is index 0. MPEG rows start at 0 and need no
  // shift.
  const int ifo = int(lists.IfoFiles.size());
  const int vob = int(lists.VobFiles.size());
  if (type == "IFO")
    DeleteStringAt(row, lists.IfoFiles);
  else if (type == "VOB")
    DeleteStringAt(row - ifo, lists.VobFiles);
  else if (type == "BUP")
    DeleteStringAt(row - ifo - vob, lists.BupFiles);
  else if (type == "MPG")
    DeleteStringAt(row, lists.MpgFiles);
}

QString CheckDvdFileSet(const BurnFileLists& lists) {
  if (lists.IfoFiles.isEmpty() || lists.BupFiles.isEmpty()) return "Unmatched file loaded!";
  // Must come before the loop, which indexes both sorted lists by the IFO count.
  if (lists.IfoFiles.size() != lists.BupFiles.size())
    return "The amount of IFO files can not match the BUP files's!";
  const QStringList ifo = SortedByStem(lists.IfoFiles);
  const QStringList bup = SortedByStem(lists.BupFiles);
  for (qsizetype i = 0; i < ifo.size(); ++i) {
    if (PathWithoutExtension(ifo[i]) != PathWithoutExtension(bup[i]))
      return "The name of IFO files can not match the BUP files's!";
    if (FileSizeText(ifo[i]) != FileSizeText(bup[i]))
      return "The size of IFO files can not match the BUP files's!";
  }
  return QString();
}

bool MpegFilesFitDisc(const std::vector<std::vector<VideoStreamFacts>>& files, DiscType disc) {
  const int type = TypeIndex(disc);
  // Kept across files, so a standard set by one is held against the next: for SVCD, 480x576 at 25
  // followed by a file of 480x480 at 29.97 gives false.
  Standard found = Standard::None;
  for (const auto& streams : files) {
    if (streams.empty()) return false;
    for (const VideoStreamFacts& video : streams) {
      const std::optional<Standard> standard = StreamStandard(video, type);
      if (!standard) return false;
      if (*standard == Standard::None) continue;
      if (found != Standard::None && *standard != found) return false;
      const bool sameAsBefore = found == *standard;
      found = *standard;
      if (sameAsBefore) break;
    }
  }
  return true;
}

bool ReadVideoStreams(const QString& path, std::vector<VideoStreamFacts>& streams) {
  streams.clear();
  ComPtr<IMediaDet> detector;
  if (FAILED(CoCreate(CLSID_MediaDet, &detector)) ||
      FAILED(detector->put_Filename(reinterpret_cast<LPCWSTR>(path.utf16()))))
    return false;
  // A file without video still returns true, with streams left empty; MpegFilesFitDisc then
  // refuses it.
  long count = 0;
  detector->get_OutputStreams(&count);
  for (long i = 0; i < count; ++i) {
    GUID major = GUID_NULL;
    // The stream has to be selected first, because the getters below answer for the current
    // stream.
    if (FAILED(detector->put_CurrentStream(i)) || FAILED(detector->get_StreamType(&major)) ||
        major != MEDIATYPE_Video)
      continue;
    VideoStreamFacts video;
    detector->get_FrameRate(&video.frameRate);
    AM_MEDIA_TYPE type{};
    // The format block is read only when it is large enough for the header; otherwise the width
    // stays 0, which fits no disc type.
    if (SUCCEEDED(detector->get_StreamMediaType(&type)) && type.pbFormat != nullptr &&
        type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
      video.width = header->bmiHeader.biWidth;
      // A negative biHeight marks a top-down picture, so -480 counts as 480.
      video.height = std::abs(header->bmiHeader.biHeight);
    }
    FreeMediaType(type);
    streams.push_back(video);
  }
  return true;
}
