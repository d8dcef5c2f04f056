/*
 * Implements the customer display adapter. The constructor maps the caller kind to a view, takes
 * the host's display client, selects and opens that view and announces itself with OnLine. Send
 * wraps each message in the one Send element and SendRaw hands the text to the device. The
 * destructor sends Leave and closes the device whenever a device object was obtained.
 */
#include "module/devices/common_led.h"

#include "base/error.h"
#include "base/format.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

// Filled by ks::format in this order: command, event, caller kind as AppMode, status, QR flag,
// then the element text.
constexpr const char* kSendText =
    "<Send Command=\"%s\" Event=\"%d\" AppMode=\"%d\" Status=\"%d\" ShowQRCode=\"%d\">%s</Send>";

// Text as XML character data (Attribute: also the quotes).
std::string EscapeXml(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Inside element text a double quote cannot end anything, so it stays as typed; in an
            // attribute it would close the value, so Command a"b becomes a&quot;b.
            case '"':
                if (attribute) out += "&quot;";
                else out += c;
                break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string_view LEDViewName(int CallerKind) {
    switch (CallerKind) {
        case 0:
        case 1: return "RegistrationView";
        case 2: return "ClinicalView";
        case 3: return "DSView";
        default: return {};
    }
}

TCommonLED::TCommonLED(int CallerKind) : callerKind_(CallerKind) {
    try {
        const std::string_view view = LEDViewName(CallerKind);
        if (view.empty()) throw ks::Error("无效的调用者ID.");
        ks::ComPtr<ks::IKsUnknown> obj = KsApp().GetLEDClient();
        device_ = ks::ComPtr<ks::IKSLEDClient>(static_cast<ks::IKSLEDClient*>(obj.get()));
        if (!device_) throw ks::Error("IKSLEDClient 不是客显设备接口.");
        device_->SelectDevice(ToHost(view).c_str());
        // OpenDevice is only called on an enabled device. The OnLine below only goes out when this
        // made the display active, because Send does nothing otherwise.
        active_ = ks::fromKsBool(device_->IsEnabled()) && device_->OpenDevice() == 1;
        if (!active_) lastError_ = "设备不可以，打开或初始化失败。";
        OnLine();
        if (active_) appMode_ = device_->SetDeviceValue(u".AppMode=");
    } catch (const ks::Error& e) {
        active_ = false;
        lastError_ = e.what();
    }
}

TCommonLED::~TCommonLED() {
    if (!device_) return;
    Leave();
    device_->CloseDevice();
}

bool TCommonLED::Send(std::string_view Command, std::string_view Text, int Event, int Status, int ShowQRCode) {
    if (!active_) return false;
    return SendRaw(ks::format(kSendText, {EscapeXml(Command, true), Event, callerKind_, Status, ShowQRCode,
                                          EscapeXml(Text, false)}));
}

bool TCommonLED::SendRaw(std::string_view Text) {
    if (!active_ || !device_) return false;
    return device_->SendText(ToHost(Text).c_str()) == 1;
}

}  // namespace ksc
