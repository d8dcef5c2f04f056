/*
 * Answers privilege questions for the current user through the IKSPrivileges service. Each call
 * asks the core's store, passing the core's user and the converted arguments. The service is
 * registered like the other object services.
 */
#include "host/privileges.h"

#include "host/com_support.h"
#include "host/object_service.h"

namespace ks::host {

namespace {

class Privileges final : public RefCounted<IKSPrivileges> {
public:
    explicit Privileges(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSInterface::kIID, IKSPrivileges::kIID});
    }
    KsResult GetVersion(double* v) override {
        KS_CHECK_OUT(v);
        *v = 1.0;
        return kOk;
    }
    KsResult GetName(KsStr* name) override { return guard([&] { return putString(name, u"IKSPrivileges"); }); }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }

    // The privilege code is looked up as decimal text within the module, so 12 becomes "12". The
    // last argument is not used.
    KsResult CheckPrivilege(std::int32_t code, KsStrIn module, std::int32_t, std::int32_t* answer) override {
        KS_CHECK_OUT(answer);
        *answer = 0;
        return guard([&] {
            *answer = core_->store().holds(core_->user(), fromAbi(module), std::to_string(code)) ? 1 : 0;
            return kOk;
        });
    }
    KsResult HasPrivilege(KsStrIn name, KsBool* answer) override {
        KS_CHECK_OUT(answer);
        *answer = kFalse;
        return guard([&] {
            *answer = toKsBool(core_->store().holdsNamed(core_->user(), fromAbi(name)));
            return kOk;
        });
    }
    KsResult PrivilegeExists(KsStrIn name, KsBool* exists) override {
        KS_CHECK_OUT(exists);
        *exists = kFalse;
        return guard([&] {
            *exists = toKsBool(core_->store().privilegeExists(fromAbi(name)));
            return kOk;
        });
    }

private:
    std::shared_ptr<HostCore> core_;
};

}  // namespace

void registerPrivilegesService(HostCore& core) {
    registerObjectService(core, "IKSPrivileges",
                          [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new Privileges(c); });
}

}  // namespace ks::host
