#pragma once
// TCommonPOS: the bank-card payment terminal "UnionPayPOS" of the host's
// terminal service "IKSPOSClient". Requests and replies are key=value texts; a
// memo travels as the upper-case hexadecimal text of its GBK bytes.
//
// Sale (command 1) sends
//   VAA01, VAA07, ACF01, TransAmount (two decimals), Memo (hex), BillNo, TransId,
//   MaxMoney, YJK (the deposit), TransList (the incoming text)
// Refund (command 2) sends VAA01, VAA07, ACF01, FAF01, TransAmount, Memo, TransId
// and TransList. On the terminal's 1 the reply gives TransAmountOk (the amount
// taken or returned), TransId (the terminal's transaction) and TransHISNo (text
// as hexadecimal GBK bytes). A reply line that is there but cannot be read (an
// amount or transaction that is not a number, hexadecimal that is not) makes the
// sale fail with a text that says so: the amount is never guessed.
#include <string>
#include <string_view>

#include "base/currency.h"
#include "kestrel/devices.h"

namespace ksc {

inline constexpr int kPOSCommandSale = 1;
inline constexpr int kPOSCommandRefund = 2;

class TCommonPOS {
public:
    // Finds the terminal and opens device "UnionPayPOS"; any failure leaves the
    // adapter inactive (the reason in LastError).
    TCommonPOS();
    TCommonPOS(const TCommonPOS&) = delete;
    TCommonPOS& operator=(const TCommonPOS&) = delete;

    bool Active() const { return active_; }
    const std::string& LastError() const { return lastError_; }

    // Runs a terminal command. Fails with "设备不可以，打开或初始化失败。" when the
    // terminal is not active; answers whether it answered 1, Text holding its reply.
    bool Execute(int Command, std::string& Text);

    bool Sale(int PatientId, int VisitId, int ItemId, ks::Currency& Amount, std::string_view Memo,
              std::string_view BillNo, int& TransId, std::string& Text, ks::Currency MaxMoney, ks::Currency Deposit);
    bool Refund(int PatientId, int VisitId, int ItemId, int FeeId, ks::Currency& Amount, std::string_view Memo,
                int& TransId, std::string& Text);

private:
    // Reads an accepted reply into Amount, TransId and Text; a line that cannot
    // be read answers false with Text telling why.
    bool ReadReply(const char* operation, ks::Currency& Amount, int& TransId, std::string& Text);

    ks::ComPtr<ks::IKSPOSClient> device_;
    bool active_ = false;
    std::string lastError_;
};

// The one terminal adapter: created on first use, freed on the module's release.
TCommonPOS& CommonPOS();
bool CommonPOSExists();

}  // namespace ksc
