/*
 * Starts loopback simulators of the site's prepay and refund services and writes their URLs into
 * the host parameters that the membership module reads. Each start function saves its parameters
 * with the current clock time. Each returns the owning pointer, and the simulator keeps listening
 * only while the caller holds it.
 */
#include "host/site_services.h"

#include "host/host_core.h"

namespace ks::host {

namespace {

// The module's sign key when the site has set none.
constexpr const char* kDefaultRefundSignKey = "KestrelRefund";

}  // namespace

std::unique_ptr<PrepayServiceSim> startPrepayService(HostCore& core) {
    auto service = std::make_unique<PrepayServiceSim>();
    service->setDemoRecords(true);
    HostStore& store = core.store();
    const DateTime now = core.clock().now();
    store.saveParameter(1, 116001, 38, 0, 0, "预充值调用URL", service->fetchUrl(), "预充值服务模拟", now);
    store.saveParameter(1, 116001, 39, 0, 0, "预充值确认URL", service->confirmUrl(), "预充值服务模拟", now);
    return service;
}

std::unique_ptr<RefundServiceSim> startRefundService(HostCore& core) {
    HostStore& store = core.store();
    std::string key = store.readParameter(1, 116001, 46, 0, 0);
    // The stored sign key is used as is, and the default applies only when the parameter reads as
    // empty.
    if (key.empty()) key = kDefaultRefundSignKey;
    auto service = std::make_unique<RefundServiceSim>(key);
    const DateTime now = core.clock().now();
    // Both card channels get the same format A URL, and the online-payment channel below gets the
    // format B URL.
    for (const int program : {7101001, 7103001})
        store.saveParameter(7100, program, 9, 0, 0, "Url", service->formatAUrl(), "退费服务模拟", now);
    store.saveParameter(100, 103010, 304, 0, 0, "微信退费地址", service->formatBUrl(), "退费服务模拟", now);
    return service;
}

}  // namespace ks::host
