// Registration of the evaluator's class for stored descriptions.
#pragma once

namespace vx {

// Registers TFormulaParser with its published properties and events; safe to call again.
void RegisterParserClasses();

} // namespace vx
