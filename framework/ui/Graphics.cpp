#include "framework/ui/Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace vx {
namespace {

// The palette entry standing for each Windows system colour, by index.
constexpr QPalette::ColorRole kSystemRoles[] = {
    QPalette::Button,          // clScrollBar
    QPalette::Window,          // clBackground
    QPalette::Highlight,       // clActiveCaption
    QPalette::Button,          // clInactiveCaption
    QPalette::Window,          // clMenu
    QPalette::Base,            // clWindow
    QPalette::Shadow,          // clWindowFrame
    QPalette::WindowText,      // clMenuText
    QPalette::Text,            // clWindowText
    QPalette::HighlightedText, // clCaptionText
    QPalette::Button,          // clActiveBorder
    QPalette::Button,          // clInactiveBorder
    QPalette::Dark,            // clAppWorkSpace
    QPalette::Highlight,       // clHighlight
    QPalette::HighlightedText, // clHighlightText
    QPalette::Button,          // clBtnFace
    QPalette::Dark,            // clBtnShadow
    QPalette::PlaceholderText, // clGrayText
    QPalette::ButtonText,      // clBtnText
    QPalette::ButtonText,      // clInactiveCaptionText
    QPalette::Light,           // clBtnHighlight
    QPalette::Shadow,          // cl3DDkShadow
    QPalette::Midlight,        // cl3DLight
    QPalette::ToolTipText,     // clInfoText
    QPalette::ToolTipBase,     // clInfoBk
};

} // namespace

QColor ColorToQColor(TColor color, const QPalette& palette) {
  const auto value = static_cast<uint32_t>(color);
  if (value & 0x80000000u) {
    const uint32_t index = value & 0xFF;
    if (index < std::size(kSystemRoles)) return palette.color(kSystemRoles[index]);
    return {};
  }
  if (value > 0xFFFFFF) return {}; // clNone, clDefault
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void TFont::SetName(const std::string& name) {
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  height_ = height;
  Changed();
}

int TFont::Size() const {
  return -(height_ * 72 + (height_ < 0 ? -kPixelsPerInch : kPixelsPerInch) / 2) / kPixelsPerInch;
}

void TFont::SetSize(int size) {
  SetHeight(-(size * kPixelsPerInch + (size < 0 ? -36 : 36)) / 72);
}

void TFont::SetStyle(TFontStyles style) {
  style_ = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  color_ = color;
  Changed();
}

void TFont::Assign(const TFont& source) {
  name_ = source.name_;
  height_ = source.height_;
  style_ = source.style_;
  color_ = source.color_;
  charset_ = source.charset_;
  Changed();
}

QFont TFont::ToQFont() const {
  QFont font(QString::fromStdString(name_));
  // A positive height includes the internal leading Windows adds above the characters;
  // Qt has no such measure, so both signs are taken as the character height.
  font.setPixelSize(std::max(1, std::abs(height_)));
  font.setBold(style_ & (1 << fsBold));
  font.setItalic(style_ & (1 << fsItalic));
  font.setUnderline(style_ & (1 << fsUnderline));
  font.setStrikeOut(style_ & (1 << fsStrikeOut));
  return font;
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

} // namespace vx
