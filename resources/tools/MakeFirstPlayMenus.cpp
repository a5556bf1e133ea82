// Makes the first-play menus that discs with chapter menus open with,
// "MainSubP.vob" (PAL) and "MainSubN.vob" (NTSC): a still picture with two
// buttons, "Play" (button 1) and "Chapters" (button 2), carrying their
// highlight and select subpictures.
//
// Usage: MakeFirstPlayMenus <program folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "outside/encoder/StillEncoder.h"

namespace {

// Must stay equal to the transparent="010101" that Description writes; otherwise the ground of the
// subpictures would not be taken as transparent.
const QColor kTransparent(1, 1, 1);

// The two buttons on the PAL picture; NTSC scales them by 480 / 576.
const QRect kButtons[2] = {QRect(160, 400, 180, 64), QRect(380, 400, 180, 64)};
// In the order of kButtons; Description writes the buttons in that order too, which makes Play
// button 1.
const char* const kCaptions[2] = {"Play", "Chapters"};

// Scales only the vertical values, as both formats are 720 wide. Division drops the fraction: for
// 480 lines, top 400 becomes 333 and height 64 becomes 53.
QRect ForHeight(const QRect& r, int height) {
  return QRect(r.left(), r.top() * height / 576, r.width(), r.height() * height / 576);
}

QFont Font(int pixels) {
  QFont font("Liberation Sans");
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

QImage Background(int height) {
  // Three bytes a pixel, the layout that Rows depends on.
  QImage image(720, height, QImage::Format_RGB888);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(0x1d, 0x3f, 0x6e));
  sky.setColorAt(1, QColor(0x08, 0x14, 0x28));
  p.fillRect(image.rect(), sky);
  for (int i = 0; i < 2; ++i) {
    const QRect r = ForHeight(kButtons[i], height);
    p.setPen(QPen(QColor(0xe9, 0xf0, 0xf8), 2));
    p.setBrush(QColor(0x3f, 0x7c, 0xc4));
    p.drawRoundedRect(r, 10, 10);
    p.setFont(Font(r.height() / 2));
    p.drawText(r, Qt::AlignCenter, kCaptions[i]);
  }
  return image;
}

// A subpicture: transparent but for a frame of the colour around each button.
QImage Subpicture(int height, const QColor& colour) {
  QImage image(720, height, QImage::Format_RGB32);
  image.fill(kTransparent);
  QPainter p(&image);
  // Smoothed edges would add in-between colours, and a DVD subpicture has room for only four.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(colour, 4));
  for (const QRect& button : kButtons) p.drawRect(ForHeight(button, height).adjusted(-4, -4, 4, 4));
  return image;
}

// Gives the pixels as one block without row padding, with the three bytes of each pixel reversed:
// an RGB888 image comes out as blue, green, red. Each line is fetched on its own because QImage
// may pad lines.
std::vector<unsigned char> Rows(const QImage& image) {
  std::vector<unsigned char> rows;
  rows.reserve(static_cast<std::size_t>(image.width()) * image.height() * 3);
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      rows.push_back(line[x * 3 + 2]);
      rows.push_back(line[x * 3 + 1]);
      rows.push_back(line[x * 3 + 0]);
    }
  }
  return rows;
}

QString Description(const QString& folder, int height) {
  QString text =
      "<subpictures>\n <stream>\n  <spu start=\"00:00:00.0\" end=\"00:00:00.0\" highlight=\"" +
      folder + "/highlight.png\" select=\"" + folder +
      "/select.png\" transparent=\"010101\" force=\"yes\">\n";
  for (const QRect& button : kButtons) {
    // The boxes enclose the frames drawn by Subpicture. The top is rounded down to an even line
    // and the bottom up to an odd one: for NTSC, 333 - 4 = 329 becomes 328, and 385 + 5 = 390
    // becomes 391.
    const QRect r = ForHeight(button, height);
    text += QString("   <button x0=\"%1\" y0=\"%2\" x1=\"%3\" y1=\"%4\"/>\n")
                .arg(r.left() - 4)
                .arg((r.top() - 4) & ~1)
                .arg(r.right() + 5)
                .arg((r.bottom() + 5) | 1);
  }
  return text + "  </spu>\n </stream>\n</subpictures>\n";
}

bool MakeMenu(bool pal, const QString& output) {
  const int height = pal ? 576 : 480;
  // Holds the still, the two PNG files and the XML, and is deleted with them on every return.
  QTemporaryDir work;
  if (!work.isValid()) return false;
  const QString still = work.filePath("still.vob");
  std::string error;
  const std::vector<unsigned char> rows = Rows(Background(height));
  if (!encoder::EncodeStill(rows.data(), pal, still.toStdString(), &error)) {
    std::fprintf(stderr, "still: %s\n", error.c_str());
    return false;
  }
  QFile xml(work.filePath("menu.xml"));
  if (!Subpicture(height, QColor(255, 255, 0)).save(work.filePath("highlight.png")) ||
      !Subpicture(height, QColor(255, 255, 255)).save(work.filePath("select.png")) ||
      !xml.open(QIODevice::WriteOnly) || xml.write(Description(work.path(), height).toUtf8()) < 0)
    return false;
  // Closing writes out buffered text before spumux reads the file.
  xml.close();

  QProcess spumux;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // spumux takes the video format from this variable, so it must agree with the height used above.
  environment.insert("VIDEO_FORMAT", pal ? "PAL" : "NTSC");
  spumux.setProcessEnvironment(environment);
  spumux.setStandardInputFile(still);
  // Output goes to a side file, so a failed run leaves an existing menu untouched.
  spumux.setStandardOutputFile(output + ".part");
  spumux.start("spumux", {"-P", xml.fileName()});
  // Also false when spumux could not be started or runs longer than two minutes.
  if (!spumux.waitForFinished(120000) || spumux.exitStatus() != QProcess::NormalExit ||
      spumux.exitCode() != 0) {
    std::fprintf(stderr, "spumux: %s\n", spumux.readAllStandardError().constData());
    QFile::remove(output + ".part");
    return false;
  }
  // QFile::rename does not overwrite, so the old file has to go first.
  QFile::remove(output);
  return QFile::rename(output + ".part", output);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the application object, which loads the platform plugin; "offscreen"
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeFirstPlayMenus <program folder>\n");
    return 2;
  }
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
  // NTSC is not tried once PAL has failed. The exit code is 0 for success, 1 for a failed menu and
  // 2 for wrong usage.
  return MakeMenu(true, folder + "MainSubP.vob") && MakeMenu(false, folder + "MainSubN.vob") ? 0
                                                                                             : 1;
}
