#pragma once
// Receipts printed by the member-card device through its consumption interface:
// kind 7 an itemised list of a pending bill (VAI01, with the consumption VCA01),
// kind 8 a recharge receipt of a bill (VBL01).
#include <string_view>

#include "kestrel/devices.h"

namespace ksc {

inline constexpr int kReceiptItemised = 7;
inline constexpr int kReceiptRecharge = 8;

// Prints on Device, or without one on the card reader's "CustomerCard". A kind
// other than 7 or 8 fails with "交易类型不正确，请传递打印交易类型(7=清单, 8=充值)。";
// a device without the consumption interface ("请升级会员消费接口.") or any other
// failure of the device answers false without a message (the host log keeps
// why). True when the device answered 1.
bool PrintReceipt(ks::IKSIDCard* Device, int Kind, int PatientId, std::string_view BillNo, int AppMode,
                  int PrintType, int ConsumeId);

}  // namespace ksc
