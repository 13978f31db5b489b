// Message formatting in the manner the system's message templates are written: %s, %d,
// %u, %x, %g (general format, 15 significant digits, the decimal separator in force) and
// %%, each with optional '-', width and precision. Arguments are used in order; a missing
// or mismatched argument raises "Format '%s' invalid or incompatible with argument".
#pragma once

#include "platform/Extended.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace vx {

class FormatArg {
public:
  enum class Kind { String, Signed, Unsigned, Float };

  FormatArg(const char* s) : kind_(Kind::String), text_(s != nullptr ? s : "") {}
  FormatArg(std::string_view s) : kind_(Kind::String), text_(s) {}
  FormatArg(const std::string& s) : kind_(Kind::String), text_(s) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::Signed), signed_(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::Unsigned), unsigned_(v) {}
  template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::Float), float_(v) {}

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  int64_t asSigned() const {
    return kind_ == Kind::Unsigned ? static_cast<int64_t>(unsigned_) : signed_;
  }
  uint64_t asUnsigned() const {
    return kind_ == Kind::Signed ? static_cast<uint64_t>(signed_) : unsigned_;
  }
  Extended asFloat() const { return float_; }

private:
  Kind kind_;
  std::string_view text_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  Extended float_ = 0;
};

std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

} // namespace vx
