/*
 * Checks that ShortCutToKey turns stored shortcut codes, a key code plus modifier flags, into Qt
 * key sequences.
 */
#include "framework/ui/ShortCut.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(ShortCut, StoredCodesBecomeQtKeys) {
  struct Case {
    TShortCut Code;
    QKeySequence Key;
  };
  // Flags combine by addition in any order; keypad codes carry the keypad modifier; bare flags,
  // zero and unknown keys give an empty sequence.
  const Case cases[] = {
      {32856, QKeySequence(Qt::ALT | Qt::Key_X)}, // 88 + Alt
      {scCtrl + 'S', QKeySequence(Qt::CTRL | Qt::Key_S)},
      {scCtrl + scShift + 'Z', QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {scShift + scCtrl + scAlt + '1', QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_1)},
      {0x70, QKeySequence(Qt::Key_F1)},
      {scAlt + 0x73, QKeySequence(Qt::ALT | Qt::Key_F4)},
      {scShift + 0x7B, QKeySequence(Qt::SHIFT | Qt::Key_F12)},
      {0x87, QKeySequence(Qt::Key_F24)},
      {scCtrl + 0x2E, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
      {0x2D, QKeySequence(Qt::Key_Insert)},
      {0x0D, QKeySequence(Qt::Key_Return)},
      {scCtrl + 0x22, QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
      {0x65, QKeySequence(Qt::KeypadModifier | Qt::Key_5)},
      {scCtrl + 0x6B, QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)},
      {scCtrl + 0xBC, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
      {scNone, QKeySequence()},
      {scCtrl, QKeySequence()},       // flags without a key
      {scAlt + 0xFF, QKeySequence()}, // no such key
  };
  // The failure message prints the stored code and the text of the sequence that came out.
  for (const Case& c : cases)
    EXPECT_EQ(ShortCutToKey(c.Code), c.Key)
        << c.Code << " gave " << ShortCutToKey(c.Code).toString().toStdString();
}

} // namespace
} // namespace vx
