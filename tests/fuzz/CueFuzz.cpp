// Cue files as the CD burner reads them, then the cue sheet and write queue
// built from what was read, for each write method. The images the input may
// name ("a.bin", "b.bin", "song.wav") stand beside it.
#include <cstring>
#include <set>

#include "burn/scsi/mbCueBurner.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

std::string Wave(int sectors) {
  unsigned char header[44] = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                              'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                              2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,
                              0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
  const std::uint32_t bytes = std::uint32_t(sectors) * 2352;
  std::memcpy(header + 40, &bytes, 4);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) +
         std::string(bytes, '\0');
}

void MakeImages() {
  fuzzfiles::WriteInput("a.bin", std::string(2352 * 300, '\x5A'));
  fuzzfiles::WriteInput("b.bin", std::string(2352 * 20, '\x33'));
  fuzzfiles::WriteInput("song.wav", Wave(40));
}

// Every time in the sheet is a CD time: minutes below 100, seconds below 60,
// frames below 75. Every entry names a track from 1 to 99 (0 the lead-in,
// 0xAA the lead-out) and an index from 0 to 99, and every track has an
// index 1, where it starts.
void CheckSheet(const TCueBurner& burner) {
  std::set<int> tracks, started;
  for (int i = 0; i < burner.CueIndex; ++i) {
    const auto& entry = burner.CueSheet[std::size_t(i)];
    fuzzfiles::Require(entry[5] < 100 && entry[6] < 60 && entry[7] < 75,
                       "cue sheet times stay within 99:59:74");
    fuzzfiles::Require(entry[1] <= 99 || entry[1] == 0xAA, "track numbers stay within 99");
    fuzzfiles::Require(entry[2] <= 99, "index numbers stay within 99");
    if (entry[1] == 0 || entry[1] == 0xAA) continue;
    tracks.insert(entry[1]);
    if (entry[2] == 1) started.insert(entry[1]);
  }
  fuzzfiles::Require(tracks == started, "every track has an index 1");
}

// Disc at once writes the whole queue from the first pre-gap on: it holds
// as many bytes as the sheet's lead-out counts.
void CheckQueue(const TCueBurner& burner) {
  std::int64_t bytes = 0;
  for (int i = 0; i < burner.QueIndex; ++i) bytes += burner.Que[std::size_t(i)].Size;
  fuzzfiles::Require(bytes == burner.TotalBytes(), "the queue fills the disc to its lead-out");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool images = (MakeImages(), true);
  static TCueBurner burner;
  (void)images;
  const std::string path = fuzzfiles::WriteInput("fuzz.cue", data, size);
  if (!burner.LoadCueFile(path)) return 0;
  for (TWriteMethod method : {wmSAO, wmTAO}) {
    burner.WriteMethod = method;
    const std::int16_t result = burner.BuildCueSheet();
    fuzzfiles::Require(result == 0 || result == -1 || result == -2, "BuildCueSheet's results");
    if (result != 0) continue;
    CheckSheet(burner);
    if (method == wmSAO) CheckQueue(burner);
  }
  return 0;
}
