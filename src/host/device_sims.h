#pragma once
// Simulated devices and outside services of the host, each a named service whose
// objects a module asks for, with its settings in the host's parameters
// (simulator_settings.h) and every exchange written to the host log under the
// simulator's name (what it received, what it answered), where the desktop's
// page of simulated devices shows it.
//
// Setting Enabled "0" takes a simulator away: the host then offers no such
// service, and objects a module still holds stop working (a device unplugged
// between two calls).
//
// "UnionPayPOS" (service "IKSPOSClient", device "UnionPayPOS"), the bank-card
//   terminal. Command 1 sale, 2 refund, with the key=value requests of the
//   module's terminal adapter. Setting Result 1 approves, 0 declines with
//   DeclineText; Amount, when set, is the amount approved instead of the one
//   asked; Reply, when set, is answered as it stands (a terminal that answers
//   badly). Every approved transaction is kept in KsPosTransaction with its id
//   (TransId); a refund names the sale by TransId and is refused when that sale
//   does not exist or has less left to refund. The reply gives TransAmountOk,
//   TransId, TransHISNo (hexadecimal GBK text) and BillNo. Where the database
//   has the hospital's terminal record FAF1, each approved transaction is also
//   written there (FAF03 its TransId, a refund negative with FAF01A its sale's
//   record), as a site's terminal component does; a refund whose FAF01 is above
//   0 names its sale by that record, so a sale recorded before the simulator
//   can be refunded too. Where the database
//   has the hospital's terminal record FAF1, each approved transaction is also
//   written there under its TransId (a refund negative, FAF01A its sale), as a
//   site's terminal component does, and a sale found only there (made before
//   the simulator) can be refunded too.
// "CustomerDisplay" (service "IKSLEDClient"): the views named in Views; AppMode
//   is the answer to ".AppMode=", Result the answer to each text shown. The log
//   keeps each text and how the display shows it.
// "IKSNetPOSWeChat", "IKSNetPOSAliPay", "IKSNetPOSWechatMPay",
//   "IKSNetPOSAlipayMPay": online pay channels. Available is IsAvailable; command
//   1 pays the request's Amount: Result 1 answers the request's lines with
//   WXPayID (the order id, kept in KsNetPayOrder), PayAmount and Amount; 0
//   declines with DeclineText (ErrMsg); Reply answers as it stands.
// "IKSCommonHttpCmd": commands 200008 and 200009 answer Result; a pay command
//   (any other id whose request has BillAmount) answers PayBillNo and Money (the
//   BillAmount, or setting Money) on Result 1, ErrMsg on 0; Reply as it stands.
// "IKSBPQCInfoClient": process-quality events, answered with Result.
// "IKSCTIClient": telephony messages, recorded.
// "MemberCardPrint": the consumption interface of the card reader's member-card
//   device (kestrel/devices.h IKSCardConsume). Kinds 7 and 8 write the receipt
//   as a text file into Folder (default: the host's working folder + "receipts/"),
//   named by the kind and the bill number made safe for a file name; Fault makes
//   printing fail with its text.
#include <filesystem>
#include <string>

#include "host/host_core.h"
#include "host/simulator_settings.h"

namespace ks::host {

inline constexpr int kPosProgram = 230;
inline constexpr int kDisplayProgram = 240;
inline constexpr int kNetPayProgram = 250;  // 250 to 253, one per channel
inline constexpr int kHttpCmdProgram = 260;
inline constexpr int kBpqcProgram = 270;
inline constexpr int kCtiProgram = 280;
inline constexpr int kCardPrintProgram = 290;

namespace pos_setting {
inline constexpr SimulatorSetting Enabled{kPosProgram, 1, "Enabled", "1"};
inline constexpr SimulatorSetting Result{kPosProgram, 2, "Result", "1"};
inline constexpr SimulatorSetting DeclineText{kPosProgram, 3, "DeclineText", "交易被拒绝：余额不足."};
inline constexpr SimulatorSetting Amount{kPosProgram, 4, "Amount", ""};
inline constexpr SimulatorSetting Reply{kPosProgram, 5, "Reply", ""};
}  // namespace pos_setting

namespace display_setting {
inline constexpr SimulatorSetting Enabled{kDisplayProgram, 1, "Enabled", "1"};
inline constexpr SimulatorSetting Views{kDisplayProgram, 2, "Views", "RegistrationView;ClinicalView;DSView"};
inline constexpr SimulatorSetting AppMode{kDisplayProgram, 3, "AppMode", "1"};
inline constexpr SimulatorSetting Result{kDisplayProgram, 4, "Result", "1"};
}  // namespace display_setting

struct NetPaySettings {
    const char* name;
    SimulatorSetting Enabled, Available, Result, DeclineText, Reply;
};
inline constexpr NetPaySettings netPayChannel(int channel, const char* name) {
    const int p = kNetPayProgram + channel;
    return NetPaySettings{name,
                          {p, 1, "Enabled", "1"},
                          {p, 2, "Available", "1"},
                          {p, 3, "Result", "1"},
                          {p, 4, "DeclineText", "用户取消了支付."},
                          {p, 5, "Reply", ""}};
}
inline constexpr NetPaySettings kNetPayChannels[4] = {
    netPayChannel(0, "IKSNetPOSWeChat"), netPayChannel(1, "IKSNetPOSAliPay"),
    netPayChannel(2, "IKSNetPOSWechatMPay"), netPayChannel(3, "IKSNetPOSAlipayMPay")};

namespace http_setting {
inline constexpr SimulatorSetting Enabled{kHttpCmdProgram, 1, "Enabled", "1"};
inline constexpr SimulatorSetting Available{kHttpCmdProgram, 2, "Available", "1"};
inline constexpr SimulatorSetting Result{kHttpCmdProgram, 3, "Result", "1"};
inline constexpr SimulatorSetting ErrMsg{kHttpCmdProgram, 4, "ErrMsg", "支付失败."};
inline constexpr SimulatorSetting Money{kHttpCmdProgram, 5, "Money", ""};
inline constexpr SimulatorSetting Reply{kHttpCmdProgram, 6, "Reply", ""};
}  // namespace http_setting

namespace bpqc_setting {
inline constexpr SimulatorSetting Enabled{kBpqcProgram, 1, "Enabled", "1"};
inline constexpr SimulatorSetting Available{kBpqcProgram, 2, "Available", "1"};
inline constexpr SimulatorSetting Result{kBpqcProgram, 3, "Result", "1"};
}  // namespace bpqc_setting

namespace cti_setting {
inline constexpr SimulatorSetting Enabled{kCtiProgram, 1, "Enabled", "1"};
}  // namespace cti_setting

namespace card_print_setting {
inline constexpr SimulatorSetting Enabled{kCardPrintProgram, 1, "Enabled", "1"};
inline constexpr SimulatorSetting Result{kCardPrintProgram, 2, "Result", "1"};
inline constexpr SimulatorSetting Fault{kCardPrintProgram, 3, "Fault", ""};
inline constexpr SimulatorSetting Folder{kCardPrintProgram, 4, "Folder", ""};
}  // namespace card_print_setting

// Registers every simulator above with the host's services. The tables they
// keep (KsPosTransaction, KsNetPayOrder) are the host's own (host_schema.sql).
void registerDeviceSimulators(HostCore& core);

// The parts of registerDeviceSimulators.
void registerPosSimulator(HostCore& core);
void registerDisplaySimulator(HostCore& core);
void registerNetServiceSimulators(HostCore& core);
void registerCardPrintSimulator(HostCore& core);

// The member-card printer: writes the receipt of Kind (7 or 8) for the key=value
// Request and answers the file written; throws ks::Error with the reason.
std::filesystem::path printMemberCardReceipt(HostCore& core, int kind, const std::string& request);
// The folder the member-card printer writes its receipts into.
std::filesystem::path memberCardReceiptFolder(HostCore& core);
// A file name part made of Text: letters, digits, '-' and '_' kept, every other
// character '_', at most 64 characters, never empty, "." or "..".
std::string safeFileNamePart(const std::string& text);

}  // namespace ks::host

namespace ks::host {

// A technician's test of a simulated device or service, sent as a module would
// send it: Service "IKSPOSClient" (device "UnionPayPOS" selected and opened), an
// online pay channel ("IKSNetPOSWeChat" ...) or "IKSCommonHttpCmd". Answers the
// device's answer and reply; throws ks::Error when the host does not offer the
// service or the object is not one of these.
struct DeviceExchange {
    int answer = 0;
    std::string reply;
};
DeviceExchange runDeviceCommand(HostCore& core, const std::string& service, int command, const std::string& text);

}  // namespace ks::host
