#pragma once
// The host's find dialog (service "IKSFindDialog", kestrel/picker.h): the modal
// form TKsFindForm with edit "edtText", check boxes "chkFocusedColumn",
// "chkMatchCase" and "chkBackward", buttons "btnFind" (searches once) and
// "btnClose". With a find event each search calls the module; with only a dataset
// the dialog searches it: the records after (before) the current one whose text
// of any field contains the text.
#include <string>

#include "ui/controls.h"
#include "ui/form.h"

namespace ks::host {

class TKsFindForm : public ui::Form {
public:
    TKsFindForm();
    std::string className() const override { return "TKsFindForm"; }
    ui::Edit* text;
    ui::CheckBox* focusedColumn;
    ui::CheckBox* matchCase;
    ui::CheckBox* backward;
    ui::Button* find;
    ui::Button* close;
};

}  // namespace ks::host
