/*
 * Formats a message template by copying plain text and replacing each '%' specification with the
 * next argument. A specification is an optional '-', digits for width, an optional '.' with digits
 * for precision, and one conversion letter matched without regard to case. Each specification uses
 * one argument, and '%%' uses none. A malformed specification, a missing argument or an argument
 * of the wrong kind raises through InvalidFormat. Arguments left over are ignored.
 */
#include "platform/MessageFormat.h"

#include "platform/Exceptions.h"
#include "platform/NumberFormat.h"

#include <cstdio>

namespace vx {

namespace {

[[noreturn]] void InvalidFormat(std::string_view format) {
  RaiseError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Width counts bytes. Shorter text is padded with spaces, on the right when left is set and
// otherwise on the left. Longer text is kept whole.
void Pad(std::string& out, std::string text, int width, bool left) {
  if (width > 0 && static_cast<int>(text.size()) < width) {
    std::string fill(static_cast<size_t>(width) - text.size(), ' ');
    text = left ? text + fill : fill + text;
  }
  out += text;
}

} // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A '%' as the last character is invalid.
    if (++i >= format.size()) InvalidFormat(format);
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (format[i] == '-') {
      left = true;
      ++i;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      width = width * 10 + (format[i++] - '0');
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      precision = 0;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        precision = precision * 10 + (format[i++] - '0');
    }
    if (i >= format.size() || next == args.end()) InvalidFormat(format);
    const FormatArg& arg = *next++;
    using Kind = FormatArg::Kind;
    // OR-ing with 0x20 lower-cases ASCII letters, so "%S" and "%D" act as "%s" and "%d".
    switch (format[i] | 0x20) {
    case 's': {
      if (arg.kind() != Kind::String) InvalidFormat(format);
      std::string_view text = arg.text();
      // Precision cuts strings: "%.3s" of "abcdef" gives "abc".
      if (precision >= 0 && static_cast<size_t>(precision) < text.size())
        text = text.substr(0, static_cast<size_t>(precision));
      Pad(out, std::string(text), width, left);
      break;
    }
    case 'd':
      if (arg.kind() != Kind::Signed && arg.kind() != Kind::Unsigned) InvalidFormat(format);
      Pad(out, std::to_string(arg.asSigned()), width, left);
      break;
    case 'u':
      if (arg.kind() != Kind::Signed && arg.kind() != Kind::Unsigned) InvalidFormat(format);
      // A signed -1 prints as 18446744073709551615.
      Pad(out, std::to_string(arg.asUnsigned()), width, left);
      break;
    case 'x': {
      if (arg.kind() != Kind::Signed && arg.kind() != Kind::Unsigned) InvalidFormat(format);
      char buffer[32];
      // Upper-case hexadecimal without a prefix, so 255 gives "FF".
      std::snprintf(buffer, sizeof buffer, "%llX",
                    static_cast<unsigned long long>(arg.asUnsigned()));
      Pad(out, buffer, width, left);
      break;
    }
    case 'g':
      if (arg.kind() != Kind::Float) InvalidFormat(format);
      // A missing or zero precision gives 15 significant digits.
      Pad(out, FloatToStrGeneral(arg.asFloat(), precision > 0 ? precision : 15), width, left);
      break;
    default:
      InvalidFormat(format);
    }
  }
  return out;
}

} // namespace vx
