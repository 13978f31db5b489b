// Key comparison cost: TTextLocale::Compare in a locale and in locale 0 (bytes), against
// ICU's own ucol_strcoll on text already in UTF-16 with the same collator settings, which
// is the floor for a locale comparison of 8-bit text.
#include "platform/Locale.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <unicode/ucol.h>

namespace {

// Two 24-character key texts that differ near their end, as neighbouring index keys do.
const std::string KeyA = "Ivanov Sergey Petrovich1";
const std::string KeyB = "Ivanov Sergey Petrovich2";

void CompareInLocale(benchmark::State& state, vx::TLCID lcid) {
  const vx::TTextLocale& locale = vx::TTextLocale::Get(lcid);
  for (auto _ : state)
    benchmark::DoNotOptimize(locale.Compare(KeyA, KeyB));
}
BENCHMARK_CAPTURE(CompareInLocale, builtin_bytes, 0u);
BENCHMARK_CAPTURE(CompareInLocale, english_1033, 1033u);
BENCHMARK_CAPTURE(CompareInLocale, russian_1049, 1049u);

void IcuStrcollUtf16(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, void (*)(UCollator*)> collator(ucol_open("en_US", &status),
                                                            ucol_close);
  ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_PRIMARY, &status);
  ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
  ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  const std::u16string a(KeyA.begin(), KeyA.end());
  const std::u16string b(KeyB.begin(), KeyB.end());
  for (auto _ : state)
    benchmark::DoNotOptimize(ucol_strcoll(collator.get(), a.data(), static_cast<int32_t>(a.size()),
                                          b.data(), static_cast<int32_t>(b.size())));
}
BENCHMARK(IcuStrcollUtf16);

void UpperCase(benchmark::State& state) {
  const vx::TTextLocale& locale = vx::TTextLocale::Get(1049);
  std::string text = KeyA;
  for (auto _ : state) {
    locale.UpperCase(text.data(), text.size());
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(UpperCase);

} // namespace

BENCHMARK_MAIN();
