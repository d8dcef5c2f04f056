#pragma once
// The refund journal: refunds the online refund service has made whose FHN1
// record could not be written. Each entry holds everything the record needs;
// the journal is a file "NetPayRefund.journal" in the host's working folder,
// readable by its owner only and always replaced whole (never half-written).
// The next start of the module, and the refund dialog before it lists
// payments, write the records and drop the entries written.
#include <map>
#include <string>
#include <vector>

#include "base/currency.h"

namespace ksc {

struct TJournaledRefund {
    std::string ReplyText;  // the key=value text of the record
    int Channel = 0;
    std::string Description;
    std::string OrderNo;
    std::string Remark;
};

inline constexpr const char* kRefundJournalName = "NetPayRefund.journal";

std::string RefundJournalPath();
// The entries waiting; none without a journal. Throws ks::Error when the file
// cannot be read as a journal.
std::vector<TJournaledRefund> ReadRefundJournal();
// Adds one entry. Throws ks::Error when the journal cannot be written.
void AddToRefundJournal(const TJournaledRefund& Entry);
// Writes the record of every entry, in order; entries whose record fails stay
// (with the failure logged). Answers how many were recorded. Never throws.
int RecordJournaledRefunds();
// The refunded amount per bill key (VBL01) of the entries waiting.
std::map<long long, ks::Currency> JournaledRefundsByBill();

}  // namespace ksc
