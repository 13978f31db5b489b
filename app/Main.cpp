#include "app/Main.h"

#include "app/Data.h"
#include "app/KormizClasses.h"
#include "app/Reinit.h"
#include "dataset/FloatFields.h"
#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBTable.h"
#include "framework/FindOwned.h"
#include "framework/ui/Application.h"
#include "framework/ui/PageControl.h"
#include "framework/ui/Shell.h"
#include "grid/DBGridVx.h"

#include <filesystem>

namespace vx {

TfmMain* fmMain = nullptr;

namespace {

// Loads the satellite of a locale and, only when there is one, re-reads the open windows.
void SwitchLanguage(uint32_t locale) {
  if (LoadLocaleResourceModule(locale) != nullptr) ReloadFormsFromResources();
}

// The hint over a formula's Output cell: why the formula fails.
void FormulaCellHint(TDBGridVx&, TDBGridColumnVx& column, std::string& hint) {
  if (dmMain != nullptr && column.Field() == dmMain->taFormulasOutput)
    hint = FormulaHint(dmMain->DiagnoseFormula());
}

} // namespace

void StartKormiz(TApplication& application) {
  application.SetTitle("Kormiz");
  RegisterKormizClasses();
  // The window's grids name the module's data sources, so the module comes first.
  application.CreateForm<TdmMain>();
  application.CreateForm<TfmMain>();
}

TfmMain::TfmMain(TComponent* owner) : TForm(owner) {
  if (fmMain == nullptr) fmMain = this;
}

TfmMain::~TfmMain() {
  if (fmMain == this) fmMain = nullptr;
}

void TfmMain::Loaded() {
  TForm::Loaded();
  pcMain = &FindOwned<TPageControl>(*this, "pcMain");
  tsFormulas = &FindOwned<TTabSheet>(*this, "tsFormulas");
  tsVariables = &FindOwned<TTabSheet>(*this, "tsVariables");
  dgFormulas = &FindOwned<TDBGridVx>(*this, "dgFormulas");
  dgVars = &FindOwned<TDBGridVx>(*this, "dgVars");
  dgFormulas->OnGetCellHint = FormulaCellHint;
}

void TfmMain::FormCreate(TComponent*) {
  if (dmMain == nullptr) RaiseError("The data module does not exist");
  // The data folder beside the program, whatever the working directory.
  const std::filesystem::path data = ModuleFileName().parent_path() / "data/";
  dmMain->dbMain->SetDirectory(data.string());
  dmMain->dbMain->SetConnected(true);
  dmMain->taVars->SetActive(true);
  dmMain->taFormulas->SetActive(true);
}

void TfmMain::miExitClick(TComponent*) {
  Close();
}

void TfmMain::miAboutClick(TComponent*) {
  ShellAbout(&Widget(), "О программе Varnix Kormiz 1.0",
             std::string(kAuthorSite) + "\r" + kAuthorEmail);
}

void TfmMain::miEmailClick(TComponent*) {
  ShellOpen(std::string("mailto:") + kAuthorEmail);
}

void TfmMain::miRussianClick(TComponent*) {
  SwitchLanguage(25);
}

void TfmMain::miEnglishClick(TComponent*) {
  SwitchLanguage(1033);
}

} // namespace vx
