// TfmMain: the solver's main window and only window. Two pages show the formulas and the
// variables in editable grids bound to the data module's data sources; the menu offers
// exit, the About box, a letter to the author and a language menu that is kept hidden. The
// window is made from its stored description (resources/forms/TfmMain.txt); its creation
// handler opens the database.
#pragma once

#include "framework/ui/Forms.h"

namespace vx {

class TDBGridVx;
class TPageControl;
class TTabSheet;

class TfmMain : public TForm {
public:
  explicit TfmMain(TComponent* owner);
  ~TfmMain() override;

  // Published handlers.
  // Points the database at the data folder beside the program and opens both tables.
  void FormCreate(TComponent* sender);
  void miExitClick(TComponent* sender);
  void miAboutClick(TComponent* sender);
  void miEmailClick(TComponent* sender);
  void miRussianClick(TComponent* sender);
  void miEnglishClick(TComponent* sender);

  // The window's parts, found when it has been read.
  TPageControl* pcMain = nullptr;
  TTabSheet* tsFormulas = nullptr;
  TTabSheet* tsVariables = nullptr;
  TDBGridVx* dgFormulas = nullptr;
  TDBGridVx* dgVars = nullptr;

protected:
  void Loaded() override;
};

// The main window; null while there is none.
extern TfmMain* fmMain;

class TApplication;

// The program's start-up before its message loop: the title "Kormiz", then the data module
// (nothing connected yet), then the main window, the application's main form, whose
// creation handler opens the database. The application destroys both when it goes.
void StartKormiz(TApplication& application);

// The author's site and address, which the About box and the letter command give.
inline constexpr const char* kAuthorSite = "https://kormiz.varnix.example";
inline constexpr const char* kAuthorEmail = "kormiz@varnix.example";

} // namespace vx
