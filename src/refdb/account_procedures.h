#pragma once
// The procedures of the member screen's direct account actions. Each locks the
// account it changes first (on a server its row stays locked until the call
// commits, so two desks acting on one account take turns), decides on the
// state it then reads, and refuses with a message a person reads; balances
// move only through the ledger writer (ledger.h).
//
//   Exec Customer_VCB1_Status :VCB01 , :Status
//       5 voids a card that is not void; 2 re-enables a lost (3) or void (5)
//       card of an account
//   Exec Customer_Main_Card :VBU01 , :VBU01A , :BCE01 , :BCE03 , :Status , :Memo
//       Status 0 binds the account to the main-card account VBU01A, 1 releases
//       it; both are kept in VBM1 with the operator and the reason
//   Exec Customer_Accout_Change :VBU01 , :EmpId , :EmpName , :Style
//       Style 1 clears the points balance with a ledger bill
//   Exec Customer_PrePay_Change :Xml , :VBU01 , :EmpId , :EmpNo , :EmpName [, :Atype]
//       without Atype (or 0) and an empty Xml: every deposit held moves into the
//       basic balance; Atype 1: the deposits ticked (selected 1) among the
//       /Root/VBL1/Ie rows are paid back to the member
//   Exec Customer_VBU1_Updata 'version' , 'document'   (script 6461)
//       the member info editor's /Root/VBU1/Ie row; refused when the stored
//       account or patient no longer holds the values the editor loaded
//       (its Old* attributes)
//   Exec Customer_VBU3_Charge :Xml , :VBU01 , :Atype
//       one /Root/VBL1/Ie bill of a secondary account: Atype 2 refunds VBL13
//       from the basic balance (at most the balance, and at most script 6507's
//       RefundMoney while script 6506 gives a row) with the gift amount VBU15
//       taken back (at most the gift balance); Atype 1 pays VBL13 into the
//       basic account and VBL13B into the gift account of a consumption card,
//       the basic total VBU12 never above the contract amount VEB09.
//       Root/@RequestKey (request_keys.h) names the charge: sent again, the
//       same key books nothing more.

namespace ks::refdb {

// Registers the procedures process-wide (again: replaces them).
void registerAccountProcedures();

}  // namespace ks::refdb
