// Menu shortcuts as stored descriptions keep them: a Windows virtual-key code in the low byte
// plus the modifier flags scShift, scCtrl and scAlt, so that 32856 is Alt+X (88 + 32768).
// Qt names keys by its own codes; the stored code is translated where a menu item hands its
// shortcut to Qt.
#pragma once

#include <QKeySequence>
#include <cstdint>

namespace vx {

using TShortCut = uint16_t;

inline constexpr TShortCut scNone = 0;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// The key combination of a stored shortcut; empty for scNone and for a key code that has no
// key on this platform.
QKeySequence ShortCutToKey(TShortCut shortCut);

} // namespace vx
