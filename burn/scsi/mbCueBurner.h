// TCueBurner: burns a CD image described by a cue file (the SVCD/VCD
// CUE/BIN image). It is the optical drive device plus an in-memory model of
// the image (files, tracks, index points), the MMC cue sheet and write
// queue built from it, and the burn itself: a read-ahead cache thread and a
// writer thread that ends every burn with OnWriteDone, once.
//
// OnWriteDone is raised on the writer thread (or on the caller's thread when
// BurnCD fails on a cache error); handlers bring it to the GUI thread before
// they touch windows or files.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "burn/scsi/Mbconst.h"
#include "burn/scsi/mbDrvLib.h"

class TCueCacheThread;
class TThreadedWrite;
class TCueBurner;

enum TTrackType : std::uint8_t {
  ttAudio,
  ttCDG,
  ttMode1_2048,
  ttMode1_2352,
  ttMode2_2336,
  ttMode2_2352,
  ttCDI2336,
  ttCDI2352,
  ttNone
};

enum TFileType : std::uint8_t {
  ftWave,
  ftMP3,
  ftBinary,
  ftMotorola,
  ftAIFF,
  ftPreGap,
  ftPostGap,
  ftNone
};

struct TTrack {
  std::uint8_t Reserved = 0;
  TTrackType TrackType = ttNone;
  bool DCP = false;
  bool Data = false;
  bool FourCH = false;
  bool PRE = false;
  std::uint32_t PreGap = 0;
  std::uint32_t PostGap = 0;
  std::int8_t IndexCount = 0;
};

struct TFiles {
  static constexpr int kMaxIndices = 10000;
  std::string FileName;
  TFileType FileType = ftNone;
  std::int64_t Size = 0;  // sectors
  std::uint32_t DataOffset = 0;
  std::vector<std::unique_ptr<TTrack>> Tracks;
  std::int32_t IndexCount = 0;
  std::vector<std::uint32_t> IndexStart;
  std::vector<std::uint32_t> IndexLength;
};

// One entry of the write queue: bytes of a file, or zero bytes (no name).
struct TFilesQue {
  std::string FileName;
  TFileType FileType = ftNone;
  TTrackType TrackType = ttNone;
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  bool EndOfTrack = false;
};

using TWriteDoneEvent = std::function<void(TCueBurner* Sender, const std::string& Error)>;

class TCueBurner : public TSCSIDevice {
 public:
  static constexpr int kMaxCueEntries = 256;
  static constexpr int kMaxQueueEntries = 256;
  static constexpr std::int64_t kPreGapBytes = 352800;  // 150 sectors of 2352
  // The last sector a cue sheet can name: 99:59:74.
  static constexpr std::int64_t kLastImageSector = 99 * 4500 + 59 * 75 + 74;

  TCueBurner();
  ~TCueBurner() override;

  // Cue file reader and image model. LoadCueFile is false at the first
  // error, with ErrorText set (or a debug message); an image whose lead-out
  // would lie past 99:59:74 is refused with CUEFILE_ERR_2 naming the FILE or
  // gap that goes past it, what a CD cannot number (a 100th track, a 100th
  // index point in a track, an index number beyond 99) with CUEFILE_ERR_2
  // naming the number, and a track without any index point (it would have
  // no INDEX 01) with CUEFILE_ERR_5. The index numbers written in the file
  // are not used: the sheet numbers each track's points itself.
  bool LoadCueFile(const std::string& path);
  bool AddFile(const std::string& name, TFileType type);
  void AddTrack(TTrackType type);
  bool AddIndexMSF(std::uint32_t minute, std::uint32_t second, std::uint32_t frame);
  bool AddIndexLBA(std::uint32_t sector);
  bool SetPreGap(std::uint32_t sectors);
  bool SetPostGap(std::uint32_t sectors);
  bool SetGapsMSF(std::uint32_t preM, std::uint32_t preS, std::uint32_t preF, std::uint32_t postM,
                  std::uint32_t postS, std::uint32_t postF);
  bool SetFlags(bool dcp, bool pre, bool fourCh);
  bool ClearAll();
  static bool ValidWave(const std::string& path);
  static std::int64_t AudioFileSize(const std::string& path, std::uint32_t& dataOffset);
  static std::string LBA2MSFStr(std::uint32_t sector);
  const std::vector<std::unique_ptr<TFiles>>& Files() const { return FFiles; }

  // Cue sheet and write queue: 0, -2 when a file has no track, -1 when the
  // image cannot be written (a table would overflow, a track's sector form
  // does not fit the write method, a file's first index point is not its
  // first sector, or the lead-out lies past 99:59:74).
  std::int16_t BuildCueSheet();
  // Appends one 8-byte entry; the new count, or -1 when the sheet is full.
  int AddToCueSheet(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                    std::uint8_t b4, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7);
  bool SetWriteParamsAudio(bool underrun, bool sessionOpen, std::uint16_t unused, bool audio,
                           bool copy, std::uint8_t sessionFormat);

  // The burn.
  bool Writable();
  // Starts the burn: true once the writer thread runs; the outcome comes
  // through OnWriteDone.
  bool BurnCD();
  // Why the last BurnCD did not start, where the burner has a text of its
  // own for it: CUEBUILD_ERR for an image whose cue sheet cannot be built.
  // Empty otherwise: after a start, for a disc that is not writable, and
  // for a cache failure, which OnWriteDone reports.
  const std::string& StartError() const { return startError_; }
  bool DoBurn();
  // Asks the writer to stop at its next block; safe from any thread.
  void Abort() { AbortWrite = true; }
  int BufferProgress() const;
  // Times the writer found the cache empty since the first block
  // (read-ahead running dry), for the benchmark.
  std::int64_t CacheEmptyTakes() const;

  void SetCacheSize(std::int64_t bytes);
  std::int64_t CacheSize() const { return cacheSize_; }
  void SetVersion(const std::string&) {}
  const std::string& Version() const { return version_; }
  std::int64_t BytesWritten() const { return bytesWritten_; }
  std::int64_t TotalBytes() const { return totalBytes_; }
  std::string CurrentFile() const;

  std::array<std::uint8_t, 54> WriteParamsPage{};
  TWriteDoneEvent OnWriteDone;
  std::string CDTitle;
  std::string CDSongWriter;
  std::string CDPerformer;
  std::string CDCatalog;
  std::string ErrorText;
  TTrack* CurrentTrack = nullptr;
  std::uint32_t LastIndexLBA = 0;
  bool PerformOPC = false;

  std::vector<std::unique_ptr<TFiles>> FFiles;
  TFiles* LastFile = nullptr;
  std::array<std::array<std::uint8_t, 8>, kMaxCueEntries> CueSheet{};
  int CueIndex = 0;
  std::array<TFilesQue, kMaxQueueEntries> Que{};
  int QueIndex = 0;
  std::atomic<bool> AbortWrite{false};

 private:
  friend class TThreadedWrite;
  static bool ReadLine(std::istream& in, std::string& line);
  bool LoadCueLine(const std::string& line, const std::string& cueFolder);
  bool GrowImage(std::int64_t sectors, const std::string& field);
  bool CurrentFileHasTrack() const;
  bool TrackEnds();
  bool CueError(const TResStringRec& message, const std::string& argument = std::string());
  bool FileLine(const std::string& rest, const std::string& cueFolder);
  bool TrackLine(const std::string& rest);
  bool IndexLine(const std::string& rest);
  bool FlagsLine(const std::string& rest);
  bool GapLine(const std::string& keyword, const std::string& rest);
  bool SkippedLine(const std::string& keyword, const std::string& rest);
  bool AddQueue(const TFilesQue& entry);
  std::int16_t BuildFile(TFiles& file, std::int64_t& position, int& trackNumber, bool& firstTrack,
                         std::uint8_t dataForm);
  void SetCurrentFile(const std::string& name);

  std::int64_t imageSectors_ = 0;  // files and gaps read so far
  int tracksRead_ = 0;
  std::int64_t cacheSize_ = 0;
  std::string version_ = "1.20.0";
  std::atomic<std::int64_t> bytesWritten_{0};
  std::int64_t totalBytes_ = 0;
  std::string startError_;
  mutable std::mutex currentFileMutex_;
  std::string currentFile_;
  std::unique_ptr<TCueCacheThread> cache_;
  std::unique_ptr<TThreadedWrite> writer_;
};

// How a track's sectors are written: the bytes per sector in the image and
// on the wire, and whether the method can write them at all.
struct TSectorForm {
  bool supported = false;
  int fileBytes = 2352;
  int writtenBytes = 0;
};
TSectorForm SectorForm(TWriteMethod method, TFileType file, TTrackType track);
