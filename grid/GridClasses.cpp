/*
 * Registers the grid's classes with the class registry under their stored names, each with its
 * parent class and the properties a stored description may read and write, plus the find window's
 * handlers by name. The set properties get tables that pair each value with its written name.
 * Everything runs once, inside a function-local static, after the user-interface and record-set
 * classes have been registered.
 */
#include "grid/GridClasses.h"

#include "dataset/DataSetClasses.h"
#include "dataset/DataSource.h"
#include "framework/ClassRegistry.h"
#include "framework/ui/UiClasses.h"
#include "framework/ui/UiProperties.h"
#include "grid/DBGridVx.h"
#include "grid/FindDialog.h"

namespace vx {
namespace {

// The written names of the Options values. SetProperty takes this table to turn each set member
// into its name and back.
const TEnumIdents<TDBGridOption> kOptionIdents = {
    {dgEditing, "dgEditing"},
    {dgAlwaysShowEditor, "dgAlwaysShowEditor"},
    {dgTitles, "dgTitles"},
    {dgIndicator, "dgIndicator"},
    {dgColumnResize, "dgColumnResize"},
    {dgColLines, "dgColLines"},
    {dgRowLines, "dgRowLines"},
    {dgTabs, "dgTabs"},
    {dgRowSelect, "dgRowSelect"},
    {dgAlwaysShowSelection, "dgAlwaysShowSelection"},
    {dgConfirmDelete, "dgConfirmDelete"},
    {dgCancelOnExit, "dgCancelOnExit"},
    {dgMultiSelect, "dgMultiSelect"},
};

// The written names of the OptionsVx values, passed to the OptionsVx set property.
const TEnumIdents<TDBGridOptionVx> kOptionVxIdents = {
    {dgxFixed3D, "dgxFixed3D"},
    {dgxHighlightFocus, "dgxHighlightFocus"},
    {dgxClearSelection, "dgxClearSelection"},
    {dgxDialogFind, "dgxDialogFind"},
};

// The written names of the AllowedOperations values.
const TEnumIdents<TAllowedOperationVx> kAllowedOperationIdents = {
    {alopInsertVx, "alopInsertVx"},
    {alopUpdateVx, "alopUpdateVx"},
    {alopDeleteVx, "alopDeleteVx"},
    {alopAppendVx, "alopAppendVx"},
};

// The written names of the EditActions values.
const TEnumIdents<TEditActionVx> kEditActionIdents = {
    {geaCutVx, "geaCutVx"},       {geaCopyVx, "geaCopyVx"},           {geaPasteVx, "geaPasteVx"},
    {geaDeleteVx, "geaDeleteVx"}, {geaSelectAllVx, "geaSelectAllVx"},
};

} // namespace

// The lambda runs only on the first call, because C++ initialises a function-local static once and
// does so thread-safely. Later calls do nothing.
void RegisterGridClasses() {
  static const bool registered = [] {
    // This runs before any class below is registered, and those classes name TPersistent,
    // TCollectionItem, TWinControl and TForm as their parents.
    RegisterUiClasses();
    RegisterDataSetClasses();
    // Only a Caption that is read from a description goes through SetCaption, which marks the
    // caption as set. A title whose description has no Caption keeps following its field.
    RegisterClass<TColumnTitleVx, TPersistent>(
        "TColumnTitleVx",
        {Property("Caption", &TColumnTitleVx::Caption, &TColumnTitleVx::SetCaption)});
    // Width is read through Width(), so an unset width gives its computed default. Writing it
    // marks it as set. Title has no setter, so the column's own title object is filled in place.
    RegisterClass<TDBGridColumnVx, TCollectionItem>(
        "TDBGridColumnVx",
        {
            Property("FieldName", &TDBGridColumnVx::FieldName, &TDBGridColumnVx::SetFieldName),
            Property("Width", &TDBGridColumnVx::Width, &TDBGridColumnVx::SetWidth),
            Property("DisplayFormat", &TDBGridColumnVx::DisplayFormat,
                     &TDBGridColumnVx::SetDisplayFormat),
            ObjectProperty("Title", &TDBGridColumnVx::Title),
            Property("Visible", &TDBGridColumnVx::Visible, &TDBGridColumnVx::SetVisible),
            Property("ReadOnly", &TDBGridColumnVx::ReadOnly, &TDBGridColumnVx::SetReadOnly),
        });
    // The collection has no published properties of its own. Its items are the TDBGridColumnVx
    // registered above.
    RegisterClass<TDBGridColumnsVx, TCollection>("TDBGridColumnsVx");
    // Columns, TitleFont and FooterFont are object properties without setters, so the grid's own
    // objects are filled in place rather than replaced.
    RegisterClass<TDBGridVx, TWinControl>(
        "TDBGridVx",
        {
            Property("DataSource", &TDBGridVx::DataSource, &TDBGridVx::SetDataSource),
            ObjectProperty("Columns", &TDBGridVx::Columns),
            SetProperty("Options", &TDBGridVx::Options, &TDBGridVx::SetOptions, kOptionIdents),
            SetProperty("OptionsVx", &TDBGridVx::OptionsVx, &TDBGridVx::SetOptionsVx,
                        kOptionVxIdents),
            SetProperty("AllowedOperations", &TDBGridVx::AllowedOperations,
                        &TDBGridVx::SetAllowedOperations, kAllowedOperationIdents),
            SetProperty("EditActions", &TDBGridVx::EditActions, &TDBGridVx::SetEditActions,
                        kEditActionIdents),
            Property("ReadOnly", &TDBGridVx::ReadOnly, &TDBGridVx::SetReadOnly),
            Property("Flat", &TDBGridVx::Flat, &TDBGridVx::SetFlat),
            ObjectProperty("TitleFont", &TDBGridVx::TitleFont),
            ObjectProperty("FooterFont", &TDBGridVx::FooterFont),
            ColorProperty("FooterColor", &TDBGridVx::FooterColor, &TDBGridVx::SetFooterColor),
        });
    // The find window has no published properties ({}). Its three handlers are registered by name
    // so that the events in its stored description can be bound to them.
    RegisterClass<TDBGridVxFindDlg, TForm>(
        "TDBGridVxFindDlg", {},
        {
            Method("bFindClick", &TDBGridVxFindDlg::bFindClick),
            Method("bCancelClick", &TDBGridVxFindDlg::bCancelClick),
            Method("SearchChanged", &TDBGridVxFindDlg::SearchChanged),
        });
    // The value only serves to run the lambda once.
    return true;
  }();
  (void)registered;
}

} // namespace vx
