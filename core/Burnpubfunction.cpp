#include "core/Burnpubfunction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

#include "platform/vcl/IniFile.h"
#include "platform/win32/FileSystem.h"

MovieImageList MyMovieImage;
TKR_MovieImage* OldMovieImage = nullptr;
QString s_WorkFolderPath;
GraphGroup* GRAPH = nullptr;
std::vector<DVDChapter> MyDVDChapter;
int g_i_LanguageIndex = 0;
QStringList RegionLanguage;
QStringList LanguageCode;
QStringList CharacterSet;
int i_FileSize[4] = {4300, 4300, 600, 600};
int i_SizePerMin[4] = {30, 30, 22, 13};

namespace {

const QString kConfig = "Config";
const QString kWorkingFolder = "Working Folder";
const QString kNotSetUp = "DVDFOLDER";
const QString kNoFolder = "NOFOLDER";

QString WithSlash(const QString& path) {
  return path.isEmpty() || path.endsWith('/') ? path : path + '/';
}

// The leading decimal number of a text, 0 when it has none.
int LeadingNumber(const QString& text) {
  int i = 0;
  const QString t = text.trimmed();
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  while (i < t.size() && t[i].isDigit()) ++i;
  bool ok = false;
  const int value = t.left(i).toInt(&ok);
  return ok ? value : 0;
}

// A disc size; 0 or below takes the built-in value (the disc-usage bar
// divides by it).
int PositiveSetting(const IniContents& ini, const QString& key, int builtIn) {
  const int value = ini.ReadInteger(kConfig, key, builtIn);
  return value > 0 ? value : builtIn;
}

}  // namespace

QString ProgramFolderPath() { return QString::fromStdString(ProgramFolder()); }
QString ConfigIniPath() { return ProgramFolderPath() + "Config.ini"; }
QString LanguageIniPath() { return ProgramFolderPath() + "Language.ini"; }
QString ResFolder() { return ProgramFolderPath() + "RES/"; }
QString SnapshotFolder() { return ProgramFolderPath() + "Snapshot/"; }
QString HelpFilePath() { return ProgramFolderPath() + "LumoraDVDAuthor.html"; }

QString DefaultWorkingFolder() {
  std::uint64_t best = 0;
  QString bestFolder = QString::fromStdString(HomeFolder());
  for (const LocalFileSystem& fs : LocalFileSystems()) {
    // Whole megabytes in 64 bits; on a tie the earlier file system stays.
    const std::uint64_t megabytes = fs.freeBytes / 1048576;
    if (fs.writable && megabytes > best) {
      best = megabytes;
      bestFolder = QString::fromStdString(fs.mountPoint);
    }
  }
  return WithSlash(bestFolder) + "DVDTemp/";
}

QString GetWorkingFolder() {
  TIniFile ini(ConfigIniPath());
  QString folder = ini.ReadString(kConfig, kWorkingFolder, kNotSetUp);
  if (folder == kNotSetUp) {
    // First run. When the defaults cannot be stored, the computed folder
    // serves this time rather than the marker.
    if (!WriteDefaultConfig()) return DefaultWorkingFolder();
    folder = ini.ReadString(kConfig, kWorkingFolder, kNotSetUp);
    if (folder == kNotSetUp) return DefaultWorkingFolder();
  }
  // An empty entry names no folder at all, and the work would land in the
  // root: it gets the default folder, as a missing one does, and the other
  // settings stay as they are.
  if (folder == kNoFolder || folder.trimmed().isEmpty()) return DefaultWorkingFolder();
  return WithSlash(folder);
}

bool ReadOutputSetup() {
  return LeadingNumber(TIniFile(ConfigIniPath()).ReadString(kConfig, "Output Setup", "1")) != 0;
}

int ReadConvertEngine() {
  return TIniFile(ConfigIniPath()).ReadInteger(kConfig, "Convert Engine", 1);
}

void WriteAddDVDMenu(bool add) {
  TIniFile(ConfigIniPath()).WriteString(kConfig, "Add DVD Menu", add ? "1" : "0");
}

bool WriteDefaultConfig() {
  TIniFile ini(ConfigIniPath());
  const std::pair<QString, QString> defaults[] = {{kWorkingFolder, DefaultWorkingFolder()},
                                                  {"Convert Engine", "0"},
                                                  {"Output Setup", "1"},
                                                  {"Add DVD Menu", "1"},
                                                  {"DVDSize", "4300"},
                                                  {"VCDSize", "600"},
                                                  {"DVDSPM", "30"},
                                                  {"SVCDSPM", "22"},
                                                  {"VCDSPM", "13"}};
  for (const auto& [key, value] : defaults)
    if (!ini.WriteString(kConfig, key, value)) return false;
  return true;
}

void SaveConvertSettings(const QString& folder, int engineIndex, int palFlag) {
  TIniFile ini(ConfigIniPath());
  ini.WriteString(kConfig, kWorkingFolder, folder);
  ini.WriteString(kConfig, "Convert Engine", QString::number(engineIndex));
  ini.WriteString(kConfig, "Output Setup", QString::number(palFlag));
}

void ReadDiscSizes() {
  const IniContents ini(ConfigIniPath());
  i_FileSize[0] = i_FileSize[1] = PositiveSetting(ini, "DVDSize", 4300);
  i_FileSize[2] = i_FileSize[3] = PositiveSetting(ini, "VCDSize", 600);
  i_SizePerMin[0] = i_SizePerMin[1] = ini.ReadInteger(kConfig, "DVDSPM", 30);
  i_SizePerMin[2] = ini.ReadInteger(kConfig, "SVCDSPM", 22);
  i_SizePerMin[3] = ini.ReadInteger(kConfig, "VCDSPM", 13);
}

QString LocaleLanguageName(QLocale::Language language) {
  if (language == QLocale::C) return QLocale::languageToString(QLocale::English);
  return QLocale::languageToString(language);
}

QString UserLocaleLanguage() { return LocaleLanguageName(QLocale::system().language()); }

void LoadLanguageIni() { LoadLanguageIniFor(UserLocaleLanguage()); }

void LoadLanguageIniFor(const QString& locale) {
  // Several hundred keys: the file is read once for all of them.
  const IniContents ini(LanguageIniPath());
  const int count = std::clamp(ini.ReadInteger("RegionCount", "Region", 1), 1, 256);
  RegionLanguage.clear();
  LanguageCode.clear();
  CharacterSet.clear();
  g_i_LanguageIndex = count > 1 ? 1 : 0;
  for (int n = 0; n < count; ++n) {
    const QString key = "Region" + QString::number(n);
    RegionLanguage << ini.ReadString("RegionLanguage", key, "English");
    LanguageCode << ini.ReadString("LanguageCode", key, "EN");
    CharacterSet << ini.ReadString("CharacterSet", key, "ISO-8859-1");
    if (RegionLanguage.back() == locale) g_i_LanguageIndex = n;
  }
}

bool CreateSystemFolders() {
  for (const QString& folder : {ResFolder(), SnapshotFolder()})
    if (!CreateDir(folder.toStdString())) return false;
  return true;
}

void ClearFolder(const QString& folder, bool recurse) {
  if (folder.isEmpty() || !QFileInfo(folder).isAbsolute()) return;
  const QString base = WithSlash(folder);
  // The folder itself must be a real folder, not a link to one.
  struct stat st {};
  const QString bare = base.size() > 1 ? base.chopped(1) : base;
  if (lstat(bare.toStdString().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const QStringList entries =
      QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QString& name : entries) {
    const std::string path = (base + name).toStdString();
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (recurse) ClearFolder(base + name, true);
    } else {
      // A link is removed itself; what it points to is never touched.
      unlink(path.c_str());
    }
  }
}
