#include "host/object_service.h"

namespace ks::host {

namespace {

class ObjectService final : public RefCounted<IKSExtention> {
public:
    ObjectService(std::shared_ptr<HostCore> core, std::string name, ObjectFactory factory)
        : core_(std::move(core)), name_(std::move(name)), factory_(std::move(factory)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSInterface::kIID, IKSExtention::kIID});
    }
    KsResult GetVersion(double* v) override {
        KS_CHECK_OUT(v);
        *v = 1.0;
        return kOk;
    }
    KsResult GetName(KsStr* name) override { return guard([&] { return putUtf8(name, name_); }); }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }
    KsResult GetInstance(KsHandle* h) override {
        KS_CHECK_OUT(h);
        *h = 0;
        return kOk;
    }
    KsResult GetActive(KsBool* a) override {
        KS_CHECK_OUT(a);
        *a = kTrue;
        return kOk;
    }
    KsResult Execute(std::int32_t, std::int32_t, KsStr*, std::int32_t* answer) override {
        KS_CHECK_OUT(answer);
        *answer = 0;
        return kOk;
    }
    KsResult CreateObject(IKsUnknown** obj, std::int32_t, KsStrIn, std::int32_t* answer) override {
        KS_CHECK_OUT(obj);
        KS_CHECK_OUT(answer);
        *obj = nullptr;
        *answer = 0;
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

void registerObjectService(HostCore& core, const std::string& name, ObjectFactory factory) {
    core.services().add(name, [name, factory](const std::shared_ptr<HostCore>& c) {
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
