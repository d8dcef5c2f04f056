#pragma once
// Helpers for the host's implementations of the ABI interfaces: reference
// counting, QueryInterface over an interface chain, and the guard that turns a C++
// exception into a failed call whose text GetLastError gives back.
#include <atomic>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text_codec.h"
#include "kestrel/kestrel.h"

namespace ks::host {

// Text of an in-string as UTF-8 (malformed UTF-16 throws ks::Error).
inline std::string fromAbi(KsStrIn s) { return utf16ToUtf8(viewIn(s)); }
inline KsResult putUtf8(KsStr* out, std::string_view text) { return putString(out, utf8ToUtf16(text)); }

// Reference counting for one interface chain I (its most derived interface).
// Objects are created with one reference (the creator's) and delete themselves
// when the last one is released.
template <class I>
class RefCounted : public I {
public:
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }

protected:
    virtual ~RefCounted() = default;

    // Answers the object for every identifier in iids (the chain of I).
    KsResult queryChain(const KsGuid* iid, void** obj, std::initializer_list<KsGuid> iids) {
        if (!obj) return kPointer;
        *obj = nullptr;
        if (!iid) return kInvalidArg;
        for (const KsGuid& g : iids) {
            if (*iid == g) {
                *obj = static_cast<I*>(this);
                AddRef();
                return kOk;
            }
        }
        return kNoInterface;
    }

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
    KsResult putLastError(KsStr* out) {
        return guard([&] { return putUtf8(out, lastError_); });
    }
    const std::string& lastError() const { return lastError_; }

private:
    std::atomic<std::uint32_t> refs_{1};
    std::string lastError_;
};

template <class T, class... Args>
ComPtr<T> makeCom(Args&&... args) {
    return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

#define KS_CHECK_OUT(p)            \
    do {                           \
        if (!(p)) return ::ks::kPointer; \
    } while (0)

}  // namespace ks::host
