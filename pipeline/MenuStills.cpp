/*
 * Turns menu pictures into MPEG-2 stills and lays the button or subtitle graphics over a video
 * file through spumux in dvdauthor.dll. A picture is loaded at the DVD frame size, repacked as raw
 * rows and encoded to a file, which MuxChapterMenu later feeds to RunSpumux together with its
 * description. Results come back as a MenuStepResult, where NotWritten means the library ran but
 * left no usable output.
 */
#include "pipeline/MenuStills.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <array>
#include <cstring>

#include "outside/dvdauthor/DvdAuthor.h"
#include "outside/encoder/EncoderDll.h"
#include "platform/win32/Library.h"

namespace {

constexpr std::size_t kSpumuxBuffer = 512;

// A path in one of the authoring library's zeroed 512-byte buffers; false
// when it does not fit with its terminating NUL.
bool FillBuffer(std::array<char, kSpumuxBuffer>& buffer, const QString& path) {
  const QByteArray bytes = path.toUtf8();
  buffer.fill('\0');
  // The length is counted in UTF-8 bytes, not characters: 511 bytes fit, 512 do not, as the last
  // place is kept for the NUL.
  if (bytes.size() >= static_cast<qsizetype>(buffer.size())) return false;
  std::memcpy(buffer.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

// The library's own error text is used when it exports getLastError and that returns something; a
// missing export, a null or an empty text gives the fallback.
QString LibraryReason(const LoadedLibrary& library, const QString& fallback) {
  const auto lastError = library.Proc<getLastError_proc>("getLastError");
  const char* text = lastError != nullptr ? lastError() : nullptr;
  return text != nullptr && *text != '\0' ? QString::fromUtf8(text) : fallback;
}

}  // namespace

std::optional<QImage> LoadMenuPicture(const QString& path, bool pal) {
  QImage picture;
  if (!picture.load(path)) return std::nullopt;
  const QSize frame(720, pal ? 576 : 480);
  // The picture is stretched to fill the frame, so one with other proportions is distorted rather
  // than cropped or padded.
  if (picture.size() != frame)
    picture = picture.scaled(frame, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return picture;
}

// Packs the rows without gaps and swaps red and blue, so a pixel stored as R, G, B leaves as B, G,
// R. Each row is fetched by constScanLine because QImage may pad its rows.
std::vector<unsigned char> StillRows(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const auto width = static_cast<std::size_t>(rgb.width());
  const auto height = static_cast<std::size_t>(rgb.height());
  // The 100 spare bytes stay zero after the last pixel: a 720 by 576 picture takes 1,244,160 bytes
  // and the buffer holds 1,244,260.
  std::vector<unsigned char> rows(width * height * 3 + 100, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const uchar* in = rgb.constScanLine(static_cast<int>(y));
    unsigned char* out = &rows[y * width * 3];
    for (std::size_t x = 0; x < width; ++x) {
      out[x * 3 + 0] = in[x * 3 + 2];
      out[x * 3 + 1] = in[x * 3 + 1];
      out[x * 3 + 2] = in[x * 3 + 0];
    }
  }
  return rows;
}

MenuStepResult EncodeStill(const QString& picturePath, bool pal, const QString& output) {
  const auto picture = LoadMenuPicture(picturePath, pal);
  if (!picture) return MenuStepResult::Fail("Can not load the menu picture " + picturePath + ".");
  RemoveStaleFile(output);
  const std::vector<unsigned char> rows = StillRows(*picture);
  const QByteArray path = output.toUtf8();
  const bool encoded = MPEG2StillEncode(rows.data(), 1, pal ? 2 : 1, path.constData()) == 1;
  // The encoder's word is not enough: the file must also have content, and a partial one is
  // removed so no later step picks it up.
  if (!encoded || !NonEmptyFile(output)) {
    QFile::remove(output);
    return {MenuStepResult::NotWritten, "Can not encode the menu picture " + picturePath + "."};
  }
  return {};
}

MenuStepResult EncodeMainMenuStill(const QString& res, const QString& work, bool pal) {
  return EncodeStill(MainMenuPicturePath(res, pal), pal, MainMenuStillPath(work));
}

MenuStepResult EncodeChapterStills(const QString& res, const QString& work, bool pal, int pages,
                                   const std::function<bool()>& goOn) {
  QStringList notWritten;
  for (int j = 0; j < pages; ++j) {
    // Asked before each page. The empty reason lets the caller tell a stop from a failure.
    if (goOn && !goOn()) return MenuStepResult::Fail(QString());
    const MenuStepResult result =
        EncodeStill(ChapterPicturePath(res, j), pal, ChapterStillPath(work, j));
    // A page that was not written does not stop the others, so the caller gets all such reasons at
    // once; any other failure returns immediately.
    if (result.kind == MenuStepResult::NotWritten)
      notWritten << result.reason;
    else if (!result.ok())
      return result;
  }
  if (notWritten.isEmpty()) return {};
  return {MenuStepResult::NotWritten, notWritten.join('\n')};
}

MenuStepResult RunSpumux(const QString& description, const QString& input, const QString& output,
                         std::atomic<int*>* percent) {
  LoadedLibrary library("dvdauthor.dll");
  if (!library) return MenuStepResult::Fail("Can not load dvdauthor.dll.");
  const auto spumux = library.Proc<spumux_main_proc>("spumux_main");
  if (spumux == nullptr) return {MenuStepResult::MissingEntry, "dvdauthor.dll has no spumux_main."};
  // A subtitle job shows its progress from the library's counter and runs
  // only with it.
  const auto counter = library.Proc<getSubtitleMuxPercent_proc>("getSubtitleMuxPercent");
  if (percent != nullptr && counter == nullptr)
    return MenuStepResult::Fail("dvdauthor.dll has no getSubtitleMuxPercent.");
  std::array<char, kSpumuxBuffer> xml{}, in{}, out{};
  if (!FillBuffer(xml, description) || !FillBuffer(in, input) || !FillBuffer(out, output))
    return MenuStepResult::Fail("A path is too long for the authoring library: " + output);
  RemoveStaleFile(output);
  if (percent != nullptr) *percent = counter();
  const int status = spumux(xml.data(), in.data(), out.data());
  // Cleared as soon as spumux returns, so that a reader of percent does not follow the library's
  // counter beyond the job.
  if (percent != nullptr) *percent = nullptr;
  if (status != 0 || !NonEmptyFile(output)) {
    QFile::remove(output);
    return {MenuStepResult::NotWritten, LibraryReason(library, "spumux wrote no " + output + ".")};
  }
  return {};
}

MenuStepResult MuxChapterMenu(const QString& res, const QString& work, bool pal, int j) {
  const QString description = ChapterDescriptionPath(res, j, pal);
  if (!QFileInfo(description).isFile()) return {MenuStepResult::MissingDescription, description};
  const QString still = ChapterStillPath(work, j);
  const MenuStepResult result = RunSpumux(description, still, ChapterMenuPath(work, j));
  // The still is used up once spumux has run, whether or not it wrote the menu. After other
  // failures, such as a library that did not load, it is kept.
  if (result.ok() || result.kind == MenuStepResult::NotWritten) QFile::remove(still);
  return result;
}
