/*
 * Turns a formula diagnosis into hint text: ErrorText chooses one message by priority (exception,
 * then unknown name, then the parse error code), and FormulaHint appends the position.
 */
#include "app/FormulaHint.h"

#include "parser/FormulaParser.h"

namespace vx {
namespace {

std::string ErrorText(const TFormulaDiagnosis& d) {
  // An exception's message takes precedence over any code.
  if (!d.Exception.empty()) return d.Exception;
  if (!d.UnknownName.empty()) return "Неизвестная переменная \"" + d.UnknownName + "\"";
  switch (d.ParseError) {
  // Code 0 on a failed diagnosis means the parse succeeded and the computation failed.
  case 0:
    return "Математическая ошибка: деление на ноль, аргумент вне области определения "
           "функции или недопустимое возведение в степень";
  case TFormulaParser::peStackFull:
    return "Слишком глубокая вложенность скобок и функций";
  case TFormulaParser::peOperandExpected:
    return "Ожидалось число, переменная, функция или \"(\"";
  case TFormulaParser::peOperatorExpected:
    return "Ожидался знак действия или конец формулы";
  case TFormulaParser::peLeftParenExpected:
    return "После имени функции ожидалась \"(\"";
  case TFormulaParser::peRightParenExpected:
    return "Ожидался знак действия или \")\"";
  case TFormulaParser::peBadNumber:
    return "Неверная запись числа";
  default:
    // Codes without a message are shown by number.
    return "Ошибка " + std::to_string(d.ParseError);
  }
}

} // namespace

std::string FormulaHint(const TFormulaDiagnosis& diagnosis) {
  if (!diagnosis.Failed) return {};
  std::string text = ErrorText(diagnosis);
  // No position is given for exceptions or when the position is 0.
  if (diagnosis.Exception.empty() && diagnosis.Position > 0)
    text += " (позиция " + std::to_string(diagnosis.Position) + ")";
  return text;
}

} // namespace vx
