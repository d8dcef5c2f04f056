/*
 * Registers every built-in part of the host on one HostCore: the privileges service, the XML
 * document factory, the KS.System component, the card reader service, the insurance and device
 * simulators and the picker services.
 */
#include "host/host.h"
#include "host/card_reader.h"
#include "host/device_sims.h"
#include "host/insurance_sim.h"
#include "host/object_service.h"
#include "host/privileges.h"
#include "host/system_component.h"
#include "host/xml_document.h"

namespace ks::host {

void registerBuiltins(HostCore& core) {
    registerPrivilegesService(core);
    core.setXmlDocumentFactory([](const std::shared_ptr<HostCore>&) { return createXmlDocument(); });
    core.components().add("KS.System", createSystemComponent);
    registerCardReaderService(core);
    registerInsuranceSimulators(core);
    registerDeviceSimulators(core);
    registerPickerServices(core);
}

}  // namespace ks::host
