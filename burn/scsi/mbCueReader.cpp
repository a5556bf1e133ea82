// The cue file reader and the image model: files, their tracks and the
// index points of each track.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "burn/scsi/ByteOrder.h"
#include "burn/scsi/Mbconst.h"
#include "burn/scsi/mbCueBurner.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr std::int64_t kRawSector = 2352;
// A CD holds tracks 1 to 99 and, in each, index numbers 0 to 99. The cue
// sheet numbers a track's index points in order from 1 (from 0 where the
// first one is a pre-gap), so a track can keep 99 of them.
constexpr int kMaxTracks = 99;
constexpr int kMaxTrackIndices = 99;
// No line of a cue file is longer (a path is at most 4096 bytes); a longer
// one means the file is no cue file, and is not read on.
constexpr std::size_t kMaxLineBytes = 8192;

std::string Trim(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text up to the first blank, and the text after it.
std::pair<std::string, std::string> SplitFirst(const std::string& text) {
  const auto it = std::find_if(text.begin(), text.end(), IsBlank);
  if (it == text.end()) return {text, std::string()};
  return {std::string(text.begin(), it), std::string(it + 1, text.end())};
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string CutAt(const std::string& text, const char* stops) {
  return text.substr(0, text.find_first_of(stops));
}

// A time "mm:ss:ff" in sectors (75 frames per second), read by its columns:
// minutes in characters 1-2, seconds in 4-5, frames in 7-8; what stands
// between and after them is not read. Nothing when a column is not two
// digits.
std::optional<std::uint32_t> ParseTime(const std::string& field) {
  if (field.size() < 8) return std::nullopt;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!std::isdigit(static_cast<unsigned char>(field[i]))) return std::nullopt;
  const auto two = [&](int at) {
    return std::uint32_t((field[at] - '0') * 10 + field[at + 1] - '0');
  };
  return two(0) * 4500 + two(3) * 75 + two(6);
}

// An index number as a cue file writes it: one or two digits.
std::optional<int> IndexNumber(const std::string& word) {
  if (word.empty() || word.size() > 2) return std::nullopt;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return std::stoi(word);
}

std::string TwoDigits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string FileNamePart(const std::string& name) {
  const auto sep = name.find_last_of("/\\");
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

// The image file a FILE line names: relative names belong to the cue file's
// folder; a name not found as written is looked for there by its file-name
// part. Only regular files count.
std::string ResolveImageFile(const std::string& name, const std::string& cueFolder) {
  const std::string asWritten = !name.empty() && name[0] == '/' ? name : cueFolder + name;
  if (FileExists(asWritten)) return asWritten;
  const std::string beside = cueFolder + FileNamePart(name);
  return FileExists(beside) ? beside : std::string();
}

}  // namespace

std::string TCueBurner::LBA2MSFStr(std::uint32_t sector) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", sector / 4500, sector / 75 % 60, sector % 75);
  return text;
}

bool TCueBurner::ValidWave(const std::string& path) {
  unsigned char header[57]{};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  return std::equal(header, header + 4, "RIFF") && std::equal(header + 8, header + 12, "WAVE") &&
         GetLE16(header + 22) == 2 && GetLE32(header + 24) == 44100 && GetLE16(header + 34) == 16;
}

std::int64_t TCueBurner::AudioFileSize(const std::string& path, std::uint32_t& dataOffset) {
  unsigned char header[20]{};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const std::uint32_t formatSize = GetLE32(header + 16);
  dataOffset = formatSize == 18 ? 50 : formatSize == 16 ? 44 : 36;
  const std::int64_t bytes = std::int64_t(FileSize(path).value_or(0)) - dataOffset - 8;
  return bytes <= 0 ? 0 : (bytes + kRawSector - 1) / kRawSector;
}

bool TCueBurner::ClearAll() {
  FFiles.clear();
  LastFile = nullptr;
  CurrentTrack = nullptr;
  CueIndex = 0;
  QueIndex = 0;
  return true;
}

bool TCueBurner::AddFile(const std::string& name, TFileType type) {
  auto file = std::make_unique<TFiles>();
  file->FileName = name;
  file->FileType = type;
  if (type == ftWave) {
    if (!ValidWave(name)) return false;
    file->Size = AudioFileSize(name, file->DataOffset);
  } else if (type == ftBinary) {
    const auto bytes = FileSize(name);
    if (!bytes || !FileExists(name)) return false;
    file->Size = std::int64_t((*bytes + kRawSector - 1) / kRawSector);
  }
  FFiles.push_back(std::move(file));
  LastIndexLBA = 0;
  return true;
}

void TCueBurner::AddTrack(TTrackType type) {
  if (FFiles.empty()) return;
  auto track = std::make_unique<TTrack>();
  track->TrackType = type;
  LastFile = FFiles.back().get();
  CurrentTrack = track.get();
  LastFile->Tracks.push_back(std::move(track));
}

bool TCueBurner::AddIndexMSF(std::uint32_t minute, std::uint32_t second, std::uint32_t frame) {
  return AddIndexLBA(minute * 4500 + second * 75 + frame);
}

bool TCueBurner::AddIndexLBA(std::uint32_t sector) {
  if (LastFile == nullptr || CurrentTrack == nullptr) return false;
  TFiles& file = *LastFile;
  // Index points rise strictly within a file, and a track keeps at most 100.
  if (file.IndexCount > 0 && sector <= LastIndexLBA) return false;
  if (CurrentTrack->IndexCount >= kMaxTrackIndices) return false;
  if (file.IndexCount >= TFiles::kMaxIndices || std::int64_t(sector) >= file.Size) return false;
  file.IndexStart.push_back(sector);
  file.IndexLength.push_back(std::uint32_t(file.Size - sector));
  if (file.IndexCount > 0) file.IndexLength[file.IndexCount - 1] = sector - LastIndexLBA;
  ++file.IndexCount;
  ++CurrentTrack->IndexCount;
  LastIndexLBA = sector;
  return true;
}

bool TCueBurner::SetPreGap(std::uint32_t sectors) {
  if (CurrentTrack != nullptr) CurrentTrack->PreGap = sectors;
  return true;
}

bool TCueBurner::SetPostGap(std::uint32_t sectors) {
  if (CurrentTrack != nullptr) CurrentTrack->PostGap = sectors;
  return true;
}

bool TCueBurner::SetGapsMSF(std::uint32_t preM, std::uint32_t preS, std::uint32_t preF,
                            std::uint32_t postM, std::uint32_t postS, std::uint32_t postF) {
  SetPreGap(preM * 4500 + preS * 75 + preF);
  return SetPostGap(postM * 4500 + postS * 75 + postF);
}

bool TCueBurner::SetFlags(bool dcp, bool pre, bool fourCh) {
  if (CurrentTrack != nullptr) {
    CurrentTrack->DCP = dcp;
    CurrentTrack->PRE = pre;
    CurrentTrack->FourCH = fourCh;
  }
  return true;
}

bool TCueBurner::CueError(const TResStringRec& message, const std::string& argument) {
  ErrorText = FormatResString(message, {argument});
  return false;
}

bool TCueBurner::LoadCueFile(const std::string& path) {
  ClearAll();
  imageSectors_ = 0;
  tracksRead_ = 0;
  // Only a regular file is opened: a pipe or a device would block the
  // caller or never end.
  if (!FileExists(path)) return CueError(CUEFILE_ERR_3);
  std::ifstream in(path, std::ios::binary);
  if (!in) return CueError(CUEFILE_ERR_3);
  const std::string folder = FolderOf(path);
  std::string line;
  while (ReadLine(in, line)) {
    if (line.size() > kMaxLineBytes) return CueError(CUEFILE_ERR_4, line.substr(0, 16));
    if (!LoadCueLine(Trim(line), folder)) return false;
  }
  return TrackEnds();
}

bool TCueBurner::ReadLine(std::istream& in, std::string& line) {
  line.clear();
  char c;
  bool any = false;
  while (in.get(c)) {
    any = true;
    if (c == '\n') return true;
    line.push_back(c);
    // Past the longest line the caller stops reading.
    if (line.size() > kMaxLineBytes) return true;
  }
  return any;
}

bool TCueBurner::GrowImage(std::int64_t sectors, const std::string& field) {
  // Every time of the cue sheet, the lead-out's last, must be a CD time
  // below 100 minutes; a larger image would wrap them.
  imageSectors_ += sectors;
  if (150 + imageSectors_ > kLastImageSector) return CueError(CUEFILE_ERR_2, field);
  return true;
}

bool TCueBurner::TrackEnds() {
  // A track needs an index point: the sheet numbers its points itself, and
  // without one the track would have no INDEX 01, no start on the disc.
  if (tracksRead_ == 0 || CurrentTrack->IndexCount > 0) return true;
  return CueError(CUEFILE_ERR_5, TwoDigits(tracksRead_));
}

bool TCueBurner::CurrentFileHasTrack() const {
  return CurrentTrack != nullptr && !FFiles.empty() && LastFile == FFiles.back().get();
}

bool TCueBurner::LoadCueLine(const std::string& line, const std::string& cueFolder) {
  const auto [word, rest] = SplitFirst(line);
  const std::string keyword = Upper(word);
  if (keyword.empty()) return true;
  if (keyword == "FILE") return FileLine(Trim(rest), cueFolder);
  if (keyword == "TRACK") return TrackLine(rest);
  if (keyword == "INDEX") return IndexLine(rest);
  if (keyword == "FLAGS") return FlagsLine(rest);
  if (keyword == "PREGAP" || keyword == "POSTGAP") return GapLine(keyword, rest);
  if (keyword == "TITLE" || keyword == "PERFORMER" || keyword == "SONGWRITER" || keyword == "ISRC")
    return SkippedLine(keyword, rest);
  return CueError(CUEFILE_ERR_4, keyword);
}

bool TCueBurner::FileLine(const std::string& rest, const std::string& cueFolder) {
  if (!TrackEnds()) return false;
  std::string name, typeWord;
  if (!rest.empty() && rest[0] == '"') {
    const auto close = rest.find('"', 1);
    if (close == std::string::npos) return CueError(CUEFILE_ERR_1);
    name = rest.substr(1, close - 1);
    typeWord = CutAt(Trim(rest.substr(close + 1)), " \t;");
  } else {
    const auto blank = std::find_if(rest.begin(), rest.end(), IsBlank);
    if (blank == rest.end()) return CueError(CUEFILE_ERR_1);
    name = std::string(rest.begin(), blank);
    typeWord = Upper(CutAt(Trim(std::string(blank, rest.end())), " \t;"));
  }
  const std::string resolved = ResolveImageFile(name, cueFolder);
  if (resolved.empty()) return CueError(CUEFILE_ERR_3);
  const bool added = typeWord == "BINARY" ? AddFile(resolved, ftBinary)
                     : typeWord == "WAVE" ? AddFile(resolved, ftWave)
                                          : false;
  if (!added) {
    DebugMsg(">>> ERROR: GETTING FILE INFO \"" + resolved + "\"", 4);
    return false;
  }
  return GrowImage(FFiles.back()->Size, name);
}

bool TCueBurner::TrackLine(const std::string& rest) {
  if (FFiles.empty()) return CueError(CUEFILE_ERR_4, "TRACK");
  if (!TrackEnds()) return false;
  const std::vector<std::string> words = Words(rest);
  const std::string mode = words.empty() ? std::string() : Upper(CutAt(words.back(), ";"));
  if (tracksRead_ >= kMaxTracks) return CueError(CUEFILE_ERR_2, words.size() > 1 ? words[0] : mode);
  // Only the modes whose image sectors are raw 2352-byte sectors can be
  // written as they stand; the others would be burned with the wrong size.
  static const std::pair<const char*, TTrackType> modes[] = {
      {"AUDIO", ttAudio}, {"MODE1/2352", ttMode1_2352}, {"MODE2/2352", ttMode2_2352}};
  for (const auto& [text, type] : modes) {
    if (mode != text) continue;
    AddTrack(type);
    ++tracksRead_;
    return true;
  }
  return CueError(CUEFILE_ERR_2, mode);
}

bool TCueBurner::IndexLine(const std::string& rest) {
  // Index points, flags and gaps belong to a track of the last FILE line.
  if (!CurrentFileHasTrack()) return CueError(CUEFILE_ERR_4, "INDEX");
  const std::vector<std::string> words = Words(rest);
  if (words.size() < 2) return CueError(CUEFILE_ERR_1);
  const auto number = IndexNumber(words[0]);
  if (!number) return CueError(CUEFILE_ERR_2, words[0]);
  const std::string field = CutAt(words[1], ";");
  const auto sector = ParseTime(field);
  if (!sector) return CueError(CUEFILE_ERR_2, field);
  // An index point past the file's end, or beyond the file's table, has no
  // data to point at; one more than the track can number would be lost.
  if (std::int64_t(*sector) >= LastFile->Size || LastFile->IndexCount >= TFiles::kMaxIndices)
    return CueError(CUEFILE_ERR_2, field);
  if (CurrentTrack->IndexCount >= kMaxTrackIndices) return CueError(CUEFILE_ERR_2, words[0]);
  // An index point earlier than the one before it is passed over.
  AddIndexLBA(*sector);
  return true;
}

bool TCueBurner::FlagsLine(const std::string& rest) {
  if (!CurrentFileHasTrack()) return CueError(CUEFILE_ERR_4, "FLAGS");
  std::vector<std::string> words = Words(Upper(rest));
  if (words.size() > 3) words.resize(3);
  const auto has = [&](const char* flag) {
    return std::find(words.begin(), words.end(), flag) != words.end();
  };
  return SetFlags(has("DCP"), has("PRE"), has("4CH"));
}

bool TCueBurner::GapLine(const std::string& keyword, const std::string& rest) {
  if (!CurrentFileHasTrack()) return CueError(CUEFILE_ERR_4, keyword);
  const std::vector<std::string> words = Words(Trim(rest));
  if (words.empty()) return CueError(CUEFILE_ERR_1);
  const std::string field = CutAt(words[0], ";");
  const auto sectors = ParseTime(field);
  if (!sectors) return CueError(CUEFILE_ERR_2, field);
  const bool pre = keyword == "PREGAP";
  const std::uint32_t before = pre ? CurrentTrack->PreGap : CurrentTrack->PostGap;
  if (!GrowImage(std::int64_t(*sectors) - before, field)) return false;
  return pre ? SetPreGap(*sectors) : SetPostGap(*sectors);
}

bool TCueBurner::SkippedLine(const std::string& keyword, const std::string& rest) {
  const std::string argument = Trim(rest);
  if (!argument.empty() && argument[0] == '"' && argument.find('"', 1) == std::string::npos)
    return CueError(CUEFILE_ERR_1);
  DebugMsg(">>>  \"" + keyword + "\" COMMAND NOT SUPPORTED YET", 0);
  return true;
}
