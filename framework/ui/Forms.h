// TForm: a window of the program. A form is made from its stored description (CreateForm):
// its caption, size and place, font, menu and controls, and the handlers its events are bound
// to. While it exists it is a loaded module, which other descriptions can refer to by name.
// It opens hidden; Show places it (at the centre of the desktop when its Position asks
// for that) and shows it. Closing the application's main form ends the program.
#pragma once

#include "framework/Resources.h"
#include "framework/ui/Controls.h"

#include <string>
#include <type_traits>

class QVBoxLayout;

namespace vx {

class TMainMenu;

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};

enum TFormStyle { fsNormal, fsStayOnTop };

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

class TForm : public TWinControl {
public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // The size of the client area, below the menu bar. While the form is read it is only
  // remembered, and applied once the menu is known.
  int ClientWidth() const;
  void SetClientWidth(int width);
  int ClientHeight() const;
  void SetClientHeight(int height);

  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);

  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);

  // The window's icon: the name of an image among the program's bitmaps (MAINICON); empty
  // for the desktop's default.
  const std::string& Icon() const { return icon_; }
  void SetIcon(const std::string& name);

  bool Visible() const override;
  void SetVisible(bool visible) override;
  void Show();
  void Hide();
  // Closes the form as the user would; the main form ends the program.
  void Close();

  QWidget& ClientWidget() const override { return *client_; }

  // Runs OnCreate; its failure is shown by the application's error display and the form is
  // kept, as a form whose creation handler failed still opens.
  void DoCreate();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;

protected:
  void Loaded() override;
  void Notification(TComponent* component, bool removing) override;

private:
  friend class TFormWindow;
  void WindowShown();
  void WindowClosed();
  void UpdateWindowFlags();

  QWidget* client_;
  QVBoxLayout* layout_;
  TMainMenu* menu_ = nullptr;
  std::string icon_;
  TPosition position_ = poDesigned;
  TFormStyle formStyle_ = fsNormal;
  TFormBorderStyle borderStyle_ = bsSizeable;
  bool placed_ = false;
  int loadedClientWidth_ = -1;
  int loadedClientHeight_ = -1;
};

// Creates a form or data module of class T owned by `owner`, reads it from its stored
// descriptions (those of its class and of its ancestors) and, for a form, runs its OnCreate.
// A description that cannot be read fails the creation, and the new component goes again.
template <class T> T& CreateForm(TComponent& owner) {
  T& root = *TComponent::Create<T>(owner);
  try {
    InitComponentFromResources(root);
  } catch (...) {
    owner.DestroyComponent(&root);
    throw;
  }
  if constexpr (std::is_base_of_v<TForm, T>) root.DoCreate();
  return root;
}

} // namespace vx
