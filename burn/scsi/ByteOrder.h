// Byte order of the fields of SCSI/MMC command blocks and answers, which
// are big-endian, and of the few fields kept in host order or stored
// little-endian (ISO 9660's both-endian numbers, WAVE headers).
#pragma once

#include <bit>
#include <cstdint>

// The fields the units keep in host order are read and written as
// little-endian: the order of every host the program builds for.
static_assert(std::endian::native == std::endian::little);

inline std::uint16_t GetBE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(std::uint16_t(p[0]) << 8 | p[1]);
}
inline std::uint32_t GetBE24(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}
inline std::uint32_t GetBE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline void PutBE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}
inline void PutBE24(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 16);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v);
}
inline void PutBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

inline std::uint16_t GetLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | std::uint16_t(p[1]) << 8);
}
inline std::uint32_t GetLE32(const std::uint8_t* p) {
  return p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// A big-endian 16-bit field turned into host order where it stands.
inline void BE16ToHost(std::uint8_t* p) { PutLE16(p, GetBE16(p)); }
