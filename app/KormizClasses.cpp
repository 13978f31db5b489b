/*
 * Registers, once per process, the resources and classes that the stored descriptions of TdmMain
 * and TfmMain name, so that reading them can create each component and bind each handler by name.
 */
#include "app/KormizClasses.h"

#include "app/Data.h"
#include "app/Main.h"
#include "dataset/VXDBTableClasses.h"
#include "framework/ClassRegistry.h"
#include "grid/GridClasses.h"
#include "parser/FormulaParserClass.h"

#include <QtGlobal>

// The program's descriptions and icon are embedded in the library; a static library must
// ask for its resources to be registered.
static void InitKormizResources() {
  // Q_INIT_RESOURCE must be used outside any namespace, which is why this helper sits before
  // namespace vx.
  Q_INIT_RESOURCE(app);
}

namespace vx {

void RegisterKormizClasses() {
  // A function-local static is initialized only once, so later calls do nothing.
  static const bool registered = [] {
    InitKormizResources();
    RegisterGridClasses();
    RegisterParserClasses();
    RegisterVXDBTableClasses();
    // The strings must match the handler names in the stored description; events are bound by
    // those names.
    RegisterClass<TdmMain, TDataModule>(
        "TdmMain", {},
        {
            Method("taFormulasCalcFields", &TdmMain::taFormulasCalcFields),
            Method("FormulaParserGetVar", &TdmMain::FormulaParserGetVar),
            Method("FormulaParserParseError", &TdmMain::FormulaParserParseError),
        });
    RegisterClass<TfmMain, TForm>("TfmMain", {},
                                  {
                                      Method("FormCreate", &TfmMain::FormCreate),
                                      Method("miExitClick", &TfmMain::miExitClick),
                                      Method("miAboutClick", &TfmMain::miAboutClick),
                                      Method("miEmailClick", &TfmMain::miEmailClick),
                                      Method("miRussianClick", &TfmMain::miRussianClick),
                                      Method("miEnglishClick", &TfmMain::miEnglishClick),
                                  });
    return true;
  }();
  (void)registered;
}

} // namespace vx
