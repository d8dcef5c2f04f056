#pragma once
// The procedures of the card stock: taking cards into stock, recording a card
// as written, creating a batch of cards read at the reader and deleting cards
// that were never issued. Each runs in the caller's procedure transaction,
// checks everything before it writes and refuses with a message a person
// reads, so a refused call leaves nothing behind.
//
//   Exec Customer_FAH1_Create :VER , :XML , :State          (script 6452)
//       one /Root/FAH1/Ie stock-in row: VBU07 card type 1..4, VCB17 valid
//       until, VCB05 the encrypted default password, FAH07 / FAH22 the
//       card-number prefix and length, ID_CHAR / ID_LEN the card-ID prefix and
//       length, ID_Format 1 when the card ID is the card number, FAH08 / FAH09 /
//       FAH12 first and last number and quantity, FAH13 / VBU15 the basic and
//       gift amounts pre-charged to each card, FAH21 remark, BCE01A / BCE03A
//       the operator.
//       State 0: the cards are numbered from FAH08 to FAH09: card number =
//         prefix + the number zero-padded to (length - prefix length) digits
//         (no padding without a length); card ID = the card number with
//         ID_Format 1, else ID_CHAR + the number padded to (ID_LEN - its
//         length) when a card-ID rule is given, else the number in decimal.
//       State 1: the cards are the typed /Root/VCB1/Ie rows (VCB02, VCB04
//         defaulting to VCB02), status 0 "建卡".
//       State 2: the same typed cards, already carrying their identity and
//         taken in as written (status 1 "制卡").
//       Stored-value (2) and consumption (3) cards get an account each (not
//         linked to a patient); pre-charged amounts are booked on it by the
//         ledger writer. Consumption cards keep the /Root/BBY1/Ie package items
//         (BBY01, Quantity) in FAI1, priced from BBY1.
//       A card ID or card number already in stock refuses the whole stock-in,
//         naming the first clash.
//   Exec Customer_VCB1_Build %s , %d                          (script 6451)
//       the /Root/VCB/Ie row of one card; 1: the card was written (status 1,
//       inserted with FAH01 0 when no card has that ID, otherwise that card
//       not yet issued is updated); 0: the writer failed (the card goes back
//       to status 0 and is marked '制卡失败' in VCB22).
//   Exec Customer_Batch_CreateCards :Xml
//       /Root/VCB1/Ie rows of cards read at the reader (VCB02, VCB03, VCB04,
//       VCB05, VCB17, BCE01, BCE03, CardSeq): new cards without stock-in
//       (FAH01 0), status 0.
//   Exec Customer_Cards_Delete :Xml
//       /Root/VCB1/Ie rows (VCB01): deletes those cards; blank text deletes
//       nothing. Any card issued or later (status 2 and above), or whose
//       account holds ledger rows, refuses the whole call naming the cards.

namespace ks::refdb {

// Registers the four procedures process-wide (again: replaces them).
void registerCardProcedures();

}  // namespace ks::refdb
