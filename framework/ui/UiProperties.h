// Property adapters of the user-interface classes that other folders publish too: a
// colour property takes a colour's name (clBtnFace) or a number ($00FF8000).
#pragma once

#include "framework/Properties.h"
#include "framework/ui/Graphics.h"

#include <cstdint>
#include <limits>
#include <string>
#include <variant>

namespace vx {

extern const TEnumIdents<TColor> kColorIdents;

// A colour is written by its name (clBtnFace) or as a number ($00FF8000).
template <class T>
TPropertyInfo ColorProperty(std::string name, TColor (T::*get)() const, void (T::*set)(TColor)) {
  TPropertyInfo named = Property(name, get, set, kColorIdents);
  return TPropertyInfo(
      std::move(name), TPropertyKind::Integer,
      [named](const TPersistent& object) { return named.Get(object); },
      [named, set](TPersistent& object, const TValue& value) {
        if (std::holds_alternative<TIdent>(value)) {
          named.Set(object, value);
          return;
        }
        // System colours written as numbers ($8000000F) exceed the signed range.
        const int64_t number = detail::IntegerOf(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<uint32_t>::max());
        (detail::Target<T>(object).*
         set)(static_cast<TColor>(static_cast<int32_t>(static_cast<uint32_t>(number))));
      });
}

} // namespace vx
