#pragma once
// The online refund service: one refund of a part of an earlier WeChat payment,
// asked over HTTP and signed with the host's MD5 digest, in one of two request
// formats (A: the scan-code and card-swipe channels, configured per channel
// with Url, AppID, MchID and ApiKey; B: the online-payment channel, one
// configured address). A refund the service confirms is recorded as an FHN1
// row; when that record cannot be written the refund is kept in the refund
// journal and still counts as done.
//
// The sign key and the time a request may take are module parameters (system
// 1, program 116001, items 46 and 47); the key defaults to the one the service
// was built with. Query values are percent-encoded; the request address goes
// to the host log with the API key and the sign key masked.
#include <string>
#include <string_view>

#include "base/currency.h"

namespace ksc {

inline constexpr int kRefundSignKeyItem = 46;
inline constexpr int kRefundTimeoutItem = 47;
inline constexpr const char* kDefaultRefundSignKey = "KestrelRefund";
inline constexpr long kDefaultRefundTimeoutMs = 30000;

// The sign key parameter, else the default.
std::string RefundSignKey();
// The time limit parameter in seconds (decimals allowed) as milliseconds; a
// missing, unreadable or non-positive value gives the default.
long RefundTimeoutMs();

struct TRefundOrder {
    ks::Currency Amount;      // what to refund (yuan)
    ks::Currency OrderTotal;  // the payment's full order amount (format A)
    std::string BillNo;       // the payment's bill key in decimal
    std::string OrderNo;      // the payment's order number at the service
};

struct TRefundResult {
    bool Refunded = false;
    std::string RefundNo;  // the number to hand back for a refund done
    // The refund is done but its FHN1 record waits in the journal; the text
    // tells the operator so.
    std::string RecordProblem;
};

// Format A (channels 0 and 2). Config: key=value lines Url, AppID, MchID,
// ApiKey. Throws ks::Error with the texts the operator sees for a failed
// request; a reply whose result code is not "SUCCESS" answers not refunded.
TRefundResult RefundFormatA(int Channel, std::string_view Config, const TRefundOrder& Order);
// Format B (channel 4) at the configured address (it carries its "?").
TRefundResult RefundFormatB(std::string_view Url, const TRefundOrder& Order);

// The title format A uses in its log actions and failure texts.
std::string RefundChannelTitle(int Channel);

// The request addresses as sent (Masked false) and as logged (Masked true);
// exposed for tests of the encoding and the masks.
std::string FormatARequestUrl(std::string_view Url, std::string_view ApiKey, std::string_view AppId,
                              std::string_view MchId, const TRefundOrder& Order, std::string_view Nonce,
                              std::string_view SignKey, std::string_view Sign, bool Masked);
std::string FormatBRequestUrl(std::string_view Url, const TRefundOrder& Order, std::string_view Nonce,
                              std::string_view SignKey, std::string_view Sign, bool Masked);

}  // namespace ksc
