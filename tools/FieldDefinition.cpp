/*
 * Parses the --field and --index command-line definitions into field and index descriptors. Each
 * definition is split on ':' into words: a name, a type or a key-field list, an optional number,
 * then option words. OptionWords sorts the option words and lets min, max and default values hold
 * colons by joining the plain words after them back on. Names and values are converted from UTF-8
 * to the table's code page, names are compared with the locale's Upper, and every fault raises
 * EUsageError through Bad with the option and the whole definition.
 */
#include "tools/FieldDefinition.h"

#include "platform/Locale.h"
#include "storage/DataFileLayout.h"
#include "tools/Command.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace vx::tools {
namespace {

// Several names share one type code and differ only by subtype, such as string, fixedchar, guid
// and widestring.
struct TTypeName {
  std::string_view Name;
  uint8_t Type;
  uint8_t Subtype;
};

// FieldTypeNames lists the names in this order.
constexpr TTypeName TypeNames[] = {
    {"string", etString, estNone},       {"fixedchar", etString, estFixedChar},
    {"guid", etString, estGuid},         {"widestring", etString, estWideString},
    {"smallint", etSmallInt, estNone},   {"integer", etInteger, estNone},
    {"autoinc", etInteger, estAutoInc},  {"word", etWord, estNone},
    {"boolean", etBoolean, estNone},     {"float", etFloat, estNone},
    {"currency", etFloat, estCurrency},  {"bcd", etBCD, estNone},
    {"date", etDate, estNone},           {"time", etTime, estNone},
    {"timestamp", etTimestamp, estNone}, {"bytes", etBytes, estNone},
    {"varbytes", etVarBytes, estNone},   {"largeint", etLargeInt, estNone},
    {"blob", etBlob, estNone},           {"memo", etBlob, estMemo},
    {"graphic", etBlob, estGraphic},
};

// Decimal places a BCD value can carry (six bits of its sign byte).
constexpr int MaxBcdDecimals = 63;
// Characters of a short-string area of the descriptors.
constexpr size_t MaxValueTextLength = 100;

// Empty parts are kept, so "a::b" gives "a", "", "b", and an empty text gives one empty part; the
// result is never empty.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only plain digits are accepted: "12" gives 12, while "12x", "-1", "+3", an empty text and an
  // overflowing number give nullopt.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// What a bad definition raises: the option, the definition, what is wrong.
[[noreturn]] void Bad(std::string_view option, std::string_view definition,
                      const std::string& what) {
  throw EUsageError("bad " + std::string(option) + " definition '" + std::string(definition) +
                    "': " + what);
}

std::string CodePageText(std::string_view utf8, const TTextLocale& locale, std::string_view option,
                         std::string_view definition, std::string_view what) {
  // The what argument names the converted part in the message, such as "the name" or "min".
  std::optional<std::string> text = locale.FromUtf8(utf8);
  if (!text)
    Bad(option, definition,
        std::string(what) + " has a character the table's code page (" +
            std::to_string(locale.CodePage()) + ") cannot hold");
  return std::move(*text);
}

bool SameName(std::string_view a, std::string_view b, const TTextLocale& locale) {
  // Sizes must match first, then bytes are compared one by one after the locale's Upper.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (locale.Upper(static_cast<unsigned char>(a[i])) !=
        locale.Upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The option words of a definition after its fixed parts; a word that is no option
// continues the value of the min, max or default before it.
struct TOptionWord {
  std::string_view Name; // "required", "min", ...
  std::string Value;     // after "=", joined back with ":" when it held any
  bool HasValue = false;
};

std::vector<TOptionWord> OptionWords(std::span<const std::string_view> words,
                                     std::span<const std::string_view> flags,
                                     std::span<const std::string_view> valued,
                                     std::span<const std::string_view> continued,
                                     std::string_view option, std::string_view definition) {
  std::vector<TOptionWord> options;
  // A word with no '=' is a flag only if it is listed in flags, and a word with '=' is a value
  // only if its name is listed in valued. Otherwise it extends the previous option if that option
  // is in continued. For example, "default=12", "30", "00" become default "12:30:00". A word that
  // names a flag, though, is always taken as that flag.
  for (std::string_view word : words) {
    const size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const bool isFlag = equals == std::string_view::npos &&
                        std::find(flags.begin(), flags.end(), name) != flags.end();
    const bool isValued = equals != std::string_view::npos &&
                          std::find(valued.begin(), valued.end(), name) != valued.end();
    if (isFlag || isValued) {
      options.push_back({name, isValued ? std::string(word.substr(equals + 1)) : "", isValued});
      continue;
    }
    if (!options.empty() &&
        std::find(continued.begin(), continued.end(), options.back().Name) != continued.end()) {
      options.back().Value += ":" + std::string(word);
      continue;
    }
    // A word before any option, or after an option that takes no continuation, is rejected.
    Bad(option, definition, "unknown option '" + std::string(word) + "'");
  }
  return options;
}

} // namespace

std::string_view FieldTypeNames() {
  // The list is built on first use, as a comma-separated text such as "string, fixedchar, ...",
  // and reused after that.
  static const std::string names = [] {
    std::string text;
    for (const TTypeName& type : TypeNames)
      text += (text.empty() ? "" : ", ") + std::string(type.Name);
    return text;
  }();
  return names;
}

TFieldDescriptor ParseFieldDefinition(std::string_view definition, int number,
                                      const TTextLocale& locale) {
  constexpr std::string_view option = "--field";
  const std::vector<std::string_view> words = Split(definition, ':');
  // At least NAME:TYPE with a non-empty name is required; an empty type fails the lookup below.
  if (words.size() < 2 || words[0].empty()) Bad(option, definition, "expected NAME:TYPE");
  const TTypeName* type = nullptr;
  for (const TTypeName& candidate : TypeNames)
    if (SameName(candidate.Name, words[1], TTextLocale::Get(0))) type = &candidate;
  if (type == nullptr)
    Bad(option, definition,
        "unknown type '" + std::string(words[1]) + "' (one of " + std::string(FieldTypeNames()) +
            ")");

  TFieldDescriptor field(number, CodePageText(words[0], locale, option, definition, "the name"),
                         type->Type, type->Subtype);
  size_t next = 2;
  std::optional<int> size;
  // The third word counts as a number only when it parses as one; otherwise it stays for
  // OptionWords. For example, "price:bcd:2:required" gives 2 decimals and the flag.
  if (next < words.size() && WholeNumber(words[next])) size = WholeNumber(words[next++]);
  const std::string typeName(type->Name);
  if (HasDeclaredSize(type->Type) && type->Subtype != estGuid) { // widestring counts UTF-16 units
    if (!size) Bad(option, definition, typeName + " needs a size (" + typeName + ":N)");
    field.SetSize(*size);
  } else if (type->Subtype == estGuid) {
    if (size && *size != kGuidStringSize)
      Bad(option, definition, "a guid holds " + std::to_string(kGuidStringSize) + " characters");
    field.SetSize(kGuidStringSize);
  } else if (type->Type == etBCD) {
    if (size && *size > MaxBcdDecimals)
      Bad(option, definition,
          "a bcd field has at most " + std::to_string(MaxBcdDecimals) + " decimals");
    field.SetDecimals(size.value_or(0));
  } else if (size) {
    Bad(option, definition, typeName + " takes no size");
  }

  // The value of compress= is not in continued, so a colon after it makes the next word an unknown
  // option.
  static constexpr std::string_view flags[] = {"required"};
  static constexpr std::string_view valued[] = {"min", "max", "default", "compress"};
  static constexpr std::string_view continued[] = {"min", "max", "default"};
  for (const TOptionWord& word :
       OptionWords(std::span(words).subspan(next), flags, valued, continued, option, definition)) {
    if (word.Name == "required") {
      field.SetRequired(true);
    } else if (word.Name == "compress") {
      const std::optional<int> level = WholeNumber(word.Value);
      if (!field.IsBlob())
        Bad(option, definition, "compress= is for blob, memo and graphic fields");
      // WholeNumber already rejects negative levels, so this leaves 0 to 9.
      if (!level || *level > 9) Bad(option, definition, "compress= takes a level from 0 to 9");
      field.SetCompressionLevel(*level);
    } else {
      const std::string text = CodePageText(word.Value, locale, option, definition, word.Name);
      // The limit is checked on the converted code-page bytes, not on the UTF-8 input.
      if (text.size() > MaxValueTextLength)
        Bad(option, definition,
            std::string(word.Name) + "= is longer than " + std::to_string(MaxValueTextLength) +
                " characters");
      if (word.Name == "min")
        field.SetMinValue(text);
      else if (word.Name == "max")
        field.SetMaxValue(text);
      else
        field.SetDefaultValue(text);
    }
  }
  return field;
}

std::vector<int16_t> ParseKeyFields(std::string_view list, std::span<const TFieldDescriptor> fields,
                                    const TTextLocale& locale, std::string_view option) {
  std::vector<int16_t> numbers;
  // Names are separated by ';', and an empty name, as in "a;;b", is rejected.
  for (std::string_view name : Split(list, ';')) {
    if (name.empty()) Bad(option, list, "an empty field name");
    const std::string wanted = CodePageText(name, locale, option, list, "a field name");
    int16_t number = 0;
    // The record ID field is matched first, and the loop below assigns afterwards, so a table
    // field with the same name takes its place.
    if (SameName(wanted, TFieldDescriptor::RecordIDField().Name(), locale)) number = kRecordIDField;
    for (const TFieldDescriptor& field : fields)
      if (SameName(wanted, field.Name(), locale)) number = static_cast<int16_t>(field.Number());
    if (number == 0) Bad(option, list, "no field named '" + std::string(name) + "'");
    numbers.push_back(number);
  }
  return numbers;
}

TIndexDescriptor ParseIndexDefinition(std::string_view definition,
                                      std::span<const TFieldDescriptor> fields,
                                      const TTextLocale& locale) {
  constexpr std::string_view option = "--index";
  const std::vector<std::string_view> words = Split(definition, ':');
  if (words.size() < 2 || words[0].empty())
    Bad(option, definition, "expected NAME:FIELD[;FIELD...]");
  TIndexDescriptor index;
  index.Name = CodePageText(words[0], locale, option, definition, "the name");
  const std::vector<int16_t> numbers = ParseKeyFields(words[1], fields, locale, option);
  // Fields has a fixed capacity, so longer key lists are rejected; the entries after FieldCount
  // keep whatever TIndexDescriptor set them to.
  if (numbers.size() > index.Fields.size())
    Bad(option, definition, "more than " + std::to_string(index.Fields.size()) + " fields");
  std::copy(numbers.begin(), numbers.end(), index.Fields.begin());
  index.FieldCount = static_cast<uint8_t>(numbers.size());

  static constexpr std::string_view flags[] = {"unique", "ci", "desc"};
  static constexpr std::string_view valued[] = {"compress"};
  // Index options take no continued values, so any word other than unique, ci, desc or compress=
  // is rejected.
  for (const TOptionWord& word :
       OptionWords(std::span(words).subspan(2), flags, valued, {}, option, definition)) {
    if (word.Name == "unique") {
      index.Unique = true;
    } else if (word.Name == "ci") {
      index.CaseInsensitive = true;
    } else if (word.Name == "desc") {
      index.Descending = true;
    } else {
      const std::optional<int> level = WholeNumber(word.Value);
      if (!level || *level > kcFull) Bad(option, definition, "compress= takes 0 to 3");
      index.Compression = static_cast<uint8_t>(*level);
    }
  }
  return index;
}

} // namespace vx::tools
