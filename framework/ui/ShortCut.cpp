/*
 * Turns a stored shortcut into a QKeySequence. VirtualKeyToQt maps the low byte to a Qt key, which
 * may carry the keypad modifier. ShortCutToKey then adds Shift, Ctrl and Alt from the high flags.
 */
#include "framework/ui/ShortCut.h"

namespace vx {
namespace {

// The Qt key of a Windows virtual-key code, with the keypad modifier for the number pad;
// Qt::Key_unknown where Qt has no such key.
QKeyCombination VirtualKeyToQt(unsigned vk) {
  // Qt's Key_0 to Key_9 and Key_A to Key_Z are consecutive, so an offset from the character code
  // maps each of them.
  if (vk >= '0' && vk <= '9') return Qt::Key(Qt::Key_0 + (vk - '0'));
  if (vk >= 'A' && vk <= 'Z') return Qt::Key(Qt::Key_A + (vk - 'A'));
  // For example, 0x63 gives Keypad+3.
  if (vk >= 0x60 && vk <= 0x69) return Qt::KeypadModifier | Qt::Key(Qt::Key_0 + (vk - 0x60));
  // The range runs 0x70 to 0x87, which is 23 past F1, so the result is F1 to F24.
  if (vk >= 0x70 && vk <= 0x87) return Qt::Key(Qt::Key_F1 + (vk - 0x70));
  struct Entry {
    unsigned Vk;
    QKeyCombination Key;
  };
  static const Entry kKeys[] = {
      {0x08, Qt::Key_Backspace},
      {0x09, Qt::Key_Tab},
      {0x0C, Qt::Key_Clear},
      {0x0D, Qt::Key_Return},
      {0x13, Qt::Key_Pause},
      {0x14, Qt::Key_CapsLock},
      {0x1B, Qt::Key_Escape},
      {0x20, Qt::Key_Space},
      {0x21, Qt::Key_PageUp},
      {0x22, Qt::Key_PageDown},
      {0x23, Qt::Key_End},
      {0x24, Qt::Key_Home},
      {0x25, Qt::Key_Left},
      {0x26, Qt::Key_Up},
      {0x27, Qt::Key_Right},
      {0x28, Qt::Key_Down},
      {0x2C, Qt::Key_Print},
      {0x2D, Qt::Key_Insert},
      {0x2E, Qt::Key_Delete},
      {0x2F, Qt::Key_Help},
      {0x5D, Qt::Key_Menu},
      {0x6A, Qt::KeypadModifier | Qt::Key_Asterisk},
      {0x6B, Qt::KeypadModifier | Qt::Key_Plus},
      {0x6D, Qt::KeypadModifier | Qt::Key_Minus},
      {0x6E, Qt::KeypadModifier | Qt::Key_Period},
      {0x6F, Qt::KeypadModifier | Qt::Key_Slash},
      {0x90, Qt::Key_NumLock},
      {0x91, Qt::Key_ScrollLock},
      {0xBA, Qt::Key_Semicolon},
      {0xBB, Qt::Key_Equal},
      {0xBC, Qt::Key_Comma},
      {0xBD, Qt::Key_Minus},
      {0xBE, Qt::Key_Period},
      {0xBF, Qt::Key_Slash},
      {0xC0, Qt::Key_QuoteLeft},
      {0xDB, Qt::Key_BracketLeft},
      {0xDC, Qt::Key_Backslash},
      {0xDD, Qt::Key_BracketRight},
      {0xDE, Qt::Key_Apostrophe},
  };
  // A linear search over the small table; the first matching entry wins.
  for (const Entry& entry : kKeys)
    if (entry.Vk == vk) return entry.Key;
  return Qt::Key_unknown;
}

} // namespace

QKeySequence ShortCutToKey(TShortCut shortCut) {
  // For example, 32856 is 0x8058: the low byte 0x58 is 'X' and gives Key_X, and scAlt adds Alt, so
  // the result is Alt+X.
  QKeyCombination key = VirtualKeyToQt(shortCut & 0xFF);
  // scNone's low byte 0 lies in no range and matches no table entry, so it also gives an empty
  // sequence.
  if (key.key() == Qt::Key_unknown) return {};
  // Starts from the modifier the key may carry, so 0x2063 becomes Shift+Keypad+3.
  Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
  if (shortCut & scShift) modifiers |= Qt::ShiftModifier;
  if (shortCut & scCtrl) modifiers |= Qt::ControlModifier;
  if (shortCut & scAlt) modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(modifiers, key.key()));
}

} // namespace vx
