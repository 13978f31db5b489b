// The shell services the program calls on: its About box and handing a document or address
// (a "mailto:" address) to the program the desktop has registered for it.
#pragma once

#include <string>

class QWidget;

namespace vx {

// A modal About box over `parent`. The application text captions the box and heads it; when
// it holds a "#", the part before captions the box and the part after heads it. The other
// text follows, its lines separated by carriage returns.
void ShellAbout(QWidget* parent, const std::string& applicationText, const std::string& otherText);

// Opens a document or address with the desktop's program for it; false when none took it.
bool ShellOpen(const std::string& document);

} // namespace vx
