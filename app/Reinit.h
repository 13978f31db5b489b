// Language switching: the program loads the satellite of a locale (its translated form
// descriptions, beside the executable) as its resource module, then re-reads every open
// window from it in place.
#pragma once

#include "framework/ui/ResourceModule.h"

#include <cstdint>

namespace vx {

// Loads the satellite of a locale (a Windows locale identifier: 1033 English, 25 Russian)
// and makes it the program's resource module, releasing the satellite in force before.
// The satellite is the executable's path with the locale's three-letter language name as
// extension (kormiz.ENU), else with its first two letters (kormiz.EN). Returns the module
// installed; null, with nothing changed, when the locale has no language name or neither
// file can be loaded.
TResourceModule* LoadLocaleResourceModule(uint32_t locale);

// Re-reads every open window, in the order of the program's list of open forms, from the
// descriptions of the resource module in force: each window and each component its
// description names get their stored properties again; what it does not name keeps its
// values. A description naming a component the window lacks fails with "Ancestor for '%s'
// not found"; what was read before the failure stays.
void ReloadFormsFromResources();

} // namespace vx
