#pragma once
// The procedures of the membership rule tables: rule applications (SAD1) and
// account usage scopes (SAM1). Each runs in the caller's procedure transaction and
// refuses with a message a person reads.
//
//   Exec Customer_SAD1_Update :SAA01 , :SAB01 , :SAC01 , :SAD05 , :SAD06 , :SAD07 , :SAD01
//       a key SAD01 of -1 or 0 adds a row, a positive key changes that row
//   Exec Customer_SAD1_Delete :SAD01
//   Exec Customer_SAM1_Update :XML , :SAM01 out
//       the first /Root/SAM1/Ie row of the document; SAM01 0 adds a row (its
//       new key is returned), a positive key changes that row
//   Exec Customer_SAM1_Delete :SAM01

namespace ks::refdb {

// Registers the four procedures process-wide (again: replaces them).
void registerRuleProcedures();

}  // namespace ks::refdb
