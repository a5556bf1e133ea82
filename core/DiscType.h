// The kinds of disc the program makes. Windows pass the kind on as the
// selection window's code (1 DVD, 2 SVCD, 3 VCD); the menu designer opens
// the pipeline windows with 0, which every step treats exactly as DVD. The
// steps below the windows take the kind itself.
#pragma once

enum class DiscType { Dvd, Svcd, Vcd };

// The kind of a disc-type code: 2 SVCD, 3 VCD, every other code DVD.
constexpr DiscType DiscTypeOf(int code) {
  return code == 2 ? DiscType::Svcd : code == 3 ? DiscType::Vcd : DiscType::Dvd;
}

// A DVD folder of VOB titles with AC-3 sound.
constexpr bool IsDvd(DiscType type) { return type == DiscType::Dvd; }
// SVCD and VCD: MPEG files with MPEG audio on a CD image.
constexpr bool IsCd(DiscType type) { return type != DiscType::Dvd; }
