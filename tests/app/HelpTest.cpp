// The help item opens the user guide that the build puts beside the program,
// and the guide's pictures and links are there with it.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include "app/KR_VideoDVDAuthorForm.h"
#include "app/StarUp.h"
#include "tests/support/TestSupport.h"

namespace {

// Stands in for the desktop: records what the program asks it to open.
class DesktopRecorder : public QObject {
  Q_OBJECT

 public:
  explicit DesktopRecorder(const QString& scheme) : scheme_(scheme) {
    QDesktopServices::setUrlHandler(scheme_, this, "Open");
  }
  ~DesktopRecorder() override { QDesktopServices::unsetUrlHandler(scheme_); }

  Q_INVOKABLE void Open(const QUrl& url) { opened.append(url); }

  QList<QUrl> opened;

 private:
  QString scheme_;
};

// The targets of the page's src and href attributes.
QStringList LinkTargets(const QString& html) {
  static const QRegularExpression link(R"re((?:src|href)\s*=\s*"([^"]*)")re");
  QStringList targets;
  for (const QRegularExpressionMatch& match : link.globalMatch(html)) targets << match.captured(1);
  return targets;
}

}  // namespace

TEST(Help, TheHelpItemOpensTheGuideTheBuildPutsBesideTheProgram) {
  testsupport::TempProgramFolder program;
  ProgramWindows windows;
  ASSERT_TRUE(windows.Ready());
  DesktopRecorder desktop("file");
  KR_Video_DVD_Author_Form->KRDVDAuthorHelp1->trigger();

  ASSERT_EQ(desktop.opened.size(), 1);
  const QUrl opened = desktop.opened.front();
  ASSERT_TRUE(opened.isLocalFile()) << opened.toString().toStdString();
  const QFileInfo guide(opened.toLocalFile());
  EXPECT_TRUE(guide.isFile()) << guide.filePath().toStdString();
  EXPECT_EQ(guide.absolutePath() + "/", QString::fromStdString(program.Path()));
  const std::string built = testsupport::BuiltProgramFolder() + guide.fileName().toStdString();
  ASSERT_TRUE(QFileInfo(QString::fromStdString(built)).isFile()) << built;
  EXPECT_EQ(testsupport::ReadFile(guide.filePath().toStdString()), testsupport::ReadFile(built));
}

TEST(Help, EveryPictureAndPageTheGuideNamesIsBesideIt) {
  const QDir folder(QString::fromStdString(testsupport::BuiltProgramFolder()));
  const QString html = QString::fromStdString(
      testsupport::ReadFile(folder.filePath("LumoraDVDAuthor.html").toStdString()));
  ASSERT_FALSE(html.isEmpty());

  QStringList missing;
  int pictures = 0;
  for (const QString& target : LinkTargets(html)) {
    if (target.startsWith('#')) {
      if (!html.contains("id=\"" + target.mid(1) + "\"")) missing << target;
      continue;
    }
    const QString path = folder.filePath(target);
    if (target.endsWith(".png")) {
      ++pictures;
      if (QImage(path).isNull()) missing << target;
    } else if (!QFileInfo(path).isFile()) {
      missing << target;
    }
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
  // One picture for each of the program's windows the guide walks through.
  EXPECT_GE(pictures, 12);
}

#include "HelpTest.moc"
