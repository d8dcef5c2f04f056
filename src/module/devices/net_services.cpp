/*
 * Holds the host's online payment channels, the HTTP command service and the quality-control
 * client as adapters that are made on first request and kept until FreeNetServices clears them.
 * Each Get function looks up its host object through KeptAdapter, which records the attempt, so a
 * failed creation is logged once and not retried. Each Execute function passes a text to the host
 * object and returns its answer. SendCTIMessage keeps nothing and looks up its object on every
 * call.
 */
#include "module/devices/net_services.h"

#include <array>
#include <memory>
#include <optional>

#include "base/error.h"
#include "module/devices/device_instances.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

// Indexed by channel number 0 to 3; NetPosName turns any other number into an empty name.
constexpr std::array<std::string_view, 4> kChannelNames = {"IKSNetPOSWeChat", "IKSNetPOSAliPay",
                                                          "IKSNetPOSWechatMPay", "IKSNetPOSAlipayMPay"};

// A kept adapter: made once (absent after a failed creation, which is not tried again).
template <class T>
struct Kept {
    bool made = false;
    std::unique_ptr<T> adapter;
};

std::array<Kept<TCommonNetPos>, 4>& Channels() {
    static std::array<Kept<TCommonNetPos>, 4> channels;
    return channels;
}
Kept<TCommonHttpCmd>& HttpCmd() {
    static Kept<TCommonHttpCmd> cmd;
    return cmd;
}
Kept<TKSBusinessProcessesQualityControl>& BPQC() {
    static Kept<TKSBusinessProcessesQualityControl> bpqc;
    return bpqc;
}

void LogCreateFailure(std::string_view source, const std::string& text) {
    try {
        KsApp().WriteLog(0, source, text, "Create");
    } catch (const ks::Error&) {
        // no log without the host library; the adapter stays absent all the same
    }
}

// The host object Name as interface I; throws when the host has none.
template <class I>
ks::ComPtr<I> HostObject(std::string_view name) {
    ks::ComPtr<I> obj = KsApp().GetHostObjectAs<I>(name);
    if (!obj) throw ks::Error("宿主对象 " + std::string(name) + " 不可用.");
    return obj;
}

// The kept adapter of a host object, made on first use: Object takes the host
// object, Available its IsAvailable. A failure is logged once with Source and
// leaves the adapter absent.
template <class A, class I>
A* KeptAdapter(Kept<A>& kept, std::string_view name, std::string_view source, ks::ComPtr<I> A::*object) {
    if (!kept.made) {
        // Set before the attempt so that an exception still marks the slot as tried; only
        // FreeNetServices resets it.
        kept.made = true;
        try {
            auto adapter = std::make_unique<A>();
            A& a = *adapter;
            a.*object = HostObject<I>(name);
            // Available is taken once here, and the adapter is kept even when the host object
            // reports itself unavailable.
            a.Available = ks::fromKsBool((a.*object)->IsAvailable());
            kept.adapter = std::move(adapter);
        } catch (const ks::Error& e) {
            LogCreateFailure(source, e.what());
        }
    }
    return kept.adapter.get();
}

}  // namespace

std::string_view NetPosName(int Channel) {
    return Channel >= 0 && Channel < static_cast<int>(kChannelNames.size()) ? kChannelNames[Channel]
                                                                            : std::string_view();
}

TCommonNetPos* GetNetPos(int Channel) {
    const std::string_view name = NetPosName(Channel);
    if (name.empty()) return nullptr;
    TCommonNetPos* adapter =
        KeptAdapter(Channels()[static_cast<std::size_t>(Channel)], name, "KSNetPay", &TCommonNetPos::Channel);
    // For payment channels Available is not asked again, so a channel that was unavailable at
    // creation answers null until the slots are freed.
    return adapter && adapter->Available ? adapter : nullptr;
}

bool NetPosExecute(TCommonNetPos* Adapter, int Command, std::string& Text) {
    if (!Adapter || !Adapter->Channel) return false;
    ks::KsString text(ToHost(Text));
    const std::int32_t answer = Adapter->Channel->ExecuteCommand(Command, text.inout());
    Text = FromHost(text);
    // Any positive answer counts as success here, unlike the terminal adapter, which needs exactly
    // 1.
    return answer > 0;
}

TCommonHttpCmd* GetHttpCmd() {
    return KeptAdapter(HttpCmd(), "IKSCommonHttpCmd", "KSCommHttpCMD", &TCommonHttpCmd::Cmd);
}

int HttpCmdExecute(TCommonHttpCmd* Adapter, int Command, std::string& Text) {
    if (!Adapter || !Adapter->Cmd) return 0;
    // Unlike the payment channels, availability is asked again on each command and the stored flag
    // is updated; an unavailable service answers 0 without running the command.
    Adapter->Available = ks::fromKsBool(Adapter->Cmd->IsAvailable());
    if (!Adapter->Available) return 0;
    ks::KsString text(ToHost(Text));
    const std::int32_t result = Adapter->Cmd->ExecuteCommand(Command, text.inout());
    Text = FromHost(text);
    return result;
}

TKSBusinessProcessesQualityControl* GetBPQC() {
    return KeptAdapter(BPQC(), "IKSBPQCInfoClient", "KSBPQCInfoCmd", &TKSBusinessProcessesQualityControl::Client);
}

int BPQCExecute(TKSBusinessProcessesQualityControl* Adapter, int Command, std::string_view A, int B) {
    if (!Adapter || !Adapter->Client) return 0;
    // Availability is checked again on each call, as in HttpCmdExecute; the client's answer is
    // passed back unchanged.
    Adapter->Available = ks::fromKsBool(Adapter->Client->IsAvailable());
    if (!Adapter->Available) return 0;
    return Adapter->Client->ExecuteCommand(Command, ToHost(A).c_str(), B);
}

void SendCTIMessage(int PatientId, int Value, int Kind, std::string_view Text) {
    ks::ComPtr<ks::IKSCTIClient> client;
    try {
        client = KsApp().GetHostObjectAs<ks::IKSCTIClient>("IKSCTIClient");
    } catch (const ks::Error&) {
        return;  // no telephony on this workstation
    }
    if (client) client->SendMessage(PatientId, Value, Kind, ToHost(Text).c_str());
}

namespace devices_detail {
void FreeNetServices() {
    // Clearing the made flags lets the next Get call try to create the adapters again.
    for (Kept<TCommonNetPos>& kept : Channels()) kept = {};
    HttpCmd() = {};
    BPQC() = {};
}
}  // namespace devices_detail

}  // namespace ksc
