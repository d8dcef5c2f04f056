// runDeviceCommand (device_sims.h): one command to a simulated device or service.
#include "base/error.h"
#include "base/text_codec.h"
#include "host/com_support.h"
#include "host/device_sims.h"

namespace ks::host {

namespace {

// Queries obj for interface I. A null object or a failed query gives an empty pointer, which lets
// the caller try interfaces one after another.
template <class I>
ComPtr<I> as(IKsUnknown* obj) {
    ComPtr<I> typed;
    if (obj && succeeded(obj->QueryInterface(&I::kIID, typed.putVoid()))) return typed;
    return {};
}

}  // namespace

DeviceExchange runDeviceCommand(HostCore& core, const std::string& service, int command, const std::string& text) {
    const ExtensionFactory* factory = core.services().find(service);
    // A service the host does not offer, and a factory that returns no extension, both end in the
    // same error.
    ComPtr<IKSExtention> ext = factory ? (*factory)(core.shared_from_this()) : ComPtr<IKSExtention>();
    if (!ext) throw Error("服务 " + service + " 不可用.");
    ComPtr<IKsUnknown> obj;
    std::int32_t made = 0;
    const std::u16string name = utf8ToUtf16(service);
    if (failed(ext->CreateObject(obj.put(), 0, name.c_str(), &made)) || !obj)
        throw Error("服务 " + service + " 没有创建对象.");
    KsString io(utf8ToUtf16(text));
    DeviceExchange out;
    // Interfaces are tried in order. For the POS client, the UnionPayPOS device is selected and
    // opened before the command; those two results are not checked.
    if (ComPtr<IKSPOSClient> pos = as<IKSPOSClient>(obj.get())) {
        pos->SelectDevice(u"UnionPayPOS");
        pos->OpenDevice();
        out.answer = pos->ExecuteCommand(command, io.inout());
    } else if (ComPtr<IKSNetPosClient> pay = as<IKSNetPosClient>(obj.get())) {
        out.answer = pay->ExecuteCommand(command, io.inout());
    } else if (ComPtr<IKSCommonHttpCmd> http = as<IKSCommonHttpCmd>(obj.get())) {
        out.answer = http->ExecuteCommand(command, io.inout());
    } else {
        throw Error("服务 " + service + " 不是可以发送命令的设备.");
    }
    // The command rewrites io in place, so its contents are read back as the reply after the call.
    out.reply = utf16ToUtf8(io.view());
    return out;
}

}  // namespace ks::host
