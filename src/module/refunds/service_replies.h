#pragma once
// The replies of the online refund service and of the pre-charge service, read
// into plain values. Reading needs nothing but the reply text: whatever the
// service sends, a reader answers values or throws ks::Error with the text the
// operator sees.
#include <optional>
#include <string>
#include <vector>

#include "base/currency.h"

namespace ksc {

// A refund reply of format A (<xml><return_code/><result_code/><refund_id/></xml>).
struct TRefundReplyA {
    bool ReturnSuccess = false;  // return_code present and "SUCCESS"
    bool ResultSuccess = false;  // result_code present and "SUCCESS"
    std::string ResultCode;
    std::optional<std::string> RefundId;
};

// False when Body is empty or no XML document with an element.
bool IsXmlReply(const std::string& Body);

// Format A's reply; none when it is no XML document.
std::optional<TRefundReplyA> ReadRefundReplyA(const std::string& Body);

// Format B's reply (<Root><Data><Ie><Errmsg/></Ie></Data></Root>): none when it
// is no XML document, else the service's error message when it gave one.
std::optional<std::optional<std::string>> ReadRefundReplyB(const std::string& Body);

// One record of the pre-charge service's answer (/Root/Data/Ie).
struct TPrePayRecord {
    ks::Currency Money;      // base_balance; unreadable text is 0
    ks::Currency GiftMoney;  // sent_balance; unreadable text is 0
    std::string Memo;        // remark
    std::string PrePayId;    // id
    std::optional<long long> CreatedBy;  // created_by; blank is none
};

// The records of the answer. Throws "预充值记录不是有效的XML文档。" when the answer
// is no XML document and "'<text>'不是有效的整数值。" for a created_by that is not
// an integer.
std::vector<TPrePayRecord> ReadPrePayRecords(const std::string& Answer);

}  // namespace ksc
