/*
 * Builds the name tables for the user-interface enumerations and registers each UI class with its
 * base class and its published properties and events. The colour table has external linkage so
 * that colour properties published elsewhere can share it; the other tables are local to this
 * file. RegisterUiClasses runs every registration inside a function-local static initializer, so
 * repeated calls register nothing twice. Within the list, each class is registered after the base
 * it names when that base also appears here, for example TControl, then TWinControl, then the
 * controls built on it.
 */
#include "framework/ui/UiClasses.h"

#include "framework/ClassRegistry.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"
#include "framework/ui/PageControl.h"
#include "framework/ui/StdCtrls.h"
#include "framework/ui/UiProperties.h"

namespace vx {

// Pairs each named colour value with the identifier a description uses for it. It covers the fixed
// palette colours, the system colours, clNone and clDefault. It is declared extern in
// UiProperties.h, where ColorProperty uses it to accept a colour by name.
const TEnumIdents<TColor> kColorIdents = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

namespace {

// Element names for the Style set of TFont; SetProperty reads and writes the set as a list of
// these identifiers.
const TEnumIdents<TFontStyle> kFontStyleIdents = {{fsBold, "fsBold"},
                                                  {fsItalic, "fsItalic"},
                                                  {fsUnderline, "fsUnderline"},
                                                  {fsStrikeOut, "fsStrikeOut"}};

// Identifiers for TControl's Align property, passed as the fourth argument of Property so the
// value is stored by name rather than by number.
const TEnumIdents<TAlign> kAlignIdents = {{alNone, "alNone"},     {alTop, "alTop"},
                                          {alBottom, "alBottom"}, {alLeft, "alLeft"},
                                          {alRight, "alRight"},   {alClient, "alClient"}};

// Identifiers for the Position property of TForm.
const TEnumIdents<TPosition> kPositionIdents = {{poDesigned, "poDesigned"},
                                                {poDefault, "poDefault"},
                                                {poDefaultPosOnly, "poDefaultPosOnly"},
                                                {poDefaultSizeOnly, "poDefaultSizeOnly"},
                                                {poScreenCenter, "poScreenCenter"},
                                                {poDesktopCenter, "poDesktopCenter"},
                                                {poMainFormCenter, "poMainFormCenter"},
                                                {poOwnerFormCenter, "poOwnerFormCenter"}};

// Identifiers for the FormStyle property of TForm; only two values are named.
const TEnumIdents<TFormStyle> kFormStyleIdents = {{fsNormal, "fsNormal"},
                                                  {fsStayOnTop, "fsStayOnTop"}};

// Identifiers for the Style property of TComboBox; only the two drop-down styles are named.
const TEnumIdents<TComboBoxStyle> kComboBoxStyleIdents = {{csDropDown, "csDropDown"},
                                                          {csDropDownList, "csDropDownList"}};

// Identifiers for the BorderStyle property of TForm.
const TEnumIdents<TFormBorderStyle> kBorderStyleIdents = {
    {bsNone, "bsNone"},     {bsSingle, "bsSingle"},         {bsSizeable, "bsSizeable"},
    {bsDialog, "bsDialog"}, {bsToolWindow, "bsToolWindow"}, {bsSizeToolWin, "bsSizeToolWin"}};

} // namespace

// The lambda runs only on the first call, and the language makes that initialization thread-safe.
// Its bool result only gives the static something to hold, and the cast below keeps it from being
// reported as unused.
void RegisterUiClasses() {
  static const bool registered = [] {
    // TFont derives from TPersistent rather than TComponent. Its Color accepts either a name or a
    // number through ColorProperty, and its Style goes through the set adapter with the font style
    // names.
    RegisterClass<TFont, TPersistent>(
        "TFont", {
                     Property("Charset", &TFont::Charset, &TFont::SetCharset),
                     ColorProperty("Color", &TFont::Color, &TFont::SetColor),
                     Property("Height", &TFont::Height, &TFont::SetHeight),
                     Property("Name", &TFont::Name, &TFont::SetName),
                     Property("Size", &TFont::Size, &TFont::SetSize),
                     SetProperty("Style", &TFont::Style, &TFont::SetStyle, kFontStyleIdents),
                 });
    // Publishes the geometry, alignment, visibility, colour and font of every control. Font is an
    // ObjectProperty given only a getter, so no setter is registered for it; ParentFont is an
    // ordinary boolean property beside it.
    RegisterClass<TControl, TComponent>(
        "TControl", {
                        Property("Left", &TControl::Left, &TControl::SetLeft),
                        Property("Top", &TControl::Top, &TControl::SetTop),
                        Property("Width", &TControl::Width, &TControl::SetWidth),
                        Property("Height", &TControl::Height, &TControl::SetHeight),
                        Property("Align", &TControl::Align, &TControl::SetAlign, kAlignIdents),
                        Property("Visible", &TControl::Visible, &TControl::SetVisible),
                        Property("Enabled", &TControl::Enabled, &TControl::SetEnabled),
                        ColorProperty("Color", &TControl::Color, &TControl::SetColor),
                        ObjectProperty("Font", &TControl::Font),
                        Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont),
                    });
    // Registered without a property list, so it publishes nothing of its own beyond its base.
    RegisterClass<TWinControl, TControl>("TWinControl");
    // Position, FormStyle and BorderStyle are written by identifier through their tables. Menu and
    // Icon are plain properties, and OnCreate and OnShow are the form's published events.
    RegisterClass<TForm, TWinControl>(
        "TForm",
        {
            Property("Caption", &TForm::Caption, &TForm::SetCaption),
            Property("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth),
            Property("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight),
            Property("Position", &TForm::Position, &TForm::SetPosition, kPositionIdents),
            Property("FormStyle", &TForm::FormStyle, &TForm::SetFormStyle, kFormStyleIdents),
            Property("BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle,
                     kBorderStyleIdents),
            Property("Menu", &TForm::Menu, &TForm::SetMenu),
            Property("Icon", &TForm::Icon, &TForm::SetIcon),
            Event("OnCreate", &TForm::OnCreate),
            Event("OnShow", &TForm::OnShow),
        });
    // ActivePage goes through the page control's setter; OnChange is its only event.
    RegisterClass<TPageControl, TWinControl>(
        "TPageControl",
        {
            Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage),
            Event("OnChange", &TPageControl::OnChange),
        });
    // The PageControl property ties a sheet to the page control that shows it.
    RegisterClass<TTabSheet, TWinControl>(
        "TTabSheet",
        {
            Property("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption),
            Property("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl),
        });
    // TLabel is registered under TControl, not TWinControl, unlike the other controls in this
    // list.
    RegisterClass<TLabel, TControl>(
        "TLabel", {
                      Property("Caption", &TLabel::Caption, &TLabel::SetCaption),
                      Property("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl),
                  });
    // An edit publishes its Text and an OnChange event.
    RegisterClass<TEdit, TWinControl>("TEdit", {
                                                   Property("Text", &TEdit::Text, &TEdit::SetText),
                                                   Event("OnChange", &TEdit::OnChange),
                                               });
    // Default and Cancel are plain boolean properties beside Caption; OnClick is the button's
    // event.
    RegisterClass<TButton, TWinControl>(
        "TButton", {
                       Property("Caption", &TButton::Caption, &TButton::SetCaption),
                       Property("Default", &TButton::Default, &TButton::SetDefault),
                       Property("Cancel", &TButton::Cancel, &TButton::SetCancel),
                       Event("OnClick", &TButton::OnClick),
                   });
    // Checked is a plain boolean property; OnClick is the check box's event.
    RegisterClass<TCheckBox, TWinControl>(
        "TCheckBox", {
                         Property("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption),
                         Property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked),
                         Event("OnClick", &TCheckBox::OnClick),
                     });
    // Style is written by identifier; Items, ItemIndex and Text go through the combo box's own
    // setters.
    RegisterClass<TComboBox, TWinControl>(
        "TComboBox",
        {
            Property("Style", &TComboBox::Style, &TComboBox::SetStyle, kComboBoxStyleIdents),
            Property("Items", &TComboBox::Items, &TComboBox::SetItems),
            Property("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex),
            Property("Text", &TComboBox::Text, &TComboBox::SetText),
            Event("OnChange", &TComboBox::OnChange),
        });
    // The main menu is registered without a property list.
    RegisterClass<TMainMenu, TComponent>("TMainMenu");
    // A menu item derives from TComponent, not TControl, so it carries its own Visible and Enabled
    // besides Caption and ShortCut.
    RegisterClass<TMenuItem, TComponent>(
        "TMenuItem", {
                         Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption),
                         Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut),
                         Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible),
                         Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled),
                         Event("OnClick", &TMenuItem::OnClick),
                     });
    // The returned value matters only as the static's initializer.
    return true;
  }();
  (void)registered;
}

} // namespace vx
