// Message boxes: a modal box with a caption, a text, an icon and a row of buttons, answering
// which button closed it. MessageDlg captions the box by its kind ("Confirm" for a
// confirmation), ShowMessage by the application's title.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

enum TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons of a box, a bit mask.
enum TMsgDlgBtn : uint32_t { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = uint32_t;

// Shows a modal box over the active window and returns the button chosen; closing the box
// without a button answers Cancel when it has one, else the only button there is.
TModalResult MessageBox(const std::string& caption, const std::string& text, TMsgDlgType type,
                        TMsgDlgButtons buttons);

// A box captioned by its kind: "Warning", "Error", "Information", "Confirm", or the
// application's title for mtCustom.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

// An information box with OK, captioned by the application's title.
void ShowMessage(const std::string& text);

} // namespace vx
