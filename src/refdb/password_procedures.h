#pragma once
// The lock on wrong account passwords. The module compares a typed password
// with the stored one itself (the encryption is the host's); every desk tells
// this procedure how it went, so the count is the same for all of them.
//
//   Exec Customer_Password_Attempt :VBU01 , :Passed , :Locked out
//       Passed -1 only asks, 0 counts a wrong password, 1 a right one.
//       Five wrong passwords in a row for one account id, the first of them at
//       most ten minutes before the fifth, lock the id for ten minutes from the
//       fifth; a right password (while not locked) starts the count again.
//       Locked answers 1 while the id is locked (a password typed then is not
//       counted). Any id is counted, whether an account has it or not.

namespace ks::refdb {

inline constexpr int kPasswordAttempts = 5;
inline constexpr int kPasswordLockMinutes = 10;

// Registers the procedure process-wide (again: replaces it).
void registerPasswordProcedures();

}  // namespace ks::refdb
