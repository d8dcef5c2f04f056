#pragma once
// TCommonLED: the customer-facing display of the host's display service
// "IKSLEDClient". The caller's kind chooses the view: 0 and 1 "RegistrationView",
// 2 "ClinicalView", 3 "DSView". Everything shown is one text
//   <Send Command="..." Event="n" AppMode="n" Status="n" ShowQRCode="n">text</Send>
// whose AppMode carries the caller's kind; the text is escaped as XML text, so a
// "<" or "&" a person typed shows as typed and cannot end the element.
#include <string>
#include <string_view>

#include "kestrel/devices.h"

namespace ksc {

inline constexpr int kLEDCallerPay = 5;

class TCommonLED {
public:
    // Selects the caller's view, opens it and sends "OnLine"; on an active
    // display AppMode is the device's answer to ".AppMode=". Another caller kind
    // ("无效的调用者ID.") or any other failure leaves the display inactive, the
    // reason in LastError.
    explicit TCommonLED(int CallerKind);
    // When there is a device: "Leave", then the device is closed.
    ~TCommonLED();
    TCommonLED(const TCommonLED&) = delete;
    TCommonLED& operator=(const TCommonLED&) = delete;

    bool Active() const { return active_; }
    int CallerKind() const { return callerKind_; }
    int AppMode() const { return appMode_; }
    const std::string& LastError() const { return lastError_; }

    // True when the display answered 1; an inactive display sends nothing.
    bool Send(std::string_view Command, std::string_view Text, int Event, int Status, int ShowQRCode);
    bool OnLine() { return Send("OnLine", {}, 0, 0, 0); }
    bool Leave() { return Send("Leave", {}, 0, 0, 0); }
    bool Display(int Event, std::string_view Text, int Status, int ShowQRCode) {
        return Send("Display", Text, Event, Status, ShowQRCode);
    }
    // Sends Text as it stands.
    bool SendRaw(std::string_view Text);

    void SetCallerKindPay() { callerKind_ = kLEDCallerPay; }
    bool IsPayReady() const { return active_ && callerKind_ == kLEDCallerPay; }

private:
    ks::ComPtr<ks::IKSLEDClient> device_;
    bool active_ = false;
    int callerKind_ = 0;
    int appMode_ = 0;
    std::string lastError_;
};

// The view of a caller kind; empty for a kind that has none.
std::string_view LEDViewName(int CallerKind);

// The one display adapter: created with the first caller's kind on first use,
// freed (leaving and closing the display) on the module's release.
TCommonLED& CommonLED(int CallerKind);
bool CommonLEDExists();

}  // namespace ksc
