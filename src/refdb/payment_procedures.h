#pragma once
// The procedure of online payment records (FHN1), run in the caller's procedure
// transaction.
//
//   Exec Pay_FHN1_Update :Xml , :FHN01 out
//       the first /Root/FHN1/Ie row of the document: FHN01 (the argument, else
//       the row's attribute) 0 or blank records a new payment dated now, a
//       positive key changes that record; answers the record's key in FHN01.
//       Whole numbers VAA01, VAA07, VBL01, ACF01, FHN07, FHN08, FHN09, FHN21,
//       the amount FHN14 and the texts FHN05, FHN06, FHN12, FHN20 (within their
//       column lengths) are checked before anything is written: a value that
//       does not fit refuses the whole record.

namespace ks::refdb {

// Registers the procedure process-wide (again: replaces it).
void registerPaymentProcedures();

}  // namespace ks::refdb
