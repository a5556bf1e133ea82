/*
 * Turns the facts a drive reports into the numbers the entry points hand out, without touching a
 * drive or keeping state. MediumStatusCode holds the rules on which discs can be written, and
 * MediumWritable follows from it, so the two cannot disagree. The speed functions build a list
 * from the drive's reports and copy it into a caller's array, and the rest scale progress and cut
 * text to a buffer.
 */
#include "outside/hwe/MediaTables.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "outside/hwe/HweEngine.h"

namespace hwe {

namespace {

bool IsDvdProfile(int profile) {
  switch (profile) {
    case kProfileDvdRom:
    case kProfileDvdMinusR:
    case kProfileDvdRam:
    case kProfileDvdMinusRwOverwrite:
    case kProfileDvdMinusRwSequential:
    case kProfileDvdMinusRDlSequential:
    case kProfileDvdMinusRDlJump:
    case kProfileDvdPlusRw:
    case kProfileDvdPlusR:
    case kProfileDvdPlusRwDl:
    case kProfileDvdPlusRDl:
      return true;
    default:
      return false;
  }
}

// Media written in place: a new disc simply overwrites the old one.
bool IsOverwritable(int profile) {
  return profile == kProfileDvdRam || profile == kProfileDvdMinusRwOverwrite ||
         profile == kProfileDvdPlusRw;
}

// Write-once media that the writer can record in one closed session.
bool IsWriteOnce(int profile) {
  // Layer-jump DVD-R DL is in neither this group nor the overwritable one, so MediumStatusCode
  // reports it as not writable although it is a DVD.
  return profile == kProfileDvdMinusR || profile == kProfileDvdMinusRDlSequential ||
         profile == kProfileDvdPlusR || profile == kProfileDvdPlusRDl;
}

}  // namespace

int MediumTypeCode(const MediumFacts& facts) {
  // The state outranks the profile: with no disc, a profile still reported is ignored.
  return facts.state == DiscState::None ? kProfileNone : facts.profile;
}

int MediumStatusCode(const MediumFacts& facts) {
  if (facts.state == DiscState::None || facts.profile == kProfileNone) return HWE_MEDIA_NONE;
  if (!IsDvdProfile(facts.profile)) return HWE_MEDIA_NOT_DVD;
  // Sequential DVD-RW is named apart because it is neither overwritten in place nor write-once:
  // once written, it must be blanked first.
  const bool writable = IsOverwritable(facts.profile) || IsWriteOnce(facts.profile) ||
                        facts.profile == kProfileDvdMinusRwSequential;
  if (!writable) return HWE_MEDIA_NOT_WRITABLE;
  switch (facts.state) {
    case DiscState::Blank:
      // Media written in place can be reported as blank, meaning ready for writing from the start,
      // while they hold data. A DVD+RW with holdsData set thus gives HWE_MEDIA_HOLDS_DATA, a blank
      // DVD-R gives HWE_MEDIA_BLANK.
      return IsOverwritable(facts.profile) && facts.holdsData ? HWE_MEDIA_HOLDS_DATA
                                                              : HWE_MEDIA_BLANK;
    case DiscState::Appendable:
    case DiscState::Full:
      // A DVD-Video disc must start at the first sector: a written
      // write-once disc cannot take one, a DVD-RW is blanked first.
      return IsWriteOnce(facts.profile) ? HWE_MEDIA_NOT_WRITABLE : HWE_MEDIA_HOLDS_DATA;
    // Unknown and Unsuitable end here, so a disc whose state is not known is refused.
    default:
      return HWE_MEDIA_NOT_WRITABLE;
  }
}

bool MediumWritable(const MediumFacts& facts) {
  const int status = MediumStatusCode(facts);
  return status == HWE_MEDIA_BLANK || status == HWE_MEDIA_HOLDS_DATA;
}

bool NeedsBlanking(const MediumFacts& facts) {
  return facts.profile == kProfileDvdMinusRwSequential &&
         (facts.state == DiscState::Appendable || facts.state == DiscState::Full);
}

std::vector<int> WriteSpeedList(const std::vector<SpeedReport>& reports, int currentProfile,
                                int maxWriteSpeed) {
  std::vector<int> speeds;
  for (const SpeedReport& r : reports)
    if (r.source == 2 && currentProfile > 0 && r.profileLoaded == currentProfile &&
        r.writeSpeed > 0)
      speeds.push_back(r.writeSpeed);
  // Without a match for the loaded profile, speeds reported for other media are better than none.
  if (speeds.empty())
    for (const SpeedReport& r : reports)
      if (r.writeSpeed > 0) speeds.push_back(r.writeSpeed);
  if (speeds.empty() && maxWriteSpeed > 0) speeds.push_back(maxWriteSpeed);
  std::sort(speeds.begin(), speeds.end(), std::greater<int>());
  // unique drops only neighbouring repeats, so the sort must come first: 5540, 11080, 5540 becomes
  // 11080, 5540.
  speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
  return speeds;
}

std::vector<int> FileDriveSpeeds() {
  constexpr int kDvdSpeed1x = 1385;  // kilobytes per second
  return {16 * kDvdSpeed1x, 8 * kDvdSpeed1x, 4 * kDvdSpeed1x, 2 * kDvdSpeed1x};
}

int CopySpeeds(const std::vector<int>& list, int* speeds, int count) {
  if (speeds == nullptr || count < 1) return 0;
  // One entry is kept for the ending 0: four speeds and a count of 3 give two speeds and the 0.
  const int n = std::min<int>(static_cast<int>(list.size()), count - 1);
  std::copy_n(list.begin(), n, speeds);
  speeds[n] = 0;
  return n;
}

int ProgressValue(long long sector, long long sectors) {
  if (sectors <= 0) return 0;
  sector = std::clamp(sector, 0LL, sectors);
  // Sector 1000 of 4000 gives 16383. The last sector would give 65535, which the cap lowers to
  // 65534.
  return static_cast<int>(std::min(sector * 65535 / sectors, 65534LL));
}

bool CopyText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return false;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

}  // namespace hwe
