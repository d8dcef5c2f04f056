#pragma once
// The host application object (IKsApplication) handed to a module's CreateInstance.
#include <memory>

#include "host/com_support.h"
#include "host/host_core.h"

namespace ks::host {

ComPtr<IKsApplication> createApplication(std::shared_ptr<HostCore> core);

}  // namespace ks::host
