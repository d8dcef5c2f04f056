#pragma once
// The services library (IKSLibrary3) and its query objects (IKSQuery).
#include <memory>

#include "host/com_support.h"
#include "host/host_core.h"

namespace ks::host {

ComPtr<IKSLibrary3> createLibrary(std::shared_ptr<HostCore> core);
ComPtr<IKSQuery> createQuery(std::shared_ptr<HostCore> core);

// KsVariant of a database value (strings allocated; the receiver clears it).
void toVariant(const Value& v, KsVariant& out);

}  // namespace ks::host
