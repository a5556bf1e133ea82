/*
 * Plays the part of an MMC recorder: Execute() takes a command block, lets a scripted fault answer
 * first, and otherwise passes the command to one handler, which returns a Reply with sense codes.
 * The handlers share the write parameters page, the disc status and the map of written sectors, so
 * what one command sets decides how later ones are answered. A session-at-once burn needs its
 * order kept: MODE SELECT with write type 2, the cue sheet, writes without gaps from address -150,
 * then SYNCHRONIZE CACHE, which settles the disc status. Erasing ends at once, but leaves a number
 * of "in progress" answers that polling has to use up.
 */
#include "tests/scsi/sim/SimRecorder.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "burn/scsi/ByteOrder.h"
#include "burn/scsi/MmcCommands.h"

namespace sim {

namespace {

constexpr Reply kGood{};

Reply Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  return Reply{Reply::Check, key, asc, ascq};
}

// Sense key 5 means that the request itself is refused, key 2 that the drive is not ready.
const Reply kInvalidCommand = Check(5, 0x20, 0x00);
const Reply kInvalidField = Check(5, 0x24, 0x00);
const Reply kInvalidParameter = Check(5, 0x26, 0x00);
const Reply kSequenceError = Check(5, 0x2C, 0x00);
const Reply kInvalidAddress = Check(5, 0x21, 0x02);
const Reply kOutOfRange = Check(5, 0x21, 0x00);
const Reply kIncompatible = Check(5, 0x30, 0x05);
const Reply kInProgress = Check(2, 0x04, 0x07);

// Returns the MMC profile number that GET CONFIGURATION reports as current; 0 means no profile, as
// with an empty drive.
std::uint16_t ProfileOf(Medium m) {
  switch (m) {
    case Medium::CDROM:
      return 0x08;
    case Medium::CDR:
      return 0x09;
    case Medium::CDRW:
      return 0x0A;
    case Medium::DVDROM:
      return 0x10;
    case Medium::DVDR:
      return 0x11;
    case Medium::DVDRAM:
      return 0x12;
    case Medium::DVDRWRestricted:
      return 0x13;
    case Medium::DVDRWSequential:
      return 0x14;
    case Medium::DVDPlusRW:
      return 0x1A;
    case Medium::DVDPlusR:
      return 0x1B;
    default:
      return 0;
  }
}

// A minute has 60 * 75 = 4500 sectors. The 150 sectors before address 0 are not added here: the
// caller passes 359849 + 150 = 359999 to get 79:59:74.
void PutMsf(std::uint8_t* p, std::uint32_t sectors) {
  p[0] = std::uint8_t(sectors / 4500);
  p[1] = std::uint8_t(sectors / 75 % 60);
  p[2] = std::uint8_t(sectors % 75);
}

// Copies an answer into the caller's buffer, no more than it holds.
Reply Answer(const std::vector<std::uint8_t>& answer, std::uint8_t* data, std::uint32_t length) {
  // Without a buffer the command still succeeds. A short buffer gets the start of the answer,
  // whose length field goes on giving the full size.
  if (data != nullptr)
    std::memcpy(data, answer.data(), std::min<std::size_t>(length, answer.size()));
  return kGood;
}

// Bytes per sector for a cue sheet data form. 0 stands for a form that is not supported, and both
// the cue sheet check and the write size check treat it as a refusal.
int DataFormBytes(std::uint8_t form) {
  switch (form) {
    case 0x00:
    case 0x01:
    case 0x11:
    case 0x21:
      return 2352;
    case 0x10:
      return 2048;
    case 0x20:
      return 2336;
    default:
      return 0;
  }
}

// Seconds of the steady clock, whose zero point is arbitrary: only differences between two values
// mean anything.
double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Recorder::Recorder(const DriveConfig& config) : config_(config) {
  state_.trayOpen = config.trayOpen;
  state_.discStatus = config.blank ? 0 : 2;
  auto& wp = state_.writeParameters;
  // A valid write parameters page to start from: 32h, or 50, bytes follow the first two, which
  // makes the 52 of the array. Write type 1 in byte 2 means that a new drive accepts writes
  // without a cue sheet, and block type 8 in byte 4 makes its CD sectors 2048 bytes.
  wp[0] = 0x05;
  wp[1] = 0x32;
  wp[2] = 0x41;
  wp[3] = 0x04;
  wp[4] = 0x08;
  PutBE16(&wp[14], 150);
  state_.writeSpeed = config.maxWriteSpeed;
  state_.readSpeed = config.maxReadSpeed;
  lastDrain_ = std::chrono::steady_clock::now();
}

// Changes the medium and forgets the sectors written so far. The capacity stays as configured, and
// so does the tray.
void Recorder::SetMedium(Medium medium, bool blank) {
  config_.medium = medium;
  state_.discStatus = blank ? 0 : 2;
  written_.clear();
}

bool Recorder::IsCd() const {
  return config_.medium == Medium::CDROM || config_.medium == Medium::CDR ||
         config_.medium == Medium::CDRW;
}

// The media that BLANK accepts. DVD+RW and DVD-RAM are absent because they are erased by FORMAT
// UNIT; the disc information adds them itself for its erasable bit.
bool Recorder::IsRewritable() const {
  return config_.medium == Medium::CDRW || config_.medium == Medium::DVDRWRestricted ||
         config_.medium == Medium::DVDRWSequential;
}

// Handlers call this after Present() has failed. An empty drive tells an open tray (02h) from a
// closed one (01h); with a medium configured the answer is the open tray.
Reply Recorder::NotReady() const {
  if (config_.medium == Medium::None) return Check(2, 0x3A, state_.trayOpen ? 0x02 : 0x01);
  return Check(2, 0x3A, 0x02);
}

// The first fault in the order added that matches and has nothing left to skip answers the
// command. With skip 2 and times 1, the first two matching commands pass, the third fails and the
// fourth passes. The address is compared before skip is counted down, so writes elsewhere do not
// use it up. One command can count down the skip of several faults.
bool Recorder::FaultFor(const std::uint8_t* cdb, Reply& reply) {
  for (Fault& f : faults_) {
    if (f.opcode != cdb[0] || f.times <= 0) continue;
    if (!f.anyAddress && std::int32_t(GetBE32(cdb + 2)) != f.address) continue;
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    --f.times;
    if (f.kind == FaultKind::Busy)
      reply = Reply{Reply::Busy};
    else if (f.kind == FaultKind::Hang)
      reply = Reply{Reply::Hang};
    else
      reply = Check(f.key, f.asc, f.ascq);
    return true;
  }
  return false;
}

Reply Recorder::Execute(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length) {
  Reply fault;
  // A faulted command never reaches its handler, so it leaves the disc, the tray and the count of
  // erase polls as they were.
  if (FaultFor(cdb, fault)) return fault;
  switch (cdb[0]) {
    case mmc::kTestUnitReady:
      return TestUnitReady();
    case mmc::kRezeroUnit:
      return Present() ? kGood : NotReady();
    case mmc::kRequestSense:
      return RequestSense(data, length);
    case mmc::kFormatUnit:
      return Format(data, length);
    case mmc::kInquiry:
      return Inquiry(data, length);
    case mmc::kStartStopUnit:
      return StartStop(cdb);
    case mmc::kPreventAllowRemoval:
      // The lock only matters to StartStop(), which then refuses to open the tray.
      state_.locked = (cdb[4] & 1) != 0;
      return kGood;
    case mmc::kReadFormatCapacities:
      return ReadFormatCapacities(data, length);
    case mmc::kReadCapacity:
      return ReadCapacity(data, length);
    case mmc::kRead10:
      return Read10(cdb, data, length);
    case mmc::kWrite10:
      return Write10(cdb, data, length);
    case mmc::kSynchronizeCache:
      return Synchronize();
    case mmc::kReadTocPmaAtip:
      return ReadToc(cdb, data, length);
    case mmc::kGetConfiguration:
      return GetConfiguration(cdb, data, length);
    case mmc::kReadDiscInformation:
      return ReadDiscInformation(data, length);
    case mmc::kReadTrackInformation:
      return ReadTrackInformation(data, length);
    case mmc::kSendOpcInformation:
      return Present() ? kGood : NotReady();
    case mmc::kModeSelect10:
      return ModeSelect(data, length);
    case mmc::kModeSense10:
      return ModeSense(cdb, data, length);
    case mmc::kCloseTrackSession:
      return CloseTrackSession();
    case mmc::kReadBufferCapacity:
      return ReadBufferCapacity(data, length);
    case mmc::kSendCueSheet:
      return SendCueSheet(data, length);
    case mmc::kBlank:
      return Blank();
    case mmc::kSetCdSpeed:
      return SetSpeed(cdb);
    default:
      return kInvalidCommand;
  }
}

Reply Recorder::TestUnitReady() {
  // Each poll uses up one answer: with erasePolls at 3, three polls report progress and the fourth
  // succeeds. RequestSense() and ReadDiscInformation() draw on the same counter, so mixed polling
  // ends after the same total.
  if (erasePolls_ > 0) {
    --erasePolls_;
    return kInProgress;
  }
  return Present() ? kGood : NotReady();
}

// Gives the drive's present state as data and succeeds itself. It does not repeat the sense of an
// earlier failed command, which was already returned with that command.
Reply Recorder::RequestSense(std::uint8_t* data, std::uint32_t length) {
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[7] = 10;
  Reply now = kGood;
  if (erasePolls_ > 0) {
    --erasePolls_;
    now = kInProgress;
  } else if (!Present()) {
    now = NotReady();
  }
  sense[2] = now.key;
  sense[12] = now.asc;
  sense[13] = now.ascq;
  return Answer(sense, data, length);
}

Reply Recorder::Inquiry(std::uint8_t* data, std::uint32_t length) const {
  std::vector<std::uint8_t> answer(96, 0);
  answer[0] = config_.deviceType;
  answer[2] = 0x05;
  // The bytes after this one: 96 - 5 = 91.
  answer[4] = 91;
  const auto put = [&](std::size_t at, std::size_t size, const std::string& text) {
    // The text fields have a fixed width: a short text is padded with spaces and a long one is
    // cut.
    std::memset(&answer[at], ' ', size);
    std::memcpy(&answer[at], text.data(), std::min(size, text.size()));
  };
  put(8, 8, config_.vendor);
  put(16, 16, config_.product);
  put(32, 4, config_.revision);
  return Answer(answer, data, length);
}

Reply Recorder::StartStop(const std::uint8_t* cdb) {
  const bool loadEject = cdb[4] & 0x02, start = cdb[4] & 0x01;
  // Without the load/eject bit the command is only about spinning the disc, which changes nothing
  // here. With it, 02h in byte 4 opens the tray and 03h closes it; closing is allowed while the
  // drive is locked.
  if (!loadEject) return kGood;
  if (!start && state_.locked) return Check(5, 0x53, 0x02);
  state_.trayOpen = !start;
  return kGood;
}

Reply Recorder::ModeSense(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length) const {
  const std::uint8_t page = cdb[2] & 0x3F;
  // The top two bits of byte 2 choose which values are wanted, 10b being the defaults. Only the
  // current speeds of page 2Ah depend on this; page 05h gives the present values in either case.
  const bool defaults = (cdb[2] & 0xC0) == 0x80;
  const std::size_t header = config_.blockDescriptor ? 16 : 8;
  std::vector<std::uint8_t> answer(header, 0);
  // Byte 7 holds the length of the block descriptor, so a reader has to add it to find the page:
  // at byte 16 with a descriptor, at byte 8 without.
  if (config_.blockDescriptor) answer[7] = 8;
  if (page == 0x2A) {
    std::vector<std::uint8_t> p(30, 0);
    p[0] = 0x2A;
    p[1] = 28;
    p[2] = 0x3F;
    p[3] = 0x37;
    p[4] = config_.underrunProtection ? 0x80 : 0;
    PutBE16(&p[8], config_.maxReadSpeed);
    PutBE16(&p[12], std::uint16_t(config_.bufferBytes / 1024));
    PutBE16(&p[14], defaults ? config_.maxReadSpeed : state_.readSpeed);
    PutBE16(&p[18], config_.maxWriteSpeed);
    PutBE16(&p[20], defaults ? config_.maxWriteSpeed : state_.writeSpeed);
    answer.insert(answer.end(), p.begin(), p.end());
  } else if (page == 0x05) {
    answer.insert(answer.end(), state_.writeParameters.begin(), state_.writeParameters.end());
  } else {
    return kInvalidField;
  }
  // The length does not count its own two bytes: page 2Ah without a descriptor gives 8 + 30 - 2 =
  // 36.
  PutBE16(&answer[0], std::uint16_t(answer.size() - 2));
  return Answer(answer, data, length);
}

Reply Recorder::ModeSelect(const std::uint8_t* data, std::uint32_t length) {
  if (data == nullptr || length < 10) return kInvalidParameter;
  // The page starts after the 8-byte header and a block descriptor, if there is one: a descriptor
  // of 8 bytes puts it at 16.
  const std::uint32_t at = 8 + GetBE16(data + 6);
  if (at + 2 > length || (data[at] & 0x3F) != 0x05) return kInvalidParameter;
  const std::uint8_t writeType = data[at + 2] & 0x0F;
  // Packet, track-at-once and session-at-once, 0 to 2, are accepted; raw writing is refused.
  if (writeType > 2) return kInvalidParameter;
  auto& wp = state_.writeParameters;
  // Cleared first, so that a page shorter than 52 bytes leaves zeros and not remains of the
  // previous one.
  std::fill(wp.begin(), wp.end(), 0);
  std::memcpy(wp.data(), data + at, std::min<std::size_t>(wp.size(), length - at));
  wp[0] = 0x05;
  return kGood;
}

Reply Recorder::GetConfiguration(const std::uint8_t* cdb, std::uint8_t* data,
                                 std::uint32_t length) const {
  if (!config_.getConfiguration) return kInvalidCommand;
  const std::uint16_t start = GetBE16(cdb + 2);
  std::vector<std::uint8_t> answer(8, 0);
  PutBE16(&answer[6], Present() ? ProfileOf(config_.medium) : 0);
  // Appends one feature: its code, a byte that marks it as current, the length of the body, and
  // the body. The answer is resized before it is indexed because its storage may move.
  const auto feature = [&](std::uint16_t code, std::vector<std::uint8_t> body) {
    const std::size_t at = answer.size();
    answer.resize(at + 4);
    PutBE16(&answer[at], code);
    answer[at + 2] = 0x01;
    answer[at + 3] = std::uint8_t(body.size());
    answer.insert(answer.end(), body.begin(), body.end());
  };
  // Only these three starting numbers bring a feature. Another one gets the bare 8-byte header,
  // which still carries the current profile.
  if (start == 0) feature(0x0000, {0x00, 0x1A, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00});
  if (start == 0x2A) feature(0x002A, {0x01, 0x00, 0x00, 0x00});
  if (start == 0x2F) feature(0x002F, {0x01, 0x00, 0x00, 0x00});
  // The length does not count its own four bytes: a bare header gives 4, and one with the profile
  // list 8 + 12 - 4 = 16.
  PutBE32(&answer[0], std::uint32_t(answer.size() - 4));
  return Answer(answer, data, length);
}

Reply Recorder::ReadDiscInformation(std::uint8_t* data, std::uint32_t length) {
  if (erasePolls_ > 0) {
    --erasePolls_;
    return kInProgress;
  }
  if (!Present()) return NotReady();
  std::vector<std::uint8_t> answer(34, 0);
  PutBE16(&answer[0], 32);
  const int status = state_.discStatus;
  const int sessionState = status == 0 ? 0 : status == 1 ? 1 : 3;
  const bool erasable =
      IsRewritable() || config_.medium == Medium::DVDPlusRW || config_.medium == Medium::DVDRAM;
  // The disc status is in bits 0-1, the state of the last session in bits 2-3 and the erasable
  // flag in bit 4. A blank CD-RW gives 10h, an incomplete CD-R 05h and a complete one 0Eh.
  answer[2] = std::uint8_t((erasable ? 0x10 : 0) | sessionState << 2 | status);
  answer[3] = 1;
  answer[4] = std::uint8_t(sessions_);
  answer[5] = 1;
  answer[6] = 1;
  return Answer(answer, data, length);
}

// The highest written address plus one, so gaps below it count as written. Sectors before address
// 0 do not count: if only -150 to -1 are written, the result is 0.
std::uint32_t Recorder::WrittenBlocks() const {
  if (written_.empty()) return 0;
  return std::uint32_t(std::max(0, written_.rbegin()->first + 1));
}

Reply Recorder::ReadTrackInformation(std::uint8_t* data, std::uint32_t length) const {
  if (!Present()) return NotReady();
  std::vector<std::uint8_t> answer(40, 0);
  PutBE16(&answer[0], 38);
  answer[2] = 1;
  answer[3] = 1;
  const std::uint32_t used = WrittenBlocks();
  const bool closed = state_.discStatus == 2;
  // Write10() lets nothing end past the capacity, so this subtraction cannot wrap. With 300 blocks
  // on an open CD-R of 359849, 359549 are free and the next writable address is 300.
  std::uint32_t size = config_.capacity, free = config_.capacity - used, nwa = used;
  std::uint32_t lastRecorded = config_.isoVolumeBlocks != 0 ? config_.isoVolumeBlocks : used;
  // A closed CD shrinks to what was written and has no room left, while a DVD goes on reporting
  // its capacity.
  if (IsCd()) {
    size = closed ? used : config_.capacity;
    free = closed ? 0 : config_.capacity - used;
  }
  answer[6] = std::uint8_t(used == 0 ? 0x40 : 0);
  answer[7] = closed ? 0 : 1;
  PutBE32(&answer[12], closed ? 0 : nwa);
  PutBE32(&answer[16], free);
  PutBE32(&answer[24], size);
  PutBE32(&answer[28], lastRecorded);
  return Answer(answer, data, length);
}

Reply Recorder::ReadToc(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length) const {
  if (!Present()) return NotReady();
  const std::uint8_t format = cdb[2] & 0x0F;
  std::vector<std::uint8_t> answer;
  if (format == 4) {
    // Only recordable CDs carry an ATIP, and callers can tell such a disc by this command
    // succeeding.
    if (config_.medium != Medium::CDR && config_.medium != Medium::CDRW) return kInvalidField;
    answer.assign(28, 0);
    PutBE16(&answer[0], 26);
    answer[6] = std::uint8_t(0x80 | (config_.medium == Medium::CDRW ? 0x40 : 0));
    PutMsf(&answer[8], 97 * 4500 + 26 * 75 + 66);
    // The last possible start of the lead-out, counted from the start of the 150-sector pregap.
    PutMsf(&answer[12], config_.capacity + 150);
  } else if (format == 0 || format == 1) {
    // A blank disc has no table of contents to give.
    if (state_.discStatus == 0) return kInvalidField;
    answer.assign(20, 0);
    PutBE16(&answer[0], 18);
    answer[2] = 1;
    answer[3] = std::uint8_t(format == 1 ? sessions_ : 1);
    answer[5] = 0x14;
    answer[6] = 1;
    answer[13] = 0x14;
    // Track number AAh marks the lead-out, whose address is the first block after the written
    // ones.
    answer[14] = 0xAA;
    PutBE32(&answer[16], WrittenBlocks());
  } else {
    return kInvalidField;
  }
  return Answer(answer, data, length);
}

Reply Recorder::ReadCapacity(std::uint8_t* data, std::uint32_t length) const {
  if (!Present()) return NotReady();
  std::vector<std::uint8_t> answer(8, 0);
  const std::uint32_t blocks = IsCd() ? WrittenBlocks() : config_.capacity;
  // The answer is the address of the last block, not a count: 300 blocks give 299. An empty disc
  // gives 0 instead of wrapping round. A CD counts what was written, other media their capacity.
  PutBE32(&answer[0], blocks == 0 ? 0 : blocks - 1);
  PutBE32(&answer[4], 2048);
  return Answer(answer, data, length);
}

Reply Recorder::ReadFormatCapacities(std::uint8_t* data, std::uint32_t length) const {
  if (!Present()) return NotReady();
  const bool plusRw = config_.medium == Medium::DVDPlusRW;
  if (!plusRw && config_.medium != Medium::DVDRAM && config_.medium != Medium::CDRW)
    return kInvalidField;
  std::vector<std::uint8_t> answer(20, 0);
  // Two descriptors of 8 bytes follow the 4-byte header: the present state, then the one format on
  // offer.
  answer[3] = 16;
  PutBE32(&answer[4], config_.capacity);
  answer[8] = 0x02;
  PutBE24(&answer[9], 2048);
  PutBE32(&answer[12], config_.capacity);
  if (plusRw)
    answer[16] = 0x26 << 2;
  else
    PutBE24(&answer[17], 2048);
  return Answer(answer, data, length);
}

Reply Recorder::Read10(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length) const {
  if (!Present()) return NotReady();
  const std::uint32_t address = GetBE32(cdb + 2);
  if (address >= config_.capacity) return kOutOfRange;
  if (data == nullptr) return kGood;
  // Reads give zeros and not the sectors written; tests get those through Written().
  std::memset(data, 0, length);
  // Block 16 is where ISO 9660 keeps its volume descriptor. The volume size is at byte 80 and
  // takes four bytes, so a read shorter than 84 is left as zeros.
  if (config_.isoVolumeBlocks != 0 && address == 16 && length >= 84) {
    data[0] = 1;
    std::memcpy(data + 1, "CD001", 5);
    std::memcpy(data + 80, &config_.isoVolumeBlocks, 4);
  }
  return kGood;
}

Reply Recorder::SendCueSheet(const std::uint8_t* data, std::uint32_t length) {
  if (!Present()) return NotReady();
  // The write parameters must already select session-at-once, so MODE SELECT has to come before
  // the cue sheet.
  if ((state_.writeParameters[2] & 0x0F) != 2) return kSequenceError;
  // Entries are 8 bytes each, and at least three are needed: lead-in, one entry for a track, and
  // lead-out.
  if (data == nullptr || length < 24 || length % 8 != 0) return kInvalidParameter;
  const std::uint8_t* last = data + length - 8;
  if (data[1] != 0 || last[1] != 0xAA) return kInvalidParameter;
  std::uint32_t previous = 0;
  // The times must not run backwards, since SaoBlockSize() takes the last entry that has started.
  // The sheet is stored only after the whole of it has passed, so a refused one leaves the earlier
  // sheet in force.
  for (std::uint32_t at = 0; at < length; at += 8) {
    const std::uint32_t time = data[at + 5] * 4500u + data[at + 6] * 75u + data[at + 7];
    if (time < previous || data[at + 6] >= 60 || data[at + 7] >= 75) return kInvalidParameter;
    const bool leadInOrOut = data[at + 1] == 0 || data[at + 1] == 0xAA;
    if (!leadInOrOut && DataFormBytes(data[at + 3]) == 0) return kInvalidParameter;
    previous = time;
  }
  state_.cueSheet.assign(data, data + length);
  // Cue sheet times count from the start of the pregap, block addresses from 150 sectors later: a
  // lead-out at 00:06:00 is 450 - 150 = 300.
  leadOut_ = std::int32_t(last[5] * 4500 + last[6] * 75 + last[7]) - 150;
  cueSheetSent_ = true;
  // The pregap is the program's to write, so the first WRITE(10) has to start at -150.
  nextAddress_ = -150;
  return kGood;
}

// Finds the sector size at an address from the last track entry that starts at or before it.
// Address -150 is time 0 on the sheet. The result is 0 if no track entry has started by then, and
// Write10() then refuses the write.
int Recorder::SaoBlockSize(std::int32_t address) const {
  const std::uint32_t absolute = std::uint32_t(address + 150);
  int size = 0;
  for (std::size_t at = 0; at + 8 <= state_.cueSheet.size(); at += 8) {
    const std::uint8_t* e = &state_.cueSheet[at];
    const std::uint32_t time = e[5] * 4500u + e[6] * 75u + e[7];
    if (e[1] == 0 || e[1] == 0xAA || time > absolute) continue;
    size = DataFormBytes(e[3]);
  }
  return size;
}

// DVDs always take 2048-byte blocks. For a CD in session-at-once mode the cue sheet decides,
// otherwise the block type of the mode page does; an unsupported type gives 0.
int Recorder::WriteBlockSize(std::int32_t address) const {
  if (!IsCd()) return 2048;
  if ((state_.writeParameters[2] & 0x0F) == 2) return SaoBlockSize(address);
  switch (state_.writeParameters[4]) {
    case 0:
      return 2352;
    case 8:
    case 10:
      return 2048;
    case 13:
      return 2332;
    default:
      return 0;
  }
}

void Recorder::Pace(std::uint32_t bytes) {
  if (config_.pacedSpeed == 0) return;
  const double rate = config_.pacedSpeed * 1000.0;
  for (;;) {
    // The fill is worked out again after each sleep from the time that really passed, and it stops
    // at 0 so that idle time builds up no credit.
    const auto now = std::chrono::steady_clock::now();
    bufferFill_ =
        std::max(0.0, bufferFill_ - std::chrono::duration<double>(now - lastDrain_).count() * rate);
    lastDrain_ = now;
    if (bufferFill_ + bytes <= config_.bufferBytes) break;
    const double wait = (bufferFill_ + bytes - config_.bufferBytes) / rate;
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  bufferFill_ += bytes;
}

void Recorder::Store(std::int32_t address, const std::uint8_t* data, int count, int size) {
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* sector = data + std::size_t(i) * size;
    // A sector written again replaces the earlier one, as on rewritable media.
    std::vector<std::uint8_t>& slot = written_[address + i];
    if (config_.hashOnly) {
      const std::uint64_t hash = Fnv1a(sector, std::size_t(size));
      slot.assign(reinterpret_cast<const std::uint8_t*>(&hash),
                  reinterpret_cast<const std::uint8_t*>(&hash) + 8);
    } else {
      slot.assign(sector, sector + size);
    }
  }
}

Reply Recorder::Write10(const std::uint8_t* cdb, const std::uint8_t* data, std::uint32_t length) {
  if (!Present()) return NotReady();
  if (IsCd() && state_.discStatus == 2) return kInvalidAddress;
  const auto address = std::int32_t(GetBE32(cdb + 2));
  const int count = GetBE16(cdb + 7);
  const bool sao = IsCd() && (state_.writeParameters[2] & 0x0F) == 2;
  if (sao && !cueSheetSent_) return kSequenceError;
  // A CD takes writes only in sequence: after 27 sectors at address 0 the next must start at 27.
  // DVDs may be written at other addresses.
  if (IsCd() && address != nextAddress_) return kInvalidAddress;
  // The size at the first address is used for the whole command, so one write must not run across
  // tracks of different sector sizes.
  const int size = WriteBlockSize(address);
  if (size == 0 || data == nullptr || length != std::uint32_t(count) * std::uint32_t(size))
    return kInvalidField;
  // Added in 64 bits, so that an address near the upper limit cannot overflow and slip past the
  // range check.
  const std::int64_t end = std::int64_t(address) + count;
  if ((sao && end > leadOut_) || end > std::int64_t(config_.capacity)) return kOutOfRange;
  // The checks are done by now, so a refused write neither waits nor changes the disc.
  Pace(length);
  Store(address, data, count, size);
  nextAddress_ = address + count;
  const double now = Seconds();
  if (state_.bytesWritten == 0) state_.firstWriteSeconds = now;
  state_.lastWriteSeconds = now;
  state_.bytesWritten += length;
  return kGood;
}

Reply Recorder::Synchronize() {
  if (!Present()) return NotReady();
  // Only a session-at-once burn ends here; in the other write types a flush leaves the disc status
  // alone and CLOSE TRACK/SESSION sets it.
  if (cueSheetSent_) {
    const bool open = (state_.writeParameters[3] & 0xC0) == 0xC0;
    // With the lead-out at 300, a burn that reached 300 leaves a complete disc and one that
    // stopped at 200 an incomplete one. Both top bits of byte 3 set ask for a further session,
    // which also keeps the disc incomplete. Clearing cueSheetSent_ below makes the next such burn
    // send a sheet of its own.
    state_.discStatus = nextAddress_ >= leadOut_ && !open ? 2 : 1;
    cueSheetSent_ = false;
  }
  return kGood;
}

Reply Recorder::CloseTrackSession() {
  if (!Present()) return NotReady();
  if (IsCd()) state_.discStatus = (state_.writeParameters[3] & 0xC0) == 0xC0 ? 1 : 2;
  return kGood;
}

Reply Recorder::Blank() {
  if (!Present()) return NotReady();
  if (!IsRewritable()) return kIncompatible;
  written_.clear();
  state_.discStatus = 0;
  // The disc is already empty, but the drive goes on reporting progress for this many polls, so
  // the caller's waiting loop gets exercised.
  erasePolls_ = config_.erasePolls;
  ++state_.blanks;
  return kGood;
}

Reply Recorder::Format(const std::uint8_t* data, std::uint32_t length) {
  if (!Present()) return NotReady();
  if (config_.medium != Medium::DVDPlusRW && config_.medium != Medium::DVDRAM)
    return Check(5, 0x30, 0x06);
  // A 4-byte header, whose last two bytes give the descriptor length, and one 8-byte format
  // descriptor.
  if (data == nullptr || length < 12 || GetBE16(data + 2) != 8) return kInvalidParameter;
  written_.clear();
  state_.discStatus = 0;
  erasePolls_ = config_.erasePolls;
  ++state_.formats;
  return kGood;
}

Reply Recorder::ReadBufferCapacity(std::uint8_t* data, std::uint32_t length) {
  std::vector<std::uint8_t> answer(12, 0);
  PutBE16(&answer[0], 10);
  PutBE32(&answer[4], config_.bufferBytes);
  // Pace() keeps the fill within the buffer size, so this cannot go below zero. The fill is the
  // one worked out at the last paced write.
  PutBE32(&answer[8], config_.bufferBytes - std::uint32_t(bufferFill_));
  return Answer(answer, data, length);
}

Reply Recorder::SetSpeed(const std::uint8_t* cdb) {
  const std::uint16_t read = GetBE16(cdb + 2), write = GetBE16(cdb + 4);
  // A request above the drive's limit is cut to it and not refused: FFFFh as write speed becomes
  // 9152 on a drive with default settings.
  state_.readSpeed = std::min(read, config_.maxReadSpeed);
  state_.writeSpeed = std::min(write, config_.maxWriteSpeed);
  return kGood;
}

}  // namespace sim
