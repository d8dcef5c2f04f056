#pragma once
// The record of one online payment or refund (table FHN1), written through
// "Exec Pay_FHN1_Update :Xml , :FHN01 out" with a row document whose /Root/FHN1/Ie
// row takes the reply's lines; a copy of the document is kept as "NetPay.xml" in
// the host's working folder.
#include <string_view>

namespace ksc {

// Only when ReplyText is not empty. RecordId goes in as FHN01 (0: a new record)
// and comes back as the record's key. Failures of the procedure reach the caller
// (logged and rolled back by the core data module).
void SaveNetPayRecord(int& RecordId, std::string_view ReplyText, int Channel, std::string_view Description,
                      int RecordKind, std::string_view OrderNo, std::string_view Remark, int Flag);

}  // namespace ksc
