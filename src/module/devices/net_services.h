#pragma once
// Online payment channels, HTTP commands to outside services, process-quality
// events and telephony messages: each a host object found by name. The channel,
// HTTP command and process-quality adapters are made on first use and kept
// until the module's release; an object the host cannot give is logged once
// (level 0, action "Create") and its adapter stays absent, so callers treat the
// service as missing without a new record at every call.
#include <string>
#include <string_view>

#include "kestrel/devices.h"

namespace ksc {

// Online payment channels.
inline constexpr int kNetPosWeChat = 0;       // "IKSNetPOSWeChat"
inline constexpr int kNetPosAliPay = 1;       // "IKSNetPOSAliPay"
inline constexpr int kNetPosWechatMPay = 2;   // "IKSNetPOSWechatMPay"
inline constexpr int kNetPosAlipayMPay = 3;   // "IKSNetPOSAlipayMPay"
inline constexpr int kNetPayCommandPay = 1;

// Known HTTP commands: the bank message push and the account message of a patient.
inline constexpr int kHttpCmdBankPush = 200008;
inline constexpr int kHttpCmdAccountMessage = 200009;

class TCommonNetPos {
public:
    ks::ComPtr<ks::IKSNetPosClient> Channel;
    bool Available = false;
};

class TCommonHttpCmd {
public:
    ks::ComPtr<ks::IKSCommonHttpCmd> Cmd;
    bool Available = false;
};

class TKSBusinessProcessesQualityControl {
public:
    ks::ComPtr<ks::IKSBPQCInfoClient> Client;
    bool Available = false;
};

// The host object name of a channel; empty outside 0 to 3.
std::string_view NetPosName(int Channel);

// The channel's adapter when its object is available; none otherwise (also for
// channels outside 0 to 3).
TCommonNetPos* GetNetPos(int Channel);
// True when there is an adapter and its ExecuteCommand answers above 0; Text
// carries the request in and the channel's reply out.
bool NetPosExecute(TCommonNetPos* Adapter, int Command, std::string& Text);

// The HTTP command adapter when the host gave its object; none otherwise.
TCommonHttpCmd* GetHttpCmd();
// 0 without an object or while it is not available; else the command's result.
int HttpCmdExecute(TCommonHttpCmd* Adapter, int Command, std::string& Text);

TKSBusinessProcessesQualityControl* GetBPQC();
int BPQCExecute(TKSBusinessProcessesQualityControl* Adapter, int Command, std::string_view A, int B);

// Sends a telephony message when the host has "IKSCTIClient"; nothing otherwise.
void SendCTIMessage(int PatientId, int Value, int Kind, std::string_view Text);

}  // namespace ksc
