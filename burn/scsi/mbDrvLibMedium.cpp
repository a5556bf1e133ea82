// Drive capabilities and speeds, the write parameters page, the kind of
// medium in the drive and the wait for a ready drive.
#include <algorithm>
#include <tuple>

#include "burn/scsi/ByteOrder.h"
#include "burn/scsi/mbDrvLib.h"

namespace {

constexpr std::uint16_t kDefaultCdSpeed = 1385;  // kilobytes per second

// Where a mode page starts in a MODE SENSE(10) answer: after the 8-byte
// header and an 8-byte block descriptor (16), after the header alone (8), or
// after a 7-byte header that some drives return; otherwise the fallback.
int PageOffset(const std::uint8_t* answer, std::uint8_t page, int fallback, bool shortHeader) {
  // The upper two bits of the byte that holds a page code carry flags, so 0x3F masks them off
  // before the comparison.
  if ((answer[16] & 0x3F) == page) return 16;
  if ((answer[8] & 0x3F) == page) return 8;
  if (shortHeader && (answer[7] & 0x3F) == page) return 7;
  return fallback;
}

std::uint8_t MediumOfProfile(std::uint16_t profile) {
  switch (profile) {
    case 0x08:
      return mtCDROM;
    case 0x09:
      return mtCDR;
    case 0x0A:
      return mtCDRW;
    case 0x10:
      return mtDVDROM;
    case 0x11:
      return mtDVDR;
    case 0x12:
      return mtDVDRAM;
    case 0x13:
      return mtDVDRWRestricted;
    case 0x14:
      return mtDVDRWSequential;
    case 0x1A:
      return mtDVDPLUSRW;
    case 0x1B:
      return mtDVDPLUSR;
    case 0x20:
      return mtDDCDROM;
    case 0x21:
      return mtDDCDR;
    case 0x22:
      return mtDDCDRW;
    default:
      return mtUnknown;
  }
}

}  // namespace

void TSCSIDevice::ReadCapabilitiesPage(bool defaults, int& headerLength) {
  // The first call falls back to 8; the second falls back to the offset that the first one found,
  // which comes back through headerLength.
  headerLength = PageOffset(buf3.data(), 0x2A, defaults ? 8 : headerLength, true);
  CapabilitiesPage.fill(0);
  const std::size_t available = 255 - std::size_t(headerLength);
  std::copy_n(buf3.begin() + headerLength, std::min(available, CapabilitiesPage.size()),
              CapabilitiesPage.begin());
  CapabilitiesFields::ToHostOrder(CapabilitiesPage.data());
}

// Reads page 0x2A twice. The first answer fills Capabilities and the device maxima; the second
// replaces CapabilitiesPage, raises the maxima if it is higher and alone decides the result. So
// true can come back with Capabilities empty.
bool TSCSIDevice::GetDeviceCapabilities(bool) {
  Capabilities.Clear();
  DeviceMaxWriteSpeed = DeviceMaxReadSpeed = 0;
  CapabilitiesPage.fill(0);
  std::fill(buf3.begin(), buf3.end(), 0);
  int h = 15;
  const std::span<std::uint8_t> answer(buf3.data(), buf3.size());
  if (ModeSense10(0x2A, answer, 255, true)) {
    ReadCapabilitiesPage(true, h);
    using C = CapabilitiesFields;
    const C page = CapabilityFields();
    // Each bit gives one capability, or two (a DVD-R bit stands for DVD-RW too).
    const std::tuple<bool, TScsiDeviceCapabilities, TScsiDeviceCapabilities> abilities[] = {
        {page.Reads(C::kReadCdR), dcReadCDR, dcReadCDR},
        {page.Reads(C::kReadCdRw), dcReadCDRW, dcReadCDRW},
        {page.Reads(C::kReadMethod2), dcReadMethod2, dcReadMethod2},
        {page.Reads(C::kReadDvdRom), dcReadDVD, dcReadDVD},
        {page.Reads(C::kReadDvdR), dcReadDVDR, dcReadDVDRW},
        {page.Reads(C::kReadDvdRam), dcReadDVDRAM, dcReadDVDRAM},
        {page.Writes(C::kWriteCdR), dcWriteCDR, dcWriteCDR},
        {page.Writes(C::kWriteCdRw), dcWriteCDRW, dcWriteCDRW},
        {page.Writes(C::kWriteTest), dcWriteTest, dcWriteTest},
        {page.Writes(C::kWriteDvdR), dcWriteDVDR, dcWriteDVDRW},
        {page.Writes(C::kWriteDvdRam), dcWriteDVDRAM, dcWriteDVDRAM}};
    for (const auto& [has, first, second] : abilities) {
      if (!has) continue;
      Capabilities.Include(first);
      Capabilities.Include(second);
    }
    // A reported speed of 0 is replaced by 1 for a drive that writes DVD-RAM and otherwise stays
    // 0.
    const std::uint16_t ramWriter = page.Writes(C::kWriteDvdRam) ? 1 : 0;
    DeviceMaxWriteSpeed = page.MaxWriteSpeed() != 0 ? page.MaxWriteSpeed() : ramWriter;
    DeviceMaxReadSpeed = page.MaxReadSpeed() != 0 ? page.MaxReadSpeed() : ramWriter;
    // IsJustLinkCapable puts its own answer in buf3, so the page must have been copied out before
    // this point.
    if (page.UnderrunProtection() || IsJustLinkCapable() || QuirkUnderrun)
      Capabilities.Include(dcUnderrunProtection);
    const std::pair<std::uint16_t, std::array<TScsiDeviceCapabilities, 4>> features[] = {
        {0x2A, {dcReadDVDPLUSR, dcReadDVDPLUSRW, dcWriteDVDPLUSR, dcWriteDVDPLUSRW}},
        {0x2F, {dcReadDVDR, dcReadDVDRW, dcWriteDVDR, dcWriteDVDRW}}};
    for (const auto& [feature, caps] : features) {
      // The descriptor follows an 8-byte header. If its code isn't the one asked for, the feature
      // is skipped, because the buffer then says nothing about it.
      if (!GetConfigData(2, feature, ConfigBuffer.data(), DWORD(ConfigBuffer.size())) ||
          GetBE16(&ConfigBuffer[8]) != feature)
        continue;
      Capabilities.Include(caps[0]);
      Capabilities.Include(caps[1]);
      if (ConfigBuffer[12] == 1) Capabilities.Include(caps[2]), Capabilities.Include(caps[3]);
    }
  }
  std::fill(buf3.begin(), buf3.end(), 0);
  if (!ModeSense10(0x2A, answer, 128, false)) return false;
  ReadCapabilitiesPage(false, h);
  CapabilitiesFields page = CapabilityFields();
  // Write speeds given as 0 become 1385, so DeviceMaxWriteSpeed cannot end as 0 here; read speeds
  // get no such default.
  if (page.CurrentWriteSpeed() == 0) page.SetCurrentWriteSpeed(kDefaultCdSpeed);
  if (page.MaxWriteSpeed() == 0) page.SetMaxWriteSpeed(kDefaultCdSpeed);
  DeviceMaxWriteSpeed = std::max(DeviceMaxWriteSpeed, page.MaxWriteSpeed());
  DeviceMaxReadSpeed = std::max(DeviceMaxReadSpeed, page.MaxReadSpeed());
  return true;
}

// Queries the drive on each call, as do the three getters below, and rebuilds Capabilities on the
// way; here 0 means that the query failed.
std::uint16_t TSCSIDevice::MaxWriteSpeed() {
  return GetDeviceCapabilities() ? CapabilityFields().MaxWriteSpeed() : 0;
}

std::uint16_t TSCSIDevice::MaxReadSpeed() {
  return GetDeviceCapabilities() ? CapabilityFields().MaxReadSpeed() : 0;
}

std::uint16_t TSCSIDevice::CurrentReadSpeed() {
  return GetDeviceCapabilities() ? CapabilityFields().CurrentReadSpeed() : 0;
}

std::uint16_t TSCSIDevice::CurrentWriteSpeed() {
  return GetDeviceCapabilities() ? CapabilityFields().CurrentWriteSpeed() : 0;
}

void TSCSIDevice::SetWriteSpeed(std::uint16_t kilobytesPerSecond) {
  SetCDSpeed(ReadSpeed, kilobytesPerSecond);
  // Kept because EraseDisc sends it to the drive again.
  writeSpeed_ = kilobytesPerSecond;
}

bool TSCSIDevice::IsJustLinkCapable() {
  if (!ModeSense10(0x30, std::span<std::uint8_t>(buf3.data(), buf3.size()), 128, false))
    return false;
  return buf3[16] == 0x30 || buf3[8] == 0x30 || buf3[7] == 0x30;
}

bool TSCSIDevice::ReadWriteParametersPage(int& h, bool allowShortHeader) {
  ModeBuffer.fill(0);
  if (!ModeSense10(0x05, std::span<std::uint8_t>(ModeBuffer.data(), 512), 512, false)) return false;
  h = PageOffset(ModeBuffer.data(), 0x05, 8, allowShortHeader);
  // The page moves to byte 512 and up, which strips the header; callers then change single bytes
  // and the rest keep the drive's values.
  std::copy(ModeBuffer.begin() + h, ModeBuffer.begin() + 512, ModeBuffer.begin() + 512);
  std::copy_n(ModeBuffer.begin() + 512, WriteParameters.size(), WriteParameters.begin());
  return true;
}

bool TSCSIDevice::SelectWriteParameters(int h, std::uint8_t pageLength) {
  std::array<std::uint8_t, 512> list{};
  // An offset of 8 allows 53 bytes and one of 16 allows 45, but no more than WriteParameters
  // holds.
  const std::size_t pageBytes = std::min<std::size_t>(61 - h, WriteParameters.size());
  std::copy_n(WriteParameters.begin(), pageBytes, list.begin() + 8);
  // A page length of 50 sends 60 bytes: 8 of header left at zero, the 2 that open the page, and
  // the 50.
  return ModeSelect10(list.data(), DWORD(pageLength) + 10);
}

bool TSCSIDevice::SetWriteParams(bool testWrite, bool underrun, bool, unsigned m) {
  // Nothing is sent for DVD-RAM, and that counts as success.
  if (m == mtDVDRAM) return true;
  int h = 8;
  if (!ReadWriteParametersPage(h, true)) return false;
  auto& wp = WriteParameters;
  wp[1] = 50;
  const bool dvdMinusR = m == mtDVDR;
  wp[2] = dvdMinusR ? 0x60 : 0x01;
  wp[3] = dvdMinusR ? 0xE5 : 0x04;
  wp[5] = dvdMinusR ? 16 : 0;
  PutBE32(&wp[10], dvdMinusR ? 16 : 0);
  wp[4] = 8;
  if (m == mtDVDPLUSRW || m == mtDVDPLUSR) wp[2] = 0x22, wp[3] |= 0xC0;
  if (QuirkLinkSize) wp[2] |= 0x20;
  if (m == mtDVDR || m == mtDVDRW || m == mtDVDRWRestricted || m == mtDVDRWSequential ||
      m == mtDVDPLUSR) {
    wp[3] |= 0xE0;
  } else if (!testWrite && !FinalizeDisc) {
    // The two top bits leave the disc open for another session. A test write or FinalizeDisc leads
    // to the next branch instead, which clears them where both are set.
    wp[3] |= 0xC0;
  } else if ((wp[3] & 0xC0) == 0xC0) {
    wp[3] &= 0x3F;
  }
  // Capabilities comes from GetDeviceCapabilities; while the set is empty, both this bit and the
  // test bit are cleared.
  const bool bufe = Capabilities.Contains(dcUnderrunProtection) && underrun;
  wp[2] = std::uint8_t((wp[2] & ~0x40) | (bufe ? 0x40 : 0));
  const bool test = Capabilities.Contains(dcWriteTest) && testWrite;
  wp[2] = std::uint8_t((wp[2] & ~0x10) | (test ? 0x10 : 0));
  wp[6] = wp[7] = wp[8] = wp[9] = 0;
  if (m == mtDVDPLUSR) PutBE32(&wp[10], 16);
  if (m == mtDVDRWRestricted || m == mtDVDRWSequential) wp[2] = 0x20, wp[3] = 0xC5, wp[5] = 16;
  // This must follow the general steps: they leave wp[3] at 0xE4 for DVD+R, and 0xC4 replaces it.
  if (m == mtDVDPLUSR) wp[3] = 0xC4;
  if (m == mtDVDPLUSRW) wp[3] = 0x04, wp[5] = 16;
  PutBE16(&wp[14], 150);
  return SelectWriteParameters(h, wp[1]);
}

// Finds out whether the drive supports a method by sending it a page that selects the method:
// acceptance means yes. This changes the drive's parameters, so SetWriteParams has to run before a
// write.
bool TSCSIDevice::CheckWriteMethod(TWriteMethod method) {
  int h = 8;
  if (!ReadWriteParametersPage(h, false)) return false;
  auto& wp = WriteParameters;
  wp[4] = 0;
  if (method == wmTAO) wp[2] = 0x01;
  if (method == wmSAO) wp[2] = 0x02;
  if (method == wmDAO) wp[4] = 0x01, wp[2] = 0x03;
  wp[3] = 0;
  wp[8] = wp[9] = 0;
  PutBE16(&wp[14], 150);
  return SelectWriteParameters(h, wp[1]);
}

bool TSCSIDevice::GetWriteMethods() {
  WriteMethods.Clear();
  for (TWriteMethod method : {wmDAO, wmSAO, wmTAO})
    if (CheckWriteMethod(method)) WriteMethods.Include(method);
  // An empty WriteMethods is the sign that no method was accepted, as the result is always true.
  return true;
}

std::uint8_t TSCSIDevice::DiscType() {
  std::uint8_t code = mtUnknown;
  if (GetConfigData(2, 0, ConfigBuffer.data(), DWORD(ConfigBuffer.size())))
    code = MediumOfProfile(GetBE16(&ConfigBuffer[6]));
  if (code == mtUnknown && ReadTOC(4, AtipData.data(), DWORD(AtipData.size()), 0, true, 0)) {
    const std::uint8_t b = AtipData[6];
    // Both top bits set mean CD-RW, the top bit alone means CD-R, and a clear top bit means
    // CD-ROM.
    code = (b & 0x80) ? ((b & 0x40) ? mtCDRW : mtCDR) : mtCDROM;
  }
  if (code == mtUnknown && ReadDiscInformation()) code = DiscFields().Erasable() ? mtCDRW : mtCDR;
  // A drive that is ready though nothing identified the disc is taken to hold a CD-ROM; one that
  // isn't ready leaves mtUnknown.
  if (code == mtUnknown && TestUnitReady(5000)) code = mtCDROM;
  return code;
}

bool TSCSIDevice::WaitForReady(DWORD timeOut, DWORD interval) {
  // Signed, because the budget is allowed to drop below zero. It counts the planned pauses, not
  // the time the commands take: 30000 with 5000 allows six rounds and fails in the seventh.
  std::int64_t remaining = timeOut;
  const auto notReady = [this] { return LastSense[12] == 0x04; };
  _SenseInfo.fill(0);
  if (QuirkSlowReady || QuirkSlowReadyGlobal) {
    do {
      sleeper_->Sleep(1500);
      remaining -= 1500;
      if (remaining < 0) break;
      TestUnitReady(5000);
    } while (notReady());
  }
  if (MediumIs != mtDVDRAM) {
    do {
      sleeper_->Sleep(interval);
      ReadDiscInformation();
      remaining -= interval;
      if (remaining < 0) return false;
    } while (notReady());
  } else {
    // The buffer was zeroed above, and a zero in byte 12 would count as ready in the test below.
    _SenseInfo[12] = 0x04;
  }
  if (TestUnitReady(5000) && _SenseInfo[12] == 0) return true;
  do {
    sleeper_->Sleep(interval);
    remaining -= interval;
    if (remaining < 0) return false;
    TestUnitReady(5000);
  } while (notReady());
  do {
    _SenseInfo.fill(0);
    RequestSense(_SenseInfo.data(), std::uint8_t(_SenseInfo.size()));
    remaining -= interval;
    if (remaining < 0) return false;
    if (_SenseInfo[0] == 0xF0) _SenseInfo[12] = 0x04;
    // Other nonzero codes repeat at once, without a pause, but still use up the budget.
    if (_SenseInfo[12] == 0x04) sleeper_->Sleep(interval);
  } while (_SenseInfo[12] != 0);
  return true;
}
