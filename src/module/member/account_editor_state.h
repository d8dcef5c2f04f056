#pragma once
// What the account editor keeps beyond one screen (the default deposit, the
// patient of the last save), the service request it reads and the reply it
// gives.
#include <optional>
#include <string>
#include <string_view>

#include "base/currency.h"

namespace ksc {

struct TAccountEditorState {
    // Item 41 of program 1 in system 1, read by the first editor of a module life.
    std::optional<ks::Currency> DefaultDeposit;
    // VAA01 of the last save; reset by every service command.
    int LastSavedPatient = 0;
};
TAccountEditorState& AccountEditorState();
// The application object's event handler: start and release forget the state.
void AccountEditorCallback(int event);

// A service request: key=value lines (CR LF), names without regard to case,
// the first line of a name counting.
struct TAccountRequest {
    int AccountId = 0;   // VBU01
    int CardId = 0;      // VCB01
    std::string Password;  // VBU09, the stored (encrypted) password
    bool Recharge = false;  // Recharge
    int PatientId = 0;   // VAA01
    int SecondArg = 0;   // SCA01
};
// Reads the request; a number key that is not a whole number fails with a text
// naming the key.
TAccountRequest ParseAccountRequest(std::string_view text);
// "VBU01=%d\r\nVCB01=%d\r\nVAA01=%d".
std::string AccountReply(int accountId, int cardId, int patientId);

}  // namespace ksc
