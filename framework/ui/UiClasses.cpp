#include "framework/ui/UiClasses.h"

#include "framework/ClassRegistry.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"
#include "framework/ui/PageControl.h"

#include <cstdint>
#include <limits>
#include <variant>

namespace vx {
namespace {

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

const TEnumIdents<TFontStyle> kFontStyleIdents = {{fsBold, "fsBold"},
                                                  {fsItalic, "fsItalic"},
                                                  {fsUnderline, "fsUnderline"},
                                                  {fsStrikeOut, "fsStrikeOut"}};

const TEnumIdents<TAlign> kAlignIdents = {{alNone, "alNone"},     {alTop, "alTop"},
                                          {alBottom, "alBottom"}, {alLeft, "alLeft"},
                                          {alRight, "alRight"},   {alClient, "alClient"}};

const TEnumIdents<TPosition> kPositionIdents = {{poDesigned, "poDesigned"},
                                                {poDefault, "poDefault"},
                                                {poDefaultPosOnly, "poDefaultPosOnly"},
                                                {poDefaultSizeOnly, "poDefaultSizeOnly"},
                                                {poScreenCenter, "poScreenCenter"},
                                                {poDesktopCenter, "poDesktopCenter"},
                                                {poMainFormCenter, "poMainFormCenter"},
                                                {poOwnerFormCenter, "poOwnerFormCenter"}};

const TEnumIdents<TFormStyle> kFormStyleIdents = {{fsNormal, "fsNormal"},
                                                  {fsStayOnTop, "fsStayOnTop"}};

const TEnumIdents<TFormBorderStyle> kBorderStyleIdents = {
    {bsNone, "bsNone"},     {bsSingle, "bsSingle"},         {bsSizeable, "bsSizeable"},
    {bsDialog, "bsDialog"}, {bsToolWindow, "bsToolWindow"}, {bsSizeToolWin, "bsSizeToolWin"}};

// A colour is written by its name (clBtnFace) or as a number ($00FF8000).
template <class T>
TPropertyInfo ColorProperty(std::string name, TColor (T::*get)() const, void (T::*set)(TColor)) {
  TPropertyInfo named = Property(name, get, set, kColorIdents);
  return TPropertyInfo(
      std::move(name), TPropertyKind::Integer,
      [named](const TPersistent& object) { return named.Get(object); },
      [named, set](TPersistent& object, const TValue& value) {
        if (std::holds_alternative<TIdent>(value)) {
          named.Set(object, value);
          return;
        }
        // System colours written as numbers ($8000000F) exceed the signed range.
        const int64_t number = detail::IntegerOf(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<uint32_t>::max());
        (detail::Target<T>(object).*
         set)(static_cast<TColor>(static_cast<int32_t>(static_cast<uint32_t>(number))));
      });
}

} // namespace

void RegisterUiClasses() {
  static const bool registered = [] {
    RegisterClass<TFont, TPersistent>(
        "TFont", {
                     Property("Charset", &TFont::Charset, &TFont::SetCharset),
                     ColorProperty("Color", &TFont::Color, &TFont::SetColor),
                     Property("Height", &TFont::Height, &TFont::SetHeight),
                     Property("Name", &TFont::Name, &TFont::SetName),
                     Property("Size", &TFont::Size, &TFont::SetSize),
                     SetProperty("Style", &TFont::Style, &TFont::SetStyle, kFontStyleIdents),
                 });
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
    RegisterClass<TWinControl, TControl>("TWinControl");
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
            Event("OnCreate", &TForm::OnCreate),
            Event("OnShow", &TForm::OnShow),
        });
    RegisterClass<TPageControl, TWinControl>(
        "TPageControl",
        {
            Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage),
            Event("OnChange", &TPageControl::OnChange),
        });
    RegisterClass<TTabSheet, TWinControl>(
        "TTabSheet",
        {
            Property("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption),
            Property("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl),
        });
    RegisterClass<TMainMenu, TComponent>("TMainMenu");
    RegisterClass<TMenuItem, TComponent>(
        "TMenuItem", {
                         Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption),
                         Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut),
                         Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible),
                         Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled),
                         Event("OnClick", &TMenuItem::OnClick),
                     });
    return true;
  }();
  (void)registered;
}

} // namespace vx
