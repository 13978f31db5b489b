// Publishes the framework's user-interface classes to stored descriptions: fonts, controls,
// forms, page controls and tab sheets, main menus and menu items, with their properties and
// events. The application registers them when it starts.
#pragma once

namespace vx {

void RegisterUiClasses();

} // namespace vx
