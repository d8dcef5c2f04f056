#pragma once
// The site's services a host simulates on loopback for a session (the desktop
// window's menu, a drive run's `service` step): each starts its simulator and
// points the membership module's settings at it.
#include <memory>

#include "host/prepay_service_sim.h"
#include "host/refund_service_sim.h"

namespace ks::host {

class HostCore;

// The pre-recharge service with a demo pre-charge for every member; parameters
// 38 and 39 of program 116001 name its addresses.
std::unique_ptr<PrepayServiceSim> startPrepayService(HostCore& core);

// The online refund service, signing with the module's sign key (system 1,
// program 116001, item 46; the module's default when unset); the scan-code and
// card-swipe channels (programs 7101001 and 7103001, item 9) and the
// online-payment channel (system 100, program 103010, item 304) call it.
std::unique_ptr<RefundServiceSim> startRefundService(HostCore& core);

}  // namespace ks::host
