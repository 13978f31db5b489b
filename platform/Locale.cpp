#include "platform/Locale.h"

#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/LocaleFormatSettings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <utility>

namespace vx {

namespace {

// Locale 0 stores windows-1251, the solver's own code page, on every machine.
constexpr int AnsiStandardCodePage = 1251;

// Bits 16 to 19 of an LCID select a sort order of the language (1 = German phone book).
constexpr TLCID SortOrderMask = 0xF0000;

// The invariant locale (ICU's en_US_POSIX) is no user's locale and is not listed.
constexpr TLCID InvariantLocale = 0x7F;

// Texts up to this many characters are compared in stack buffers.
constexpr size_t CompareBufferSize = 512;

std::string IcuLocaleOf(TLCID lcid) {
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(lcid, buffer, ULOC_FULLNAME_CAPACITY, &status);
  if (U_FAILURE(status) || length <= 0 || status == U_STRING_NOT_TERMINATED_WARNING) return {};
  return buffer;
}

// The locale with its likely script and region added ("ru" -> "ru_Cyrl_RU").
std::string Maximized(const std::string& icuLocale) {
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(icuLocale.c_str(), buffer, ULOC_FULLNAME_CAPACITY, &status);
  return U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING ? buffer : icuLocale;
}

template <size_t N, typename Part> std::string LocalePart(const std::string& icuLocale, Part part) {
  char buffer[N];
  UErrorCode status = U_ZERO_ERROR;
  part(icuLocale.c_str(), buffer, static_cast<int32_t>(N), &status);
  return U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING ? buffer : "";
}

// The Windows ANSI code page of a locale, from its script; Latin-script languages of
// Central Europe, Turkey, the Baltic states and Vietnam have pages of their own. 0 when the
// script has no 8-bit page (Chinese, Japanese and Korean use multi-byte pages, most scripts
// of India and many others have none): such locales are not offered, since their text
// could not be stored.
int AnsiCodePage(const std::string& icuLocale) {
  const std::string full = Maximized(icuLocale);
  const std::string script = LocalePart<ULOC_SCRIPT_CAPACITY>(full, uloc_getScript);
  const std::string language = LocalePart<ULOC_LANG_CAPACITY>(full, uloc_getLanguage);
  static const std::map<std::string, int> byScript{
      {"Cyrl", 1251}, {"Grek", 1253}, {"Hebr", 1255}, {"Arab", 1256}, {"Thai", 874}};
  static const std::map<std::string, int> latinByLanguage{
      {"bs", 1250}, {"cs", 1250}, {"hr", 1250}, {"hu", 1250}, {"pl", 1250}, {"ro", 1250},
      {"sk", 1250}, {"sl", 1250}, {"sq", 1250}, {"sr", 1250}, {"tk", 1250}, {"az", 1254},
      {"tr", 1254}, {"uz", 1254}, {"et", 1257}, {"lt", 1257}, {"lv", 1257}, {"vi", 1258}};
  if (script == "Latn") {
    auto it = latinByLanguage.find(language);
    return it != latinByLanguage.end() ? it->second : 1252;
  }
  auto it = byScript.find(script);
  return it != byScript.end() ? it->second : 0;
}

std::string EnglishName(const std::string& icuLocale) {
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getDisplayName(icuLocale.c_str(), "en", buffer,
                                             static_cast<int32_t>(std::size(buffer)), &status);
  if (U_FAILURE(status)) return icuLocale;
  char utf8[768];
  int32_t utf8Length = 0;
  u_strToUTF8(utf8, static_cast<int32_t>(sizeof utf8), &utf8Length, buffer, length, &status);
  return U_SUCCESS(status) ? std::string(utf8, static_cast<size_t>(utf8Length)) : icuLocale;
}

// The Windows names of locales that the general rule below does not give.
constexpr std::pair<TLCID, const char*> WindowsAbbreviations[] = {
    {0x0401, "ARA"}, {0x0402, "BGR"}, {0x0403, "CAT"}, {0x0404, "CHT"}, {0x0405, "CSY"},
    {0x0406, "DAN"}, {0x0407, "DEU"}, {0x0408, "ELL"}, {0x040B, "FIN"}, {0x040C, "FRA"},
    {0x040D, "HEB"}, {0x040E, "HUN"}, {0x040F, "ISL"}, {0x0410, "ITA"}, {0x0411, "JPN"},
    {0x0412, "KOR"}, {0x0413, "NLD"}, {0x0414, "NOR"}, {0x0415, "PLK"}, {0x0418, "ROM"},
    {0x0419, "RUS"}, {0x041A, "HRV"}, {0x041B, "SKY"}, {0x041C, "SQI"}, {0x041D, "SVE"},
    {0x041E, "THA"}, {0x041F, "TRK"}, {0x0420, "URD"}, {0x0421, "IND"}, {0x0422, "UKR"},
    {0x0423, "BEL"}, {0x0424, "SLV"}, {0x0425, "ETI"}, {0x0426, "LVI"}, {0x0427, "LTH"},
    {0x0429, "FAR"}, {0x042A, "VIT"}, {0x042B, "HYE"}, {0x042C, "AZE"}, {0x042D, "EUQ"},
    {0x042F, "MKI"}, {0x0436, "AFK"}, {0x0437, "KAT"}, {0x0438, "FOS"}, {0x0439, "HIN"},
    {0x043E, "MSL"}, {0x043F, "KKZ"}, {0x0440, "KYR"}, {0x0441, "SWK"}, {0x0443, "UZB"},
    {0x0444, "TTT"}, {0x0456, "GLC"}, {0x0804, "CHS"}, {0x0807, "DES"}, {0x0810, "ITS"},
    {0x0813, "NLB"}, {0x0814, "NON"}, {0x0816, "PTG"}, {0x081D, "SVF"}, {0x082C, "AZC"},
    {0x0843, "UZC"}, {0x0C0A, "ESN"}, {0x100C, "FRS"}, {0x1407, "DEC"}};

// The three-letter Windows language name of a locale: Windows' own name where the rule
// does not give it, otherwise the two-letter language code (the first two letters of a
// three-letter one) and the first letter of the region, upper case. A language alone is
// named as the locale of its most likely region (25, Russian, as 1049, Russian (Russia)).
std::string Abbreviation(const std::string& icuLocale) {
  const std::string full = Maximized(icuLocale);
  const std::string language = LocalePart<ULOC_LANG_CAPACITY>(full, uloc_getLanguage);
  const std::string script = LocalePart<ULOC_SCRIPT_CAPACITY>(full, uloc_getScript);
  const std::string region = LocalePart<ULOC_COUNTRY_CAPACITY>(full, uloc_getCountry);
  if (language.size() < 2) return {};
  // ICU finds the LCID of "az_Cyrl_AZ" only with its script, and that of "ru_RU" only
  // without (for "ru_Cyrl_RU" it gives the language's).
  for (const std::string& name :
       {language + "_" + script + "_" + region, language + "_" + region}) {
    const TLCID lcid = uloc_getLCID(name.c_str());
    for (const auto& [id, abbreviation] : WindowsAbbreviations)
      if (id == lcid) return abbreviation;
  }
  std::string result = language.substr(0, 2);
  if (!region.empty()) result += region[0];
  for (char& c : result)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return result;
}

struct TInstalled {
  std::vector<TLocaleInfo> List;
  std::vector<TLCID> SortedIds;
};

const TInstalled& Installed() {
  static const TInstalled installed = [] {
    TInstalled result;
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
      // Locales of regions without an LCID of their own give the language's LCID: the LCID
      // names the locale, and each is listed once under its own ICU name.
      const TLCID lcid = uloc_getLCID(uloc_getAvailable(i));
      if (lcid == 0 || lcid == InvariantLocale || (lcid & SortOrderMask) != 0 ||
          std::binary_search(result.SortedIds.begin(), result.SortedIds.end(), lcid))
        continue;
      const std::string icuLocale = IcuLocaleOf(lcid);
      if (icuLocale.empty() || !TCodePage::IsSupported(AnsiCodePage(icuLocale))) continue;
      result.List.push_back({lcid, EnglishName(icuLocale), Abbreviation(icuLocale)});
      result.SortedIds.insert(
          std::upper_bound(result.SortedIds.begin(), result.SortedIds.end(), lcid), lcid);
    }
    return result;
  }();
  return installed;
}

// ICU does not promise that one collator may serve several threads at once, so each thread
// compares with its own clone of a locale's collator, made on its first comparison in that
// locale and closed when the thread ends. Finding it is a short scan of a thread's few
// locales, with no lock.
class TThreadCollators {
public:
  TThreadCollators() = default;
  TThreadCollators(const TThreadCollators&) = delete;
  TThreadCollators& operator=(const TThreadCollators&) = delete;
  ~TThreadCollators() {
    for (const TEntry& entry : entries_)
      ucol_close(entry.Clone);
  }

  const UCollator* For(const UCollator* shared) {
    for (const TEntry& entry : entries_)
      if (entry.Shared == shared) return entry.Clone;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* clone = ucol_clone(shared, &status);
    if (U_FAILURE(status)) RaiseError("Cannot clone a collator");
    entries_.push_back({shared, clone});
    return clone;
  }

private:
  struct TEntry {
    const UCollator* Shared;
    UCollator* Clone;
  };
  std::vector<TEntry> entries_;
};

thread_local TThreadCollators threadCollators;

struct TCollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};

// Case-maps one character in a locale; the byte itself when the result is not one
// character of the code page (German sharp s upper-cases to two letters).
template <typename Map>
unsigned char MapCase(const TCodePage& page, const char* icuLocale, unsigned char c, Map map) {
  const UChar source = page.ToUnicode(c);
  UChar result[4];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = map(result, 4, &source, 1, icuLocale, &status);
  if (U_FAILURE(status) || length != 1) return c;
  const int mapped = page.FromUnicode(result[0]);
  return mapped < 0 ? c : static_cast<unsigned char>(mapped);
}

} // namespace

class TTextLocale::TImpl {
public:
  explicit TImpl(TLCID lcid)
      : IcuLocale(lcid == 0 ? std::string() : IcuLocaleOf(lcid)),
        Page(TCodePage::Get(lcid == 0 ? AnsiStandardCodePage : AnsiCodePage(IcuLocale))) {}

  const std::string IcuLocale; // empty for locale 0
  const TCodePage& Page;
  // Null for locale 0, which compares bytes.
  std::unique_ptr<UCollator, TCollatorCloser> Collator;
  std::array<unsigned char, 256> Order{};
  TFormatSettings Format;
};

const std::vector<TLocaleInfo>& InstalledLocales() {
  return Installed().List;
}

bool IsLocaleAvailable(TLCID lcid) {
  if (lcid == 0) return true;
  const std::vector<TLCID>& ids = Installed().SortedIds;
  if (std::binary_search(ids.begin(), ids.end(), lcid)) return true;
  // A sort order of an installed locale (the German phone book) is available when ICU
  // knows it as such.
  if ((lcid & SortOrderMask) == 0 || !std::binary_search(ids.begin(), ids.end(), lcid & 0xFFFF))
    return false;
  const std::string icuLocale = IcuLocaleOf(lcid);
  return !icuLocale.empty() && uloc_getLCID(icuLocale.c_str()) == lcid;
}

std::string AbbrevLangName(TLCID lcid) {
  const std::string icuLocale = lcid == 0 ? std::string() : IcuLocaleOf(lcid);
  return icuLocale.empty() ? std::string() : Abbreviation(icuLocale);
}

const TTextLocale& TTextLocale::Get(TLCID lcid) {
  static std::mutex mutex;
  static std::map<TLCID, std::unique_ptr<TTextLocale>> locales;
  if (!IsLocaleAvailable(lcid)) lcid = 0;
  std::lock_guard lock(mutex);
  std::unique_ptr<TTextLocale>& locale = locales[lcid];
  if (!locale) locale = std::make_unique<TTextLocale>(lcid);
  return *locale;
}

TTextLocale::TTextLocale(TLCID lcid) : lcid_(lcid), impl_(std::make_unique<TImpl>(lcid)) {
  TImpl& impl = *impl_;
  codePage_ = impl.Page.Number();
  std::iota(impl.Order.begin(), impl.Order.end(), 0);
  std::iota(characterClass_.begin(), characterClass_.end(), 0);
  if (lcid == 0) {
    // The root locale's casing, from the page's tables: locale 0 touches no ICU data.
    upper_ = impl.Page.RootUpperCase();
    lower_ = impl.Page.RootLowerCase();
    return;
  }
  const char* icuLocale = impl.IcuLocale.c_str();
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    upper_[byte] = MapCase(impl.Page, icuLocale, byte, u_strToUpper);
    lower_[byte] = MapCase(impl.Page, icuLocale, byte, u_strToLower);
  }

  UErrorCode status = U_ZERO_ERROR;
  impl.Collator.reset(ucol_open(icuLocale, &status));
  // Primary strength ignores diacritics; the case level brings letter case back; symbols
  // and punctuation are compared as characters of their own (not ignored).
  ucol_setAttribute(impl.Collator.get(), UCOL_STRENGTH, UCOL_PRIMARY, &status);
  ucol_setAttribute(impl.Collator.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
  ucol_setAttribute(impl.Collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  if (U_FAILURE(status)) RaiseError("Cannot open the collator of locale " + impl.IcuLocale);

  // Characters 31 to 255 by the collation of each as a one-character string; characters
  // that compare equal keep their byte order.
  std::stable_sort(impl.Order.begin() + 31, impl.Order.end(),
                   [this](unsigned char x, unsigned char y) {
                     return Compare(std::string_view(reinterpret_cast<const char*>(&x), 1),
                                    std::string_view(reinterpret_cast<const char*>(&y), 1)) < 0;
                   });
  // The classes of equal characters: neighbours in the sorted part of the order; each of
  // the characters below 31, which the order leaves unsorted, compared with every class.
  auto same = [this](unsigned char x, unsigned char y) {
    return Compare(std::string_view(reinterpret_cast<const char*>(&x), 1),
                   std::string_view(reinterpret_cast<const char*>(&y), 1)) == 0;
  };
  for (int i = 32; i < 256; ++i)
    if (same(impl.Order[i], impl.Order[i - 1]))
      characterClass_[impl.Order[i]] = characterClass_[impl.Order[i - 1]];
  for (int c = 0; c < 31; ++c)
    for (int other = 0; other < 256; ++other)
      if (other != c && characterClass_[other] == other && (other > 30 || other < c) &&
          same(static_cast<unsigned char>(c), static_cast<unsigned char>(other))) {
        characterClass_[c] = characterClass_[other];
        break;
      }
  impl.Format = LocaleFormatSettings(impl.IcuLocale);
}

TTextLocale::~TTextLocale() = default;

void TTextLocale::UpperCase(char* text, size_t length) const {
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(upper_[static_cast<unsigned char>(text[i])]);
}

void TTextLocale::LowerCase(char* text, size_t length) const {
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(lower_[static_cast<unsigned char>(text[i])]);
}

int TTextLocale::Compare(std::string_view a, std::string_view b) const {
  if (!impl_->Collator) {
    const size_t common = std::min(a.size(), b.size());
    const int result = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (result != 0) return result < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
  UChar stackA[CompareBufferSize];
  UChar stackB[CompareBufferSize];
  std::unique_ptr<UChar[]> heap;
  UChar* wideA = stackA;
  UChar* wideB = stackB;
  if (a.size() > CompareBufferSize || b.size() > CompareBufferSize) {
    heap = std::make_unique_for_overwrite<UChar[]>(a.size() + b.size());
    wideA = heap.get();
    wideB = heap.get() + a.size();
  }
  const std::array<char16_t, 256>& table = impl_->Page.ToUnicodeTable();
  for (size_t i = 0; i < a.size(); ++i)
    wideA[i] = table[static_cast<unsigned char>(a[i])];
  for (size_t i = 0; i < b.size(); ++i)
    wideB[i] = table[static_cast<unsigned char>(b[i])];
  return ucol_strcoll(threadCollators.For(impl_->Collator.get()), wideA,
                      static_cast<int32_t>(a.size()), wideB, static_cast<int32_t>(b.size()));
}

const std::array<unsigned char, 256>& TTextLocale::CharacterOrder() const {
  return impl_->Order;
}

const TFormatSettings& TTextLocale::FormatSettings() const {
  return impl_->Format;
}

std::optional<std::string> TTextLocale::FromUtf8(std::string_view utf8) const {
  return impl_->Page.FromUtf8(utf8);
}

std::string TTextLocale::ToUtf8(std::string_view text) const {
  return impl_->Page.ToUtf8(text);
}

} // namespace vx
