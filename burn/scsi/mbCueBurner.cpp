// TCueBurner: the cue sheet and write queue built from the image model, the
// write parameters page of a burn, and the burn start.
#include "burn/scsi/mbCueBurner.h"

#include <cmath>

#include "burn/scsi/ByteOrder.h"
#include "burn/scsi/Mbconst.h"
#include "burn/scsi/mbCueCache.h"
#include "burn/scsi/mbCueWriter.h"

namespace {

constexpr std::int64_t kRawSector = 2352;
constexpr std::int64_t kMinimumCache = 2097152;
constexpr std::int64_t kCacheUnit = 1048576;

struct DataForms {
  std::uint8_t leadIn, data, leadOut;
};

// The first track of the disc decides these bytes for lead-in, tracks and lead-out alike;
// BuildCueSheet hands the middle one to every track it lays out.
DataForms FormsOf(TTrackType first) {
  switch (first) {
    case ttAudio:
    case ttCDG:
      return {0x01, 0x00, 0x01};
    case ttMode1_2048:
    case ttMode1_2352:
      return {0x14, 0x10, 0x14};
    case ttCDI2352:
      return {0x24, 0x21, 0x24};
    default:
      return {0x24, 0x20, 0x24};
  }
}

// Control flags in the high four bits, ADR 1 in the low ones. An audio track with PRE and DCP
// gives 0x01 + 0x10 + 0x20 = 0x31.
std::uint8_t CtlAdr(const TTrack& track) {
  std::uint8_t value = (track.TrackType == ttAudio || track.TrackType == ttCDG) ? 0x01 : 0x41;
  if (track.PRE) value += 0x10;
  if (track.DCP) value += 0x20;
  if (track.Data) value += 0x40;
  if (track.FourCH) value += 0x80;
  return value;
}

int SectorBytes(TTrackType type) {
  switch (type) {
    case ttMode1_2048:
      return 2048;
    case ttMode2_2336:
    case ttCDI2336:
    case ttCDI2352:
      return 2336;
    default:
      return 2352;
  }
}

}  // namespace

TSectorForm SectorForm(TWriteMethod method, TFileType file, TTrackType track) {
  if (file == ftWave && track != ttAudio) return {};
  if (method == wmTAO) {
    if (file == ftWave && track == ttAudio) return {true, 2352, 2352};
    if (file == ftBinary && track == ttMode2_2352) return {true, 2352, 2332};
    return {};
  }
  switch (track) {
    case ttAudio:
      return {true, 2352, 2352};
    case ttMode1_2352:
      return {true, 2352, 2048};
    case ttMode2_2352:
      return {true, 2352, 2336};
    default:
      return {};
  }
}

TCueBurner::TCueBurner() { UnderrunProtection = true; }

TCueBurner::~TCueBurner() {
  // A burn still running when the component goes is stopped, not orphaned.
  AbortWrite = true;
  // The writer was given a plain pointer to the cache, so it has to go first.
  writer_.reset();
  cache_.reset();
}

int TCueBurner::AddToCueSheet(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                              std::uint8_t b4, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7) {
  if (CueIndex >= kMaxCueEntries) return -1;
  CueSheet[CueIndex] = {b0, b1, b2, b3, b4, b5, b6, b7};
  return ++CueIndex;
}

bool TCueBurner::AddQueue(const TFilesQue& entry) {
  if (QueIndex >= kMaxQueueEntries) return false;
  Que[QueIndex++] = entry;
  return true;
}

// Adds one file's tracks to the sheet and the queue. Position, trackNumber and firstTrack run on
// from file to file; -1 means the image cannot be laid out for this write method.
std::int16_t TCueBurner::BuildFile(TFiles& file, std::int64_t& position, int& trackNumber,
                                   bool& firstTrack, std::uint8_t dataForm) {
  const bool byQueue = WriteMethod != wmTAO;
  // The queue reads a file from its first sector on, while the lead-out
  // counts all of its sectors: sectors before the file's first index point
  // would be written in place of its first track's own (track at once) or
  // be missing from a disc whose lead-out counts them (disc at once).
  if (file.IndexCount == 0 || file.IndexStart.front() != 0) return -1;
  std::int64_t offset = file.FileType == ftWave ? file.DataOffset : 0;
  std::int64_t indexSectors = 0;
  int index = 0;  // the file's index table runs on across its tracks
  const TSectorForm firstForm =
      SectorForm(WriteMethod, FFiles.front()->FileType, FFiles.front()->Tracks.front()->TrackType);
  // Splits the sector number into minute, second and frame at 75 frames a second: 20000 becomes
  // 4:26:50.
  const auto entry = [&](std::uint8_t ctl, int track, int number) {
    const std::uint32_t p = std::uint32_t(position);
    return AddToCueSheet(ctl, std::uint8_t(track), std::uint8_t(number), dataForm, 0,
                         std::uint8_t(p / 4500), std::uint8_t(p / 75 % 60),
                         std::uint8_t(p % 75)) > 0;
  };
  for (const auto& trackPtr : file.Tracks) {
    const TTrack& track = *trackPtr;
    const TSectorForm form = SectorForm(WriteMethod, file.FileType, track.TrackType);
    // Disc at once needs one written sector size for the whole disc, set by its first track.
    if (!form.supported || (byQueue && form.writtenBytes != firstForm.writtenBytes)) return -1;
    ++trackNumber;
    const std::uint8_t ctl = CtlAdr(track);
    const std::int64_t z = SectorBytes(track.TrackType);
    int number = 1;
    // A PreGap is not in the file: position moves on, offset does not. The first track gets no
    // INDEX 00 entry here because BuildCueSheet has already made one.
    if (track.PreGap != 0) {
      if (byQueue && !AddQueue({"", ftPreGap, ttNone, 0, track.PreGap * z, false})) return -1;
      if (!firstTrack && !entry(ctl, trackNumber, 0)) return -1;
      position += track.PreGap;
    } else if (!firstTrack && file.FileType != ftWave) {
      // A later track with two or more index points has its pre-gap in the file, so its numbering
      // starts at INDEX 00; a single point is INDEX 01.
      number = track.IndexCount == 1 ? 1 : 0;
    }
    const std::int64_t trackStart = offset;
    std::int64_t trackBytes = 0, indexOneOffset = trackStart;
    for (int k = 0; k < track.IndexCount; ++k, ++index) {
      const std::int64_t length = file.IndexLength[index];
      trackBytes += length * z;
      if (byQueue && !AddQueue({file.FileName, ftNone, track.TrackType, offset, length * z, false}))
        return -1;
      if (number == 1) indexOneOffset = offset;
      if (!entry(ctl, trackNumber, number)) return -1;
      position += length;
      offset += length * z;
      indexSectors += length;
      ++number;
    }
    if (!byQueue) {
      // The drive lays down a later track's pre-gap itself: such a track
      // goes from its INDEX 01 to its end, whatever the pre-gap's length.
      // What is queued is what the writer takes.
      const std::int64_t from = trackNumber == 1 ? trackStart : indexOneOffset;
      // Example: a later track with 150 sectors before INDEX 01 and 10000 from there on has 10150
      // * 2352 bytes; 352800 are skipped and 23520000 queued.
      const std::int64_t size = trackStart + trackBytes - from;
      if (!AddQueue({file.FileName, file.FileType, track.TrackType, from, size, false})) return -1;
      totalBytes_ += size;
    }
    // A post-gap gets no sheet entry; it shifts what follows and, in disc at once, is queued as an
    // entry without a file name.
    if (track.PostGap != 0) {
      position += track.PostGap;
      if (byQueue && !AddQueue({"", ftPostGap, track.TrackType, 0, track.PostGap * z, false}))
        return -1;
    }
    // Marked after the post-gap is queued, so that the mark lands on the track's last entry.
    if (QueIndex > 0) Que[QueIndex - 1].EndOfTrack = true;
    firstTrack = false;
  }
  // Adds sectors of the file that no index length covered, so that the next file or the lead-out
  // starts behind them.
  position += file.Size - indexSectors;
  return 0;
}

// -2 means a file without tracks, -1 an image that cannot be laid out. With no files it returns 0
// and an empty queue, which BurnCD rejects by its own test of QueIndex.
std::int16_t TCueBurner::BuildCueSheet() {
  QueIndex = 0;
  CueIndex = 0;
  totalBytes_ = 0;
  if (FFiles.empty()) return 0;
  const TFiles& firstFile = *FFiles.front();
  if (firstFile.Tracks.empty()) return -2;
  const TTrack& firstTrack = *firstFile.Tracks.front();
  const DataForms forms = FormsOf(firstTrack.TrackType);
  if (WriteMethod != wmTAO)
    AddQueue({"", firstFile.FileType, firstTrack.TrackType, 0, kPreGapBytes, false});
  // The image starts behind the 150 sectors of the first pre-gap, at 00:02:00.
  std::int64_t position = 150;
  const std::uint8_t firstCtl = CtlAdr(firstTrack);
  AddToCueSheet(firstCtl, 0, 0, forms.leadIn, 0, 0, 0, 0);
  AddToCueSheet(firstCtl, 1, 0, forms.data, 0, 0, 0, 0);
  bool isFirstTrack = true;
  int trackNumber = 0;
  const TTrack* lastTrack = &firstTrack;
  for (const auto& file : FFiles) {
    if (file->Tracks.empty()) return -2;
    if (const std::int16_t result =
            BuildFile(*file, position, trackNumber, isFirstTrack, forms.data))
      return result;
    lastTrack = file->Tracks.back().get();
  }
  // Times past 99:59:74 would wrap in the sheet's minute byte.
  if (position > kLastImageSector) return -1;
  const std::uint32_t p = std::uint32_t(position);
  if (AddToCueSheet(CtlAdr(*lastTrack), 0xAA, 1, forms.leadOut, 0, std::uint8_t(p / 4500),
                    std::uint8_t(p / 75 % 60), std::uint8_t(p % 75)) < 0)
    return -1;
  // Track at once counts the queued tracks plus the first pre-gap, which
  // the writer's count starts with.
  if (WriteMethod == wmTAO)
    totalBytes_ += kPreGapBytes;
  else
    totalBytes_ = position * kRawSector;
  return 0;
}

// Reads the drive's write parameters page, changes the fields of this burn and sends it back, so
// that bytes not touched here keep the drive's values. False when either step fails.
bool TCueBurner::SetWriteParamsAudio(bool underrun, bool sessionOpen, std::uint16_t, bool audio,
                                     bool copy, std::uint8_t sessionFormat) {
  std::array<std::uint8_t, 512> sense{};
  if (!ModeSense10(0x05, sense, 512, false)) return false;
  // The page follows the 8-byte header directly, or after an 8-byte block descriptor; the mask
  // drops the top two bits of the page code byte before comparing.
  const int start = (sense[16] & 0x3F) == 0x05 ? 16 : 8;
  std::copy_n(sense.begin() + start, WriteParamsPage.size(), WriteParamsPage.begin());
  auto& p = WriteParamsPage;
  const bool tao = WriteMethod == wmTAO;
  PutBE32(&p[10], 0);
  const bool bufe = Capabilities.Contains(dcUnderrunProtection) && underrun;
  p[2] = std::uint8_t((tao ? 1 : 2) | (bufe ? 0x40 : 0));
  p[3] = 4;
  p[4] = tao ? 13 : 0;
  if (!tao) p[8] = audio ? 0 : sessionFormat;
  p[9] = 0;
  PutBE16(&p[14], 150);
  if (tao && audio) {
    p[3] = std::uint8_t(0xC0 + (copy ? 0x10 : 0));
    p[8] = 0;
    p[4] = 0;
  } else if (tao) {
    p[8] = sessionFormat;
    p[3] = 4;
    p[4] = 13;
  }
  // The top two bits let a further session follow. In track at once, audio with copy set arrives
  // here as 0xD0: it stays so with sessionOpen in a real burn, else it becomes 0x10.
  if (!TestWrite && sessionOpen)
    p[3] |= 0xC0;
  else if ((p[3] & 0xC0) == 0xC0)
    p[3] &= 0x3F;
  if (TestWrite) p[2] |= 0x10;
  std::array<std::uint8_t, 8 + 258> list{};
  std::copy(p.begin(), p.end(), list.begin() + 8);
  // Eight header bytes, two for page code and length, and the p[1] bytes after them; even 255
  // gives 265, which fits the 266-byte list.
  return ModeSelect10(list.data(), DWORD(p[1]) + 10);
}

bool TCueBurner::Writable() { return ReadDiscInformation() && !DiscFields().Closed(); }

// Blocks until the cache is ready, then starts the writer and returns; true means the burn has
// begun, not that it succeeded.
bool TCueBurner::BurnCD() {
  if (writer_ && !writer_->Finished()) return false;
  writer_.reset();
  cache_.reset();
  AbortWrite = false;
  bytesWritten_ = 0;
  startError_.clear();
  if (!Writable()) {
    DebugMsg(">>> DISC IS NOT WRITABLE", 4);
    if (DiscFields().Erasable()) DebugMsg(">>> BUT DISC IS ERASABLE, ERASE IT FIRST", 4);
    return false;
  }
  // An image that cannot be laid out, or has nothing to write, is no burn.
  if (BuildCueSheet() != 0 || QueIndex == 0) {
    startError_ = LoadResString(CUEBUILD_ERR);
    DebugMsg(">>> " + startError_, 4);
    return false;
  }
  cache_ = std::make_unique<TCueCacheThread>(
      cacheSize_, std::vector<TFilesQue>(Que.begin(), Que.begin() + QueIndex), kPreGapBytes,
      totalBytes_, SharedSleeper());
  for (;;) {
    Sleeper().Sleep(100);
    // An abort given meanwhile reaches the writer, which stops before its
    // first write and still runs the end sequence.
    if (cache_->Ready() || AbortWrite) return DoBurn();
    const std::string error = cache_->ErrorText();
    if (!error.empty()) {
      SetCurrentFile(cache_->CurrentFile());
      if (OnWriteDone) OnWriteDone(this, error);
      return false;
    }
  }
}

bool TCueBurner::DoBurn() {
  writer_ = std::make_unique<TThreadedWrite>(this, cache_.get());
  writer_->Resume();
  return true;
}

// Rounded to the nearest percent: 3 MB in an 8 MB cache is 37.5 and gives 38.
int TCueBurner::BufferProgress() const {
  if (!cache_ || cacheSize_ <= 0) return 0;
  return int(std::lround(double(cache_->BufferedBytes()) * 100.0 / double(cacheSize_)));
}

std::int64_t TCueBurner::CacheEmptyTakes() const { return cache_ ? cache_->EmptyTakes() : 0; }

// Raised to 2 MB first, then cut to whole megabytes: 5000000 becomes 4194304. The new size reaches
// the cache that the next BurnCD builds.
void TCueBurner::SetCacheSize(std::int64_t bytes) {
  bytes = std::max(bytes, kMinimumCache);
  cacheSize_ = bytes / kCacheUnit * kCacheUnit;
}

std::string TCueBurner::CurrentFile() const {
  std::lock_guard lock(currentFileMutex_);
  return currentFile_;
}

// Shares its lock with CurrentFile, so a reader on another thread never copies a name that is half
// changed.
void TCueBurner::SetCurrentFile(const std::string& name) {
  std::lock_guard lock(currentFileMutex_);
  currentFile_ = name;
}
