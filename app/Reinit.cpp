/*
 * Switches the language by loading a locale's satellite resource module and then re-reading the
 * open forms from it.
 */
#include "app/Reinit.h"

#include "framework/Modules.h"
#include "framework/Resources.h"
#include "framework/ui/Forms.h"
#include "platform/Locale.h"

#include <string>
#include <vector>

namespace vx {

TResourceModule* LoadLocaleResourceModule(uint32_t locale) {
  const std::string language = AbbrevLangName(locale);
  const std::filesystem::path program = ModuleFileName();
  // With no language name or no program path, nothing is loaded and the current module stays.
  if (language.empty() || program.empty()) return nullptr;
  std::unique_ptr<TResourceModule> module =
      TResourceModule::Load(SatelliteFileName(program, language));
  if (module == nullptr)
    module = TResourceModule::Load(SatelliteFileName(program, language.substr(0, 2)));
  if (module == nullptr) return nullptr;
  // Ownership passes to SetResourceModule.
  return SetResourceModule(std::move(module));
}

void ReloadFormsFromResources() {
  // Re-reading creates no window, but a copy keeps the walk safe whatever a window does.
  const std::vector<TComponent*> modules = Modules();
  // Only forms are re-read; the data module is skipped.
  for (TComponent* module : modules)
    if (auto* form = dynamic_cast<TForm*>(module)) ReloadComponentFromResources(*form);
}

} // namespace vx
