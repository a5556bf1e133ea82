// Disc information and capacity: sessions and status of the loaded disc,
// whether it can be erased, and its free, used and total 2048-byte blocks.
#include <cstring>

#include "burn/scsi/ByteOrder.h"
#include "burn/scsi/mbDrvLib.h"

namespace {

// Answers questions about the loaded disc by querying the drive and falling back to another
// command when one fails or gives an unusable value. The block counts first read the disc type,
// then PrepareBlockCount selects write parameters and refreshes DiscInfo, and only then does the
// CD or DVD helper run. The DVD helpers for free and used blocks depend on that order, as they
// take the track number from DiscInfo. DiscInfo, TrackInfo, buf1 and buf2 are shared and
// overwritten by later queries. A count of 0 may mean a failed query as well as no blocks.
constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;

std::uint32_t BlocksOfTime(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f) {
  // A second has 75 frames: 79:59:74 gives 355500 + 4425 + 74 = 359999. The two-second lead before
  // block 0 is not subtracted.
  return h * 270000 + m * 4500 + s * 75 + f;
}

const char* MediumNameOfProfile(std::uint16_t profile) {
  switch (profile) {
    case 0x01:
      return "Non-removable disk";
    case 0x02:
      return "Removable disk";
    case 0x03:
      return "MO Eraseable";
    case 0x04:
      return "MO Write Once";
    case 0x05:
      return "AS-MO";
    case 0x08:
      return "CD-ROM";
    case 0x09:
      return "CD-R";
    case 0x0A:
      return "CD-RW";
    case 0x10:
      return "DVD-ROM";
    case 0x11:
      return "DVD-R";
    case 0x12:
      return "DVD-RAM";
    case 0x13:
      return "DVD-RW Restricted Overwrite";
    case 0x14:
      return "DVD-RW Sequential Recording";
    case 0x1A:
      return "DVD+RW";
    case 0x1B:
      return "DVD+R";
    case 0x20:
      return "DDCD-ROM";
    case 0x21:
      return "DDCD-R";
    case 0x22:
      return "DDCD-RW";
    default:
      return "???????";
  }
}

bool ErasableProfile(std::uint16_t profile) {
  return profile == 0x03 || profile == 0x0A || profile == 0x13 || profile == 0x14 ||
         profile == 0x1A || profile == 0x22;
}

}  // namespace

std::int16_t TSCSIDevice::DiscStatus() {
  // Failure is -1 because 0 is a real answer, an empty disc.
  return ReadDiscInformation() ? std::int16_t(DiscFields().DiscStatus()) : -1;
}

std::int16_t TSCSIDevice::LastSessionStatus() {
  return ReadDiscInformation() ? std::int16_t(DiscFields().LastSessionState()) : -1;
}

std::uint16_t TSCSIDevice::SessionsOnDisc() {
  if (!ReadDiscInformation() || DiscFields().DiscStatus() == 0) return 0;
  std::uint16_t sessions = DiscFields().Sessions();
  // The drive also counts a last session that is still empty. Two sessions with the last one empty
  // therefore give 1.
  if (DiscFields().LastSessionState() == 0 && sessions > 0) --sessions;
  return sessions;
}

bool TSCSIDevice::Erasable() {
  if (ReadDiscInformation()) return DiscFields().Erasable();
  // Without disc information the medium type decides. This path also updates MediumIs, which
  // SetClosedDiscParams later reads.
  MediumIs = DiscType();
  const unsigned m = MediumIs;
  return m == mtDVDRAM || m == mtDVDRWRestricted || m == mtDVDRWSequential || m == mtDVDPLUSRW;
}

bool TSCSIDevice::GetFormatCapacity(std::uint32_t& blocks, std::uint32_t& blockSize) {
  std::uint8_t* a = buf1.data();
  // The cleared 28 bytes are the 4-byte header and the three 8-byte entries examined below, so a
  // short answer cannot expose old data.
  std::memset(a, 0, 28);
  if (!Run({.opcode = mmc::kReadFormatCapacities, .buffer = a, .bufferLength = 248},
           [](std::uint8_t* cdb) { cdb[8] = 248; }))
    return false;
  // The current capacity when it is of 2048-byte blocks, else the first
  // formattable one that is (or is a DVD+RW's full format).
  const FormatCapacityFields list(a);
  // Reported as 2048 whichever entry supplies the count. Neither output is touched when the
  // command fails.
  blockSize = 2048;
  if (list.Has2048ByteBlocks(0))
    blocks = list.Blocks(0);
  else if (list.Has2048ByteBlocks(1) || list.IsPlusRwFormat(1))
    blocks = list.Blocks(1);
  else if (list.Has2048ByteBlocks(2))
    blocks = list.Blocks(2);
  else
    blocks = list.Blocks(0);
  return true;
}

std::uint32_t TSCSIDevice::GetLastRecordedAddress() {
  std::uint8_t* block = buf2.data();
  // Looks for an ISO 9660 volume descriptor, primary or supplementary, from block 16 on. An
  // unreadable block is skipped, and 0 means that none was found.
  for (std::uint32_t address = 16; address <= 32; ++address) {
    std::memset(block, 0, 2048);
    if (!Read10(address, 1, block, 2048)) continue;
    if ((block[0] == 1 || block[0] == 2) && std::memcmp(block + 1, "CD001", 5) == 0)
      return GetLE32(block + 80);  // volume space size, its little-endian half
  }
  return 0;
}

// The common start of the block counts: the disc type, a write parameters
// page for a closed disc, and the last track of the last session.
std::uint8_t TSCSIDevice::PrepareBlockCount() {
  SetClosedDiscParams();
  // The result is not checked; DiscInfo was cleared first, so the track number cannot be left over
  // from another disc.
  ReadDiscInformation();
  return DiscFields().LastTrackOfLastSession();
}

bool TSCSIDevice::ReadTrackInformationChecked(unsigned track) {
  // Track numbers travel in one byte: a 256th session has no track to ask.
  return track <= 255 && ReadTrackInformation(std::uint8_t(track));
}

void TSCSIDevice::SetClosedDiscParams() {
  const bool finalize = FinalizeDisc;
  // FinalizeDisc is forced on only while the parameters are set and then restored, so a capacity
  // query does not change the setting for a burn. A refusal by the drive is ignored.
  FinalizeDisc = true;
  SetWriteParams(false, UnderrunProtection, true, MediumIs);
  FinalizeDisc = finalize;
}

std::uint32_t TSCSIDevice::FreeBlocksOnCD() {
  SetClosedDiscParams();
  // Status 2 is a completed disc, which takes no more data. A failed query gives -1 and goes on to
  // the track.
  if (DiscStatus() == 2) return 0;
  ReadDiscInformation();
  const std::uint8_t t = DiscFields().LastTrackOfLastSession();
  // One retry for a drive that fails the first request. The larger field counts, so a free count
  // of 0 with a track size of 300000 gives 300000.
  if (ReadTrackInformation(t) || ReadTrackInformation(t))
    return std::max(TrackInfo.FreeBlocks, TrackInfo.TrackSize);
  return 0;
}

std::uint32_t TSCSIDevice::FreeBlocksOnDVD(std::uint8_t d) {
  const std::uint8_t t = DiscFields().LastTrackOfLastSession();
  if (!ReadTrackInformation(t)) return 0;
  const TTrackInformation info = TrackInfo;
  std::uint32_t blocks = 0, blockSize = 0;
  // A next writable address makes the drive's free count usable. Otherwise a track that is not
  // wholly free is taken off the format capacity: 2000000 - 500000 leaves 1500000. Without a
  // capacity, the general rules at the end apply.
  if (d == mtDVDRWRestricted) {
    if (info.NextWritableAddress != 0) return info.FreeBlocks;
    if (GetFormatCapacity(blocks, blockSize))
      return info.TrackSize == info.FreeBlocks ? info.FreeBlocks : blocks - info.TrackSize;
  } else if (d == mtDVDRAM || d == mtDVDPLUSRW) {
    // The space in use comes from the volume descriptor; when none is found, the whole track
    // counts as free.
    return info.TrackSize - GetLastRecordedAddress();
  }
  if (info.TrackSize == kNoValue) return 0;
  // No last recorded address means that nothing has been written, so the whole track is free.
  if (info.LastRecordedAddress == 0) return info.TrackSize;
  return info.FreeBlocks;
}

std::uint32_t TSCSIDevice::FreeBlocksOnDisc() {
  const std::uint8_t d = DiscType();
  PrepareBlockCount();
  // An unknown medium, code 0, takes the CD path, while the DDCD codes 12 to 14 take the DVD path.
  return d < mtDVDROM ? FreeBlocksOnCD() : FreeBlocksOnDVD(d);
}

std::uint32_t TSCSIDevice::UsedBlocksOnCD() {
  // Asks for the track numbered one past the session count: 1 on an empty disc, 3 after two
  // sessions.
  const unsigned s = SessionsOnDisc() + 1u;
  if (ReadTrackInformationChecked(s)) {
    const std::uint32_t r = TrackInfo.NextWritableAddress == kNoValue
                                ? TrackInfo.TrackSize
                                : TrackInfo.NextWritableAddress;
    // Zero is believed only on a disc without sessions; otherwise it counts as no answer and the
    // capacity is read instead.
    if (s == 1 || r != 0) return r;
  }
  std::uint32_t lastBlock = 0, blockLength = 0;
  if (!ReadCapacity(lastBlock, blockLength))
    return ReadTrackInformationChecked(SessionsOnDisc() + 1u) ? TrackInfo.FreeBlocks : 0;
  // A last block this high is no real address, so the format capacity stands in for it.
  if (lastBlock > 0x7F000000u) {
    std::uint32_t blocks = 0, blockSize = 0;
    return GetFormatCapacity(blocks, blockSize) ? blocks : 0;
  }
  return lastBlock;
}

std::uint32_t TSCSIDevice::UsedBlocksOnDVD(std::uint8_t d) {
  if (!ReadTrackInformation(DiscFields().LastTrackOfLastSession()) ||
      TrackInfo.TrackSize == kNoValue)
    return 0;
  const TTrackInformation info = TrackInfo;
  if (d == mtDVDRWRestricted || d == mtDVDRWSequential) {
    std::uint32_t blocks = 0, blockSize = 0;
    // The capacity itself is not used; only whether the drive reports one decides between the two
    // rules. A track as large as its free space holds nothing.
    if (!GetFormatCapacity(blocks, blockSize)) return info.NextWritableAddress;
    return info.TrackSize == info.FreeBlocks ? 0 : info.TrackSize;
  }
  if (d == mtDVDRAM || d == mtDVDPLUSRW) return GetLastRecordedAddress();
  return info.NextWritableAddress;
}

std::uint32_t TSCSIDevice::UsedBlocksOnDisc() {
  const std::uint8_t d = DiscType();
  PrepareBlockCount();
  return d < mtDVDROM ? UsedBlocksOnCD() : UsedBlocksOnDVD(d);
}

std::uint32_t TSCSIDevice::TotalBlocksOnCD() {
  const unsigned s = SessionsOnDisc();
  std::uint32_t r = 0, blocks = 0, blockSize = 0;
  bool replaceUnknown = false;
  if (ReadTOC(4, AtipData.data(), DWORD(AtipData.size()), 0, true, 0)) {
    // Bytes 12 to 14 of the ATIP hold the latest possible lead-out start as minute, second and
    // frame.
    r = BlocksOfTime(0, AtipData[12], AtipData[13], AtipData[14]);
    replaceUnknown = true;
    std::uint32_t lastBlock = 0, blockLength = 0;
    // Below 20000 blocks, about four and a half minutes, the ATIP time is doubted and a larger
    // capacity replaces it: 0:00:00 with a last block of 300000 gives 300000.
    if (r < 20000 && ReadCapacity(lastBlock, blockLength) && lastBlock > r) {
      r = lastBlock;
      replaceUnknown = false;
    }
  } else if (GetFormatCapacity(blocks, blockSize)) {
    // This value is not taken as a size. The track after the last session is tried, then the one
    // numbered like the session count; if both fail, the total stays 0.
    if (blocks == 0xFFFD0001u) {
      if (ReadTrackInformationChecked(s + 1) || ReadTrackInformationChecked(s))
        r = TrackInfo.FreeBlocks + TrackInfo.TrackStart;
    } else {
      r = blocks;
      replaceUnknown = true;
    }
  } else if (ReadTrackInformationChecked(s)) {
    r = TrackInfo.FreeBlocks + TrackInfo.TrackStart;
  } else if (GetFormatCapacity(blocks, blockSize)) {
    r = blocks;
  }
  // Only a format capacity can be all ones here, as three ATIP bytes give far less.
  if (replaceUnknown && r == kNoValue) r = UsedBlocksOnDisc();
  return r;
}

std::uint32_t TSCSIDevice::TotalBlocksOnDisc() {
  const std::uint8_t d = DiscType();
  const std::uint8_t t = PrepareBlockCount();
  if (d < mtDVDROM) return TotalBlocksOnCD();
  if (!ReadTrackInformation(t)) return 0;
  const TTrackInformation info = TrackInfo;
  std::uint32_t blocks = 0, blockSize = 0;
  // For these rewritable types the format capacity is the total. Otherwise it is the free blocks
  // plus the next writable address: 2000000 + 1000 gives 2001000.
  if ((d == mtDVDRAM || d == mtDVDRWRestricted || d == mtDVDPLUSRW) &&
      GetFormatCapacity(blocks, blockSize))
    return blocks;
  return info.FreeBlocks + info.NextWritableAddress;
}

TDisc TSCSIDevice::GetDiscInformation() {
  DiscRecord = TDisc{};
  if (!TestUnitReady(5000)) {
    // A drive still spinning up gets one wait and a second test; after that the record is returned
    // with Present false.
    WaitForReady(3000, 5000);
    if (!TestUnitReady(5000)) return DiscRecord;
  }
  DiscRecord.Present = true;
  std::uint8_t* toc = buf2.data();
  // Only the success of this read matters; the next one reuses the buffer for the session numbers.
  if (ReadTOC(0, toc, 114, 0, false, 0)) {
    if (ReadTOC(1, toc, 4, 0, false, 0)) {
      DiscRecord.FirstSession = toc[2];
      DiscRecord.LastSession = toc[3];
    }
    DiscRecord.TotalBlocks = ReadTOC(4, AtipData.data(), DWORD(AtipData.size()), 0, true, 0)
                                 ? BlocksOfTime(0, AtipData[12], AtipData[13], AtipData[14])
                                 : 0;
    DiscRecord.MediumName = "CD-ROM";
  }
  if (GetConfigData(2, 0, ConfigBuffer.data(), DWORD(ConfigBuffer.size()))) {
    // Bytes 6 and 7 of the answer's header name the current profile.
    const std::uint16_t profile = GetBE16(&ConfigBuffer[6]);
    DiscRecord.MediumName = MediumNameOfProfile(profile);
    DiscRecord.IsErasable = ErasableProfile(profile);
    DiscRecord.Profile = profile;
    // CDs are asked for the incomplete track, 255, and other discs for track 1.
    if (!ReadTrackInformation(DiscType() < mtDVDROM ? 255 : 1)) {
      DiscRecord.UsedBlocks = 0;
      DiscRecord.TotalBlocks = 0;
      DiscRecord.BlockSize = 2048;
      ReadDiscInformation();
    } else if (GetFormatCapacity(DiscRecord.UsedBlocks, DiscRecord.BlockSize) &&
               DiscRecord.TotalBlocks < DiscRecord.UsedBlocks) {
      DiscRecord.TotalBlocks = DiscRecord.UsedBlocks;
    }
  }
  if (ReadDiscInformation()) {
    DiscRecord.Status = DiscFields().DiscStatus();
    DiscRecord.LastSessionState = DiscFields().LastSessionState();
    // The drive's own erasable bit replaces the guess made from the profile.
    DiscRecord.IsErasable = DiscFields().Erasable();
  } else {
    ReadCapacity(DiscRecord.UsedBlocks, DiscRecord.BlockSize);
    if (ReadTrackInformation(0)) DiscRecord.MediumName = "CD-ROM";
  }
  // UsedBlocks may have been set by either capacity command, so this keeps the total from falling
  // below it.
  DiscRecord.TotalBlocks = std::max(DiscRecord.TotalBlocks, DiscRecord.UsedBlocks);
  return DiscRecord;
}
