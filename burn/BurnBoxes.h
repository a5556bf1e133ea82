// How a burning window shows what its burn step returns and reports: the
// drives and the speeds of the selected drive in its two boxes, the burn
// bar, and the volume box's typing limit. Both burning windows show them
// alike.
#pragma once

#include <QStringList>
#include <optional>

#include "burn/RunObserver.h"

class QComboBox;
class QLineEdit;
class QProgressBar;

// How many characters the user may type into a volume box.
inline constexpr int kVolumeTyped = 12;

// The user types at most that many characters into the box; a longer text
// that the program sets is kept whole (a name made unique gets longer).
void LimitTypedLength(QLineEdit& box, int characters);

// The drive box lists the drives, the first selected (none when empty).
void ShowDrives(QComboBox& box, const QStringList& drives);
// The speed box shows the choice; nothing leaves it as it is.
void ShowSpeeds(QComboBox& box, const std::optional<SpeedChoice>& speeds);
// Both boxes after a set-up; the set-up's ok.
bool ShowSetUp(QComboBox& drives, QComboBox& speeds, const BurnSetUp& setUp);
// The burn bar at the value, out of its maximum.
void ShowBurnBar(QProgressBar& bar, const BarValue& value);
