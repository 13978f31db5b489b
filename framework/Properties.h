// Published properties and methods: the adapters through which a stored description sets an
// object's properties, binds its events and names its handlers, without knowing the class.
//
// A class lists its published properties as a table of adapters made from its getters and
// setters. The kind of a property follows from the type its setter takes:
//   std::string              string            'text'
//   bool                     Boolean           True, False
//   any other integer        integer           -11, $FF (range-checked against the type)
//   float, double, Extended  float             2.5, 1E-3, 7
//   std::vector<std::string> string list       ( 'a' 'b' )
//   C* (C a component)       reference         dsVars, dmMain.dsVars, nil
//   an enum, with its TEnumIdents            enumeration       taLeftJustify
// A set (a bit mask, bit 1 << value, or a std::set of the enum) is declared with SetProperty;
// an event (a std::function member) with Event; a persistent sub-object (a font) or a
// collection, reached through a getter returning a reference, with ObjectProperty. Published
// methods are member functions, declared with Method; a method can be bound to an event
// whose std::function has exactly the method's signature.
#pragma once

#include "framework/Collection.h"
#include "framework/Component.h"
#include "platform/Exceptions.h"
#include "platform/Extended.h"

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

namespace vx {

enum class TPropertyKind {
  String,
  Integer,
  Boolean,
  Float,
  Enum,
  Set,
  StringList,
  Reference,
  Event,
  Object,
  Collection
};

// An identifier standing as a value: an enumeration value, or True and False.
struct TIdent {
  std::string Name;
  bool operator==(const TIdent&) const = default;
};

// The identifiers of a set value, in the order of the enumeration.
struct TIdentSet {
  std::vector<std::string> Names;
  bool operator==(const TIdentSet&) const = default;
};

// A property value as the adapters take and give it.
using TValue = std::variant<std::monostate, std::string, int64_t, bool, Extended, TIdent, TIdentSet,
                            std::vector<std::string>, TComponent*>;

// The identifiers of an enumeration's values, declared once beside the enumeration:
//   inline const TEnumIdents<TAlignment> AlignmentIdents = {
//       {taLeftJustify, "taLeftJustify"}, {taRightJustify, "taRightJustify"}, ...};
template <class E> struct TEnumIdent {
  E Value;
  const char* Name;
};
template <class E> using TEnumIdents = std::vector<TEnumIdent<E>>;

// Raised by an adapter for a value its property cannot take; the message says what was
// expected. The reader adds the property's name and where the value stands.
class EPropertyValueError : public Exception {
public:
  using Exception::Exception;
};

class TPropertyInfo {
public:
  using TGetter = std::function<TValue(const TPersistent&)>;
  using TSetter = std::function<void(TPersistent&, const TValue&)>;
  using TBinder = std::function<void(TPersistent&, const std::any&)>;
  using TSubObject = std::function<TPersistent&(TPersistent&)>;

  TPropertyInfo(std::string name, TPropertyKind kind, TGetter get, TSetter set, TBinder bind = {},
                TSubObject subObject = {});

  const std::string& Name() const { return name_; }
  TPropertyKind Kind() const { return kind_; }

  // The value kinds: everything but events, sub-objects and collections.
  TValue Get(const TPersistent& object) const;
  void Set(TPersistent& object, const TValue& value) const;
  // Events: binds a handler made by TMethodInfo::Bind; an empty handler clears the event.
  void BindEvent(TPersistent& object, const std::any& handler) const;
  // Sub-objects and collections: the object whose properties are read in turn.
  TPersistent& SubObject(TPersistent& object) const;

private:
  std::string name_;
  TPropertyKind kind_;
  TGetter get_;
  TSetter set_;
  TBinder bind_;
  TSubObject subObject_;
};

// A published method: makes, for a root object, the handler to store in an event.
struct TMethodInfo {
  std::string Name;
  std::function<std::any(TPersistent& root)> Bind;
};

namespace detail {

template <class> inline constexpr bool kUnsupported = false;

// An enumeration's or set's identifiers with their values.
using TIdentTable = std::vector<std::pair<int64_t, std::string>>;

[[noreturn]] void RaiseNotOfClass(const TPersistent& object, const std::type_info& expected);
[[noreturn]] void RaiseWrongComponentClass(const TComponent& component,
                                           const std::type_info& expected);
const std::string& StringOf(const TValue& value);
bool BooleanOf(const TValue& value);
int64_t IntegerOf(const TValue& value, int64_t min, int64_t max);
Extended FloatOf(const TValue& value, Extended max);
const std::vector<std::string>& StringListOf(const TValue& value);
TComponent* ComponentOf(const TValue& value);
int64_t EnumOf(const TValue& value, const TIdentTable& idents);
std::vector<int64_t> SetOf(const TValue& value, const TIdentTable& idents);
TValue IdentValue(int64_t value, const TIdentTable& idents);

template <class T> T& Target(TPersistent& object) {
  auto* target = dynamic_cast<T*>(&object);
  if (target == nullptr) RaiseNotOfClass(object, typeid(T));
  return *target;
}

template <class T> const T& Target(const TPersistent& object) {
  return Target<T>(const_cast<TPersistent&>(object));
}

template <class V> constexpr TPropertyKind ValueKind() {
  if constexpr (std::is_same_v<V, std::string>)
    return TPropertyKind::String;
  else if constexpr (std::is_same_v<V, bool>)
    return TPropertyKind::Boolean;
  else if constexpr (std::is_integral_v<V>)
    return TPropertyKind::Integer;
  else if constexpr (std::is_floating_point_v<V>)
    return TPropertyKind::Float;
  else if constexpr (std::is_same_v<V, std::vector<std::string>>)
    return TPropertyKind::StringList;
  else if constexpr (std::is_pointer_v<V> &&
                     std::is_base_of_v<TComponent, std::remove_pointer_t<V>>)
    return TPropertyKind::Reference;
  else
    static_assert(kUnsupported<V>, "no property kind for this type; enums need their identifiers");
}

template <class V> V FromValue(const TValue& value) {
  if constexpr (std::is_same_v<V, std::string>)
    return StringOf(value);
  else if constexpr (std::is_same_v<V, bool>)
    return BooleanOf(value);
  else if constexpr (std::is_integral_v<V>) {
    constexpr auto max = std::numeric_limits<V>::max();
    constexpr int64_t limit =
        static_cast<uint64_t>(max) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
            ? std::numeric_limits<int64_t>::max()
            : static_cast<int64_t>(max);
    return static_cast<V>(IntegerOf(value, std::numeric_limits<V>::min(), limit));
  } else if constexpr (std::is_floating_point_v<V>)
    return static_cast<V>(FloatOf(value, std::numeric_limits<V>::max()));
  else if constexpr (std::is_same_v<V, std::vector<std::string>>)
    return StringListOf(value);
  else {
    using C = std::remove_pointer_t<V>;
    TComponent* component = ComponentOf(value);
    if (component == nullptr) return nullptr;
    auto* result = dynamic_cast<C*>(component);
    if (result == nullptr) RaiseWrongComponentClass(*component, typeid(C));
    return result;
  }
}

template <class V> TValue ToValue(const V& value) {
  if constexpr (std::is_same_v<V, std::string>)
    return TValue(value);
  else if constexpr (std::is_same_v<V, bool>)
    return TValue(std::in_place_type<bool>, value);
  else if constexpr (std::is_integral_v<V>)
    return TValue(std::in_place_type<int64_t>, static_cast<int64_t>(value));
  else if constexpr (std::is_floating_point_v<V>)
    return TValue(std::in_place_type<Extended>, static_cast<Extended>(value));
  else if constexpr (std::is_same_v<V, std::vector<std::string>>)
    return TValue(value);
  else
    return TValue(std::in_place_type<TComponent*>, static_cast<TComponent*>(value));
}

template <class E> TIdentTable IdentTable(const TEnumIdents<E>& idents) {
  static_assert(std::is_enum_v<E>);
  TIdentTable table;
  for (const auto& ident : idents)
    table.emplace_back(static_cast<int64_t>(ident.Value), ident.Name);
  return table;
}

// Sets are bit masks (bit 1 << value) or containers of the enumeration's values.
template <class V, class E> bool SetContains(const V& set, E element) {
  if constexpr (std::is_integral_v<V>)
    return (set >> static_cast<int>(element)) & 1;
  else
    return set.count(element) != 0;
}

template <class V, class E> void SetInclude(V& set, E element) {
  if constexpr (std::is_integral_v<V>)
    set |= static_cast<V>(V{1} << static_cast<int>(element));
  else
    set.insert(element);
}

} // namespace detail

// A value property: string, Boolean, integer, float, string list or component reference.
template <class T, class G, class S>
TPropertyInfo Property(std::string name, G (T::*get)() const, void (T::*set)(S)) {
  // A setter that takes a string view is a string property.
  using V = std::conditional_t<std::is_same_v<std::remove_cvref_t<S>, std::string_view>,
                               std::string, std::remove_cvref_t<S>>;
  return TPropertyInfo(
      std::move(name), detail::ValueKind<V>(),
      [get](const TPersistent& object) {
        return detail::ToValue<V>((detail::Target<T>(object).*get)());
      },
      [set](TPersistent& object, const TValue& value) {
        (detail::Target<T>(object).*set)(detail::FromValue<V>(value));
      });
}

// An enumeration property, written by the identifiers of its values.
template <class T, class G, class S, class E>
TPropertyInfo Property(std::string name, G (T::*get)() const, void (T::*set)(S),
                       const TEnumIdents<E>& idents) {
  static_assert(std::is_same_v<std::remove_cvref_t<S>, E>, "the setter must take the enum");
  auto table = std::make_shared<const detail::TIdentTable>(detail::IdentTable(idents));
  return TPropertyInfo(
      std::move(name), TPropertyKind::Enum,
      [get, table](const TPersistent& object) {
        return detail::IdentValue(static_cast<int64_t>((detail::Target<T>(object).*get)()), *table);
      },
      [set, table](TPersistent& object, const TValue& value) {
        (detail::Target<T>(object).*set)(static_cast<E>(detail::EnumOf(value, *table)));
      });
}

// A set property over an enumeration, written as [ident, ...].
template <class T, class G, class S, class E>
TPropertyInfo SetProperty(std::string name, G (T::*get)() const, void (T::*set)(S),
                          const TEnumIdents<E>& idents) {
  using V = std::remove_cvref_t<S>;
  auto table = std::make_shared<const detail::TIdentTable>(detail::IdentTable(idents));
  return TPropertyInfo(
      std::move(name), TPropertyKind::Set,
      [get, table](const TPersistent& object) {
        const V set = (detail::Target<T>(object).*get)();
        TIdentSet result;
        for (const auto& [element, ident] : *table)
          if (detail::SetContains(set, static_cast<E>(element))) result.Names.push_back(ident);
        return TValue(std::move(result));
      },
      [set, table](TPersistent& object, const TValue& value) {
        V result{};
        for (int64_t element : detail::SetOf(value, *table))
          detail::SetInclude(result, static_cast<E>(element));
        (detail::Target<T>(object).*set)(result);
      });
}

namespace detail {
// The handler a published method's adapter produced, as the event's function type; empty
// for nil. A method of another signature is refused.
template <class R, class... A> std::function<R(A...)> EventHandler(const std::any& handler) {
  if (!handler.has_value()) return nullptr;
  const auto* function = std::any_cast<std::function<R(A...)>>(&handler);
  if (function == nullptr)
    throw EPropertyValueError("the method's parameters differ from the event's");
  return *function;
}
} // namespace detail

// An event: a std::function member, bound to a published method of the same signature.
template <class T, class R, class... A>
TPropertyInfo Event(std::string name, std::function<R(A...)> T::*member) {
  return TPropertyInfo(std::move(name), TPropertyKind::Event, {}, {},
                       [member](TPersistent& object, const std::any& handler) {
                         detail::Target<T>(object).*member = detail::EventHandler<R, A...>(handler);
                       });
}

// An event kept behind a setter.
template <class T, class R, class... A>
TPropertyInfo Event(std::string name, void (T::*set)(std::function<R(A...)>)) {
  return TPropertyInfo(std::move(name), TPropertyKind::Event, {}, {},
                       [set](TPersistent& object, const std::any& handler) {
                         (detail::Target<T>(object).*set)(detail::EventHandler<R, A...>(handler));
                       });
}

// A persistent sub-object (a font) or a collection, reached through its owner's getter.
template <class T, class O> TPropertyInfo ObjectProperty(std::string name, O& (T::*get)()) {
  static_assert(std::is_base_of_v<TPersistent, O>);
  constexpr TPropertyKind kind =
      std::is_base_of_v<TCollection, O> ? TPropertyKind::Collection : TPropertyKind::Object;
  return TPropertyInfo(
      std::move(name), kind, {}, {}, {},
      [get](TPersistent& object) -> TPersistent& { return (detail::Target<T>(object).*get)(); });
}

// A published method of a root class (a form or data module), bound to events by name.
template <class T, class R, class... A> TMethodInfo Method(std::string name, R (T::*method)(A...)) {
  return {std::move(name), [method](TPersistent& root) -> std::any {
            T* self = &detail::Target<T>(root);
            return std::function<R(A...)>([self, method](A... args) -> R {
              return (self->*method)(std::forward<A>(args)...);
            });
          }};
}

} // namespace vx
