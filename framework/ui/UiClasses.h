// Publishes the framework's user-interface classes to stored descriptions: fonts, controls,
// forms, page controls and tab sheets, main menus and menu items, labels, edits, buttons,
// check boxes and combo boxes, with their properties and events. The application registers
// them when it starts.
#pragma once

namespace vx {

void RegisterUiClasses();

} // namespace vx
