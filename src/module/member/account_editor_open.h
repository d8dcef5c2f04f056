#pragma once
// How the account editor is reached: from the member screen (the open
// operation: the member list's row, or a card swiped at the card dialog) and
// from other modules of the host (the service commands 10 to 15, mode =
// command - 10). Both end in the show operation, which makes, prepares and
// shows one editor for one mode.
#include <string>

#include "module/member/account_editor_port.h"
#include "module/member/vbu1_edit.h"

namespace ks {
class MemTable;
}

namespace ksc {

struct TAccountRequest;

// What a service request hands the show operation (the request read into
// `request`); a number that is not one fails with a text naming its key.
TAccountEditorArgs RequestArgs(const std::string& text, TAccountRequest& request);

// The show operation: answers the modal result; on 1 args.AccountId holds the
// account the editor ended with.
int ShowAccountEditor(TAccountEditorArgs& args, EditorMode mode);

// The open operation: 1 when the operator saved (or, at issue, when the swiped
// card belongs to an account already), otherwise 0 or the dialog's result.
int OpenAccountEditor(ks::MemTable* members, int mode, bool checkPassword, bool recharge);

// Commands 10 to 15: 1 saved (text becomes the reply), 2 cancelled, 0 for any
// other command.
int ExecuteAccountService(int command, std::string& text);

// The member screen's opener and the package's service hook point here.
void InstallAccountEditor();
void UninstallAccountEditor();

}  // namespace ksc
