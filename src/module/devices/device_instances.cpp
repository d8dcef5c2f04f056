/*
 * Keeps one terminal adapter and one display adapter in function-local statics, made on first
 * request and destroyed on the release event. The display's caller kind is fixed by whichever call
 * creates it; later CommonLED calls ignore their argument.
 */
#include "module/devices/device_instances.h"

#include <memory>

#include "module/devices/common_led.h"
#include "module/devices/common_pos.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

std::unique_ptr<TCommonPOS>& POSInstance() {
    static std::unique_ptr<TCommonPOS> pos;
    return pos;
}
std::unique_ptr<TCommonLED>& LEDInstance() {
    static std::unique_ptr<TCommonLED> led;
    return led;
}

}  // namespace

TCommonPOS& CommonPOS() {
    if (!POSInstance()) POSInstance() = std::make_unique<TCommonPOS>();
    return *POSInstance();
}
bool CommonPOSExists() { return POSInstance() != nullptr; }

TCommonLED& CommonLED(int CallerKind) {
    if (!LEDInstance()) LEDInstance() = std::make_unique<TCommonLED>(CallerKind);
    return *LEDInstance();
}
bool CommonLEDExists() { return LEDInstance() != nullptr; }

void DevicesCallback(int event) {
    if (event != evRelease) return;
    // The display goes first, its destructor sending Leave and closing the device, then the
    // terminal, then the service adapter slots.
    LEDInstance().reset();
    POSInstance().reset();
    devices_detail::FreeNetServices();
}

}  // namespace ksc
