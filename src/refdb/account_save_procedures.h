#pragma once
// The account editor's saves. Each runs in the one transaction of its call,
// locks the account row before it changes it, moves money only through the
// ledger writer (ledger.h), and refuses with a text the operator reads;
// nothing is written when it refuses.
//
// The editor's document: <Root RequestKey="..." [Mode="2|5"]> with
//   VBU/Ie  the account row (VBU01, VAA01, VBU03, VBU07, VBU08, VBU09, VBU22,
//           ..., the patient columns VAA05, ABW01, VAA10, ... and ClearVAA1)
//   VCB/Ie  the new card of an issue or replacement (VCB01 0: a card created
//           at issue; VCB02, VCB03, VCB04, VCB05, VCB15, VCB17)
//   VBL/Ie  the bill when money moves (NO, VBL04, VBL05, VBL11, VBL12, VBL12C,
//           VBL13, VBL13A, VBL13B, VBL13C, VBL14, VBL15, BCE01..03, FAF01)
//   SAK1/Ie the introducers (SAK03, BCE01, BCE03, SAK06, SAK08)
//   OperInfo the operator (EmpId, EmpNo, EmpName)
// RequestKey (at most 64 characters) names one operation of the editor and
// stays the same when the editor retries it: a second call with a key already
// done books nothing and answers the first call's results.
//
//   Exec Customer_VBU1_Save :Ver , :Xml , :State , :VBU01 out , :VAA01 out , :VBL01 out
//       (script 6449) State 0 issue: a new patient when VAA01 is 0, the
//       account under the id the password key names (the last 8 characters
//       of VBU03), the card from stock or created, bill, introducers, status
//       1; 1 replacement: the old cards void (5), the new card issued, the
//       card fee billed and taken; 2 loss report: the issued card lost (3);
//       3 return: cards cancelled (4), the amounts of the bill paid back (its
//       deposit the whole deposit, bill by bill), the account invalid (2) and,
//       with ClearVAA1 1, no longer linked to its patient; 5 password: VBU09
//       only; 4: Root/@Mode 2 or 5 with a bill. Returns the account, its
//       patient and the bill (null without one).
//   Exec Customer_VBU1_Charge :Xml , :VBU01 , :VAA01 , :VBU07 ,:State , :VBL01 out , :VBL02 out , :PayBills
//       State 0 recharge, 2 refund of the VBL/Ie amounts; PayBills the online
//       refund numbers ("n1,n2,"), each linked (VBR1) to its FHN1 refund
//       record and to the refund bill, at most once. Returns the bill.
//   Exec Customer_Balance_AutoCharge :VAA01 , :EmpId , :EmpNo , :EmpName , :DeptId
//       settles the patient's pending charges (VAI1, oldest first) from the
//       basic balance of the patient's accounts in use, each charge whole into
//       one consumption row; answers one row: Settled, Amount, Pending.
//   Exec KSInterface_MemberEvents_Before :VBU01 , :Xml , :State , :DoStyle out , :MsgInfo out
//       the site's rules (KSMemberEventRule): the strictest enabled rule that
//       matches the mode, the member type and the bill's amount answers;
//       without one DoStyle 0 and an empty MsgInfo (go ahead).

namespace ks::refdb {

// Registers the procedures process-wide (again: replaces them).
void registerAccountSaveProcedures();

}  // namespace ks::refdb
