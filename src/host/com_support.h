#pragma once
// Helpers for the host's implementations of the ABI interfaces: reference
// counting, QueryInterface over an interface chain, the guard that turns a C++
// exception into a failed call whose text GetLastError gives back, out-parameters,
// and the common part of the host's components and services.
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/text_codec.h"
#include "kestrel/com_object.h"
#include "kestrel/kestrel.h"

namespace ks::host {

// Text of an in-string as UTF-8 (malformed UTF-16 throws ks::Error).
inline std::string fromAbi(KsStrIn s) { return utf16ToUtf8(viewIn(s)); }
inline KsResult putUtf8(KsStr* out, std::string_view text) { return putString(out, utf8ToUtf16(text)); }

// Hands a value to an out-parameter; kPointer when the caller passed none.
template <class T, class V>
KsResult putOut(T* out, V&& value) {
    if (!out) return kPointer;
    *out = std::forward<V>(value);
    return kOk;
}

// Reference counting for one interface chain I (its most derived interface), the
// guard around each call and the object's last error. Objects are created with one
// reference (the creator's) and delete themselves when the last one is released.
template <class I>
class RefCounted : public ComObject<I> {
protected:
    RefCounted() noexcept = default;

    // Runs body; an escaping exception becomes a failed call and its text the
    // object's last error. A call that succeeds leaves the last error as it was.
    template <class F>
    KsResult guard(F&& body) noexcept {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            setError("内存不足.");
            return kOutOfMemory;
        } catch (const std::exception& e) {
            setError(e.what());
            return kFail;
        } catch (...) {
            setError("未知错误.");
            return kUnexpected;
        }
    }

    void setError(std::string text) noexcept {
        try {
            lastError_ = std::move(text);
        } catch (...) {
        }
    }
    // Runs the body of a plain call (one that answers an integer, not a
    // KsResult): a failure answers -1 with its text as the last error.
    template <class F>
    std::int32_t answer(F&& body) noexcept {
        std::int32_t result = -1;
        const KsResult r = guard([&] {
            result = body();
            return kOk;
        });
        return failed(r) ? -1 : result;
    }

    KsResult putLastError(KsStr* out) {
        return guard([&] { return putUtf8(out, lastError_); });
    }
    const std::string& lastError() const { return lastError_; }

private:
    std::string lastError_;
};

// An in-host component or service (IKSExtention or an interface derived from it):
// no module handle, active from its creation, and unless a class says otherwise it
// runs no command and creates no object. The name, version and the interfaces it
// answers are its own.
template <class I = IKSExtention>
class HostExtension : public RefCounted<I> {
public:
    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return this->queryChain(iid, obj, {IKsUnknown::kIID, IKSInterface::kIID, IKSExtention::kIID});
    }
    KsResult GetLastError(KsStr* text) override { return this->putLastError(text); }
    KsResult GetInstance(KsHandle* module) override { return putOut(module, KsHandle{0}); }
    KsResult GetActive(KsBool* active) override { return putOut(active, kTrue); }
    KsResult Execute(std::int32_t, std::int32_t, KsStr*, std::int32_t* answer) override { return putOut(answer, 0); }
    KsResult CreateObject(IKsUnknown** obj, std::int32_t, KsStrIn, std::int32_t* answer) override {
        if (!obj || !answer) return kPointer;
        *obj = nullptr;
        *answer = 0;
        return kOk;
    }
};

// A device setting as devices take it, "." + name + "=" + value; any other
// text throws ks::Error naming it.
inline std::pair<std::string, std::string> parseDeviceSetting(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (text.size() < 2 || text[0] != '.' || eq == std::string::npos || eq == 1)
        throw Error("设备参数[" + text + "]无效，应为 .名称=值.");
    return {text.substr(1, eq - 1), text.substr(eq + 1)};
}

template <class T, class... Args>
ComPtr<T> makeCom(Args&&... args) {
    return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

#define KS_CHECK_OUT(p)            \
    do {                           \
        if (!(p)) return ::ks::kPointer; \
    } while (0)

}  // namespace ks::host
