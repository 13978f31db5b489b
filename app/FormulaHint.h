// Why a formula failed, in words, for the hint over its Output cell. The grid shows every
// failing formula as 0.000; the hint tells the user which error the evaluator found and
// where in the formula text.
#pragma once

#include <cstddef>
#include <string>

namespace vx {

struct TFormulaDiagnosis {
  bool Failed = false;
  // The code the evaluator gave OnParseError (0: none, so a math error when Failed).
  int ParseError = 0;
  // 1-based place in the formula text: the start of the offending token, or just behind a
  // name that is no variable or an operation that could not be computed.
  size_t Position = 0;
  // The first name that was neither a variable nor INPUT, when the error is that name.
  std::string UnknownName;
  // A failure raised while evaluating or storing the result (an overflow): its message.
  std::string Exception;
};

// The hint's text; empty for a formula that did not fail.
std::string FormulaHint(const TFormulaDiagnosis& diagnosis);

} // namespace vx
