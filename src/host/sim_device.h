#pragma once
// The common part of the host's simulated devices (IKSDeviceBase): a named
// simulator switched by its Enabled setting, the device chosen by name, opened
// and closed, settings written as ".Name=value", and the log records under the
// simulator's name. Plain calls never throw: a failure answers 0 (or -1) with
// its text as the object's last error.
#include <memory>
#include <string>
#include <utility>

#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "host/com_support.h"
#include "host/host_core.h"
#include "host/simulator_settings.h"
#include "kestrel/devices.h"

namespace ks::host {

// A record of a simulator in the host log: module = the simulator's name.
inline void simulatorLog(HostCore& core, const std::string& simulator, const std::string& action,
                         const std::string& text) {
    core.writeLog(0, simulator, action, text, action);
}

template <class I>
class SimulatedDevice : public RefCounted<I> {
public:
    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return this->queryChain(iid, obj, {IKsUnknown::kIID, IKSInterface::kIID, IKSDeviceBase::kIID, I::kIID});
    }
    KsResult GetVersion(double* v) override { return putOut(v, 1.0); }
    KsResult GetName(KsStr* name) override { return this->guard([&] { return putUtf8(name, simulator_); }); }
    KsResult GetLastError(KsStr* text) override { return this->putLastError(text); }

    KsBool IsEnabled() override { return toKsBool(this->answer([&] { return configured() ? 1 : 0; }) == 1); }
    std::int32_t SelectDevice(KsStrIn name) override {
        return this->answer([&] {
            device_ = trim(fromAbi(name));
            opened_ = false;
            return configured() ? 1 : 0;
        });
    }
    KsResult GetDeviceValue(KsStrIn name, KsStr* value) override {
        return this->guard([&] { return putUtf8(value, values_.value(fromAbi(name))); });
    }
    std::int32_t OpenDevice() override {
        return this->answer([&] {
            opened_ = configured();
            return opened_ ? 1 : 0;
        });
    }
    std::int32_t CloseDevice() override {
        opened_ = false;
        return 1;
    }
    std::int32_t SetDeviceValue(KsStrIn line) override {
        return this->answer([&] {
            const auto [name, value] = parseDeviceSetting(fromAbi(line));
            values_.set(name, value);
            return setting(name, value);
        });
    }

protected:
    SimulatedDevice(std::shared_ptr<HostCore> core, std::string simulator, SimulatorSetting enabled)
        : core_(std::move(core)), simulator_(std::move(simulator)), enabled_(enabled) {}

    // The devices this simulator has, by name.
    virtual bool knows(const std::string& device) = 0;
    // The answer to a setting written with SetDeviceValue.
    virtual std::int32_t setting(const std::string& name, const std::string& value) {
        (void)name;
        (void)value;
        return 1;
    }

    HostCore& core() { return *core_; }
    const std::string& device() const { return device_; }
    const std::string& simulator() const { return simulator_; }
    void log(const std::string& action, const std::string& text) { simulatorLog(*core_, simulator_, action, text); }

    // The simulator is on and the selected device is one it has (else the last
    // error says why).
    bool configured() {
        if (!simulatorFlag(*core_, enabled_)) {
            this->setError(simulator_ + " 已关闭.");
            return false;
        }
        if (device_.empty() || !knows(device_)) {
            this->setError("设备[" + device_ + "]没有配置.");
            return false;
        }
        return true;
    }
    // Throws the reason when the device cannot work now (switched off, not
    // selected, not opened).
    void requireReady() {
        if (!configured()) throw Error(this->lastError());
        if (!opened_) throw Error("设备[" + device_ + "]没有打开.");
    }


private:
    std::shared_ptr<HostCore> core_;
    std::string simulator_;
    SimulatorSetting enabled_;
    std::string device_;
    bool opened_ = false;
    KeyValueText values_;
};

}  // namespace ks::host
