// Named fields of the drive answers that the CD-writing units keep and
// read again, instead of bare offsets. Layouts from MMC: the disc
// information block, the capacity list of READ FORMAT CAPACITIES and the
// capabilities mode page 2Ah.
#pragma once

#include <cstdint>
#include <cstring>

#include "burn/scsi/ByteOrder.h"

// READ DISC INFORMATION's answer, as DiscInfo keeps it: its data length is
// turned into host order where the answer is read in.
class DiscInfoFields {
 public:
  explicit DiscInfoFields(const std::uint8_t* answer) : a_(answer) {}
  // The answer as the drive sent it, in the form DiscInfo keeps.
  static void ToHostOrder(std::uint8_t* answer) { BE16ToHost(answer); }
  // Bytes 0-1 (host order): length of the rest of the answer.
  std::uint16_t DataLength() const { return GetLE16(a_); }
  // Byte 2, bits 1-0: disc status: 0 empty, 1 incomplete, 2 complete, 3 other.
  std::uint8_t DiscStatus() const { return a_[2] & 0x03; }
  // Byte 2, bit 1: the disc is complete (or in another state that takes no
  // more data).
  bool Closed() const { return (a_[2] & 0x02) != 0; }
  // Byte 2, bits 3-2: state of the last session: 0 empty, 1 incomplete,
  // 2 reserved or damaged, 3 complete.
  std::uint8_t LastSessionState() const { return (a_[2] >> 2) & 0x03; }
  // Byte 2, bit 4: the disc can be erased.
  bool Erasable() const { return (a_[2] & 0x10) != 0; }
  // Byte 4: number of sessions (its low byte).
  std::uint8_t Sessions() const { return a_[4]; }
  // Byte 6: the last track of the last session (its low byte).
  std::uint8_t LastTrackOfLastSession() const { return a_[6]; }

 private:
  const std::uint8_t* a_;
};

// READ FORMAT CAPACITIES' answer: a 4-byte list header, then 8-byte
// descriptors; descriptor 0 is the current or maximum capacity, the others
// the formattable ones.
class FormatCapacityFields {
 public:
  explicit FormatCapacityFields(const std::uint8_t* answer) : a_(answer) {}
  // Descriptor bytes 0-3: number of blocks.
  std::uint32_t Blocks(int descriptor) const { return GetBE32(At(descriptor)); }
  // Descriptor bytes 4-7 are 00h 00h 08h 00h: type (or format type) 0 with
  // 2048-byte blocks.
  bool Has2048ByteBlocks(int descriptor) const {
    return Tail(descriptor, {0x00, 0x00, 0x08, 0x00});
  }
  // Descriptor bytes 4-7 are 98h 00h 00h 00h: format type 26h (a DVD+RW's
  // full format) with parameter 0.
  bool IsPlusRwFormat(int descriptor) const { return Tail(descriptor, {0x98, 0x00, 0x00, 0x00}); }

 private:
  const std::uint8_t* At(int descriptor) const { return a_ + 4 + 8 * descriptor; }
  bool Tail(int descriptor, const std::uint8_t (&bytes)[4]) const {
    return std::memcmp(At(descriptor) + 4, bytes, 4) == 0;
  }
  const std::uint8_t* a_;
};

// Mode page 2Ah (capabilities and mechanical status), as CapabilitiesPage
// keeps it from its page code byte on: its speed and buffer size fields are
// turned into host order where the page is read in, so that every reader
// of the page finds them so.
class CapabilitiesFields {
 public:
  // Byte 2: what the drive reads, by bit.
  enum ReadBit { kReadCdR = 0, kReadCdRw, kReadMethod2, kReadDvdRom, kReadDvdR, kReadDvdRam };
  // Byte 3: what the drive writes, by bit.
  enum WriteBit { kWriteCdR = 0, kWriteCdRw, kWriteTest, kWriteDvdR = 4, kWriteDvdRam };

  explicit CapabilitiesFields(std::uint8_t* page) : p_(page) {}
  // The page as the drive sent it, in the form CapabilitiesPage keeps.
  static void ToHostOrder(std::uint8_t* page) {
    for (int field : {8, 12, 14, 18, 20}) BE16ToHost(page + field);
  }
  bool Reads(ReadBit bit) const { return (p_[2] >> bit) & 1; }
  bool Writes(WriteBit bit) const { return (p_[3] >> bit) & 1; }
  // Byte 4, bit 7: buffer underrun protection.
  bool UnderrunProtection() const { return (p_[4] & 0x80) != 0; }
  // Bytes 8-9 (host order): maximum read speed, kilobytes per second.
  std::uint16_t MaxReadSpeed() const { return GetLE16(p_ + 8); }
  // Bytes 12-13 (host order): buffer size, kilobytes.
  std::uint16_t BufferSize() const { return GetLE16(p_ + 12); }
  // Bytes 14-15 (host order): current read speed, kilobytes per second.
  std::uint16_t CurrentReadSpeed() const { return GetLE16(p_ + 14); }
  // Bytes 18-19 (host order): maximum write speed, kilobytes per second.
  std::uint16_t MaxWriteSpeed() const { return GetLE16(p_ + 18); }
  void SetMaxWriteSpeed(std::uint16_t speed) { PutLE16(p_ + 18, speed); }
  // Bytes 20-21 (host order): current write speed, kilobytes per second.
  std::uint16_t CurrentWriteSpeed() const { return GetLE16(p_ + 20); }
  void SetCurrentWriteSpeed(std::uint16_t speed) { PutLE16(p_ + 20, speed); }

 private:
  std::uint8_t* p_;
};
