#pragma once
// The picker rows of the account editor: the ellipsis button of each row opens a
// host pick list with the text typed in the row (trimmed) and writes columns of
// the picked row into the account row, or into the introducer grid's row.
//
//   row                        list              written on pick
//   民族 (col_ABQ02)           39                ABQ02
//   了解途径 (col_BDX02)       617, no text      BDX02
//   与客户关系 (col_VAA41)     597               VAA41 <- AAZ02
//   工作单位 (col_BAQ01)       600               BAQ01A <- BAQ01, BAQ03A <- BAQ03
//   业务员 (col_VBU10)         6445              VBU11 <- BCE03
//   介绍人 (account grid)      6447 with 1       VBU01B <- VBU01, VBU01BEx <- VAA05
//   介绍人 (introducer grid)   6445              BCE03, BCE01; focus to 提成比例
#include <string_view>

#include "module/member/account_editor_port.h"

namespace ksc {

// The pick list of a picker row of the account grid; 0 when the row has none.
int PickListOfRow(std::string_view row);

// Runs the picker of an account-grid row (by its component name) with the text
// typed in its editor. Answers whether a row was picked; ks::Error for a row
// without a picker.
bool PickForRow(IAccountEditorPort& editor, std::string_view row);

// The introducer grid's "介绍人" column: an employee (list 6445) into BCE03 and
// BCE01 of the grid's current row (a row is appended to an empty grid); the
// focus then moves to "提成比例" (SAK06).
bool PickIntroducerEmployee(IAccountEditorPort& editor);

}  // namespace ksc
