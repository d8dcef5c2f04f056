#pragma once
// The desktop's sign-in dialog and the administrator's rights dialog (Qt).
#include <optional>
#include <string>

class QWidget;

namespace ks::host {

class HostStore;

// Asks for a user code and password until they match a user of the store or the
// person cancels; answers the signed-in user's code, none when cancelled.
std::optional<std::string> runSignInDialog(HostStore& store, const std::string& title);

// Lets an administrator grant and revoke the privilege nodes of each user who
// is not an administrator; changes are stored when "保存" is pressed.
void runRightsDialog(HostStore& store, QWidget* parent);

}  // namespace ks::host
