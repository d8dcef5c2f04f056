/*
 * Turns an object factory into a named host service. Registration adds a maker to the core's
 * service list, the maker builds an ObjectService bound to the core, and that service's
 * CreateObject calls the factory once per request. An optional offered test is asked each time the
 * service is made, so a service can come and go with host state. registerPickerServices just
 * registers four such services.
 */
#include "host/object_service.h"

namespace ks::host {

namespace {

class ObjectService final : public HostExtension<> {
public:
    ObjectService(std::shared_ptr<HostCore> core, std::string name, ObjectFactory factory)
        : core_(std::move(core)), name_(std::move(name)), factory_(std::move(factory)) {}

    KsResult GetVersion(double* v) override { return putOut(v, 1.0); }
    KsResult GetName(KsStr* name) override { return guard([&] { return putUtf8(name, name_); }); }
    KsResult CreateObject(IKsUnknown** obj, std::int32_t param, KsStrIn name, std::int32_t* answer) override {
        if (const KsResult r = HostExtension::CreateObject(obj, param, name, answer); failed(r)) return r;
        return guard([&] {
            *obj = factory_(core_);
            *answer = *obj ? 1 : 0;
            return kOk;
        });
    }

private:
    std::shared_ptr<HostCore> core_;
    std::string name_;
    ObjectFactory factory_;
};

}  // namespace

void registerObjectService(HostCore& core, const std::string& name, ObjectFactory factory,
                           std::function<bool(HostCore&)> offered) {
    // The maker captures name, factory and offered by value, so the caller's copies may go away
    // after registration.
    core.services().add(name, [name, factory, offered](const std::shared_ptr<HostCore>& c) {
        if (offered && !offered(*c)) return ComPtr<IKSExtention>();
        return ComPtr<IKSExtention>::adopt(new ObjectService(c, name, factory));
    });
}

void registerPickerServices(HostCore& core) {
    registerDataPickerService(core);
    registerFindDialogService(core);
    registerGridConfigService(core);
    registerPrintService(core);
}

}  // namespace ks::host
