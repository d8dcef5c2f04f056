#pragma once
// The procedures of discount cards (VDN1) and of the user parameters the field
// settings are kept in. Each runs in the caller's procedure transaction and
// refuses with a message a person reads.
//
//   Exec Customer_VDN1_Update :Xml
//       the first /Root/VDN1/Ie row of the document (OperInfo names the
//       operator); VDN01 empty or 0 issues a new card dated now, a positive key
//       changes that card; a void card cannot be changed
//   Exec Customer_VDN1_Delete :VDN01
//       voids the card (VDN10 2); the row stays so that lists show it as void
//   Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID, :PName,
//        :PValue, :PDescrip, :Privilege, :PDefaultValue
//       writes one user parameter of the host's parameter table KsParameter
//       (system = ProductID, program = ProgramID), replacing the one there

namespace ks::refdb {

// Registers the three procedures process-wide (again: replaces them).
void registerSettingsProcedures();

}  // namespace ks::refdb
