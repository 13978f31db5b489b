// Colours and fonts as stored descriptions give them. A colour is a Windows colour value: an
// RGB value with red in the low byte, or a system colour (the high bit set, the system
// colour's index below), which follows the desktop's palette. A font is named by face,
// height in pixels (negative: the character height, as Windows gives it) and style.
#pragma once

#include "framework/Persistent.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <cstdint>
#include <functional>
#include <string>

namespace vx {

// Any 32-bit colour value; the enumerators are the colours descriptions name.
enum TColor : int32_t {
  clBlack = 0x000000,
  clMaroon = 0x000080,
  clGreen = 0x008000,
  clOlive = 0x008080,
  clNavy = 0x800000,
  clPurple = 0x800080,
  clTeal = 0x808000,
  clGray = 0x808080,
  clSilver = 0xC0C0C0,
  clRed = 0x0000FF,
  clLime = 0x00FF00,
  clYellow = 0x00FFFF,
  clBlue = 0xFF0000,
  clFuchsia = 0xFF00FF,
  clAqua = 0xFFFF00,
  clWhite = 0xFFFFFF,
  clScrollBar = INT32_MIN | 0,
  clBackground = INT32_MIN | 1,
  clActiveCaption = INT32_MIN | 2,
  clInactiveCaption = INT32_MIN | 3,
  clMenu = INT32_MIN | 4,
  clWindow = INT32_MIN | 5,
  clWindowFrame = INT32_MIN | 6,
  clMenuText = INT32_MIN | 7,
  clWindowText = INT32_MIN | 8,
  clCaptionText = INT32_MIN | 9,
  clActiveBorder = INT32_MIN | 10,
  clInactiveBorder = INT32_MIN | 11,
  clAppWorkSpace = INT32_MIN | 12,
  clHighlight = INT32_MIN | 13,
  clHighlightText = INT32_MIN | 14,
  clBtnFace = INT32_MIN | 15,
  clBtnShadow = INT32_MIN | 16,
  clGrayText = INT32_MIN | 17,
  clBtnText = INT32_MIN | 18,
  clInactiveCaptionText = INT32_MIN | 19,
  clBtnHighlight = INT32_MIN | 20,
  cl3DDkShadow = INT32_MIN | 21,
  cl3DLight = INT32_MIN | 22,
  clInfoText = INT32_MIN | 23,
  clInfoBk = INT32_MIN | 24,
  clNone = 0x1FFFFFFF,
  clDefault = 0x20000000,
};

// The colour a value stands for; system colours are taken from `palette`. clNone and
// clDefault give an invalid QColor.
QColor ColorToQColor(TColor color, const QPalette& palette = QPalette());

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// A set of font styles, bit 1 << style.
using TFontStyles = uint8_t;

// The pixels per inch descriptions are written for: a font's Size and Height convert at it.
inline constexpr int kPixelsPerInch = 96;

class TFont : public TPersistent {
public:
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  int Height() const { return height_; }
  void SetHeight(int height);
  // The size in points, at kPixelsPerInch.
  int Size() const;
  void SetSize(int size);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // Kept for descriptions; Qt chooses glyphs by Unicode and needs no character set.
  int Charset() const { return charset_; }
  void SetCharset(int charset) { charset_ = charset; }

  // Copies every setting of `source`.
  void Assign(const TFont& source);
  QFont ToQFont() const;

  // Told after any setting changed.
  std::function<void()> OnChange;

private:
  void Changed();

  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
  int charset_ = 1;
};

} // namespace vx
