#pragma once
// ks::ComObject<I>: the IKsUnknown part of an object that implements the
// interface chain I (its most derived interface), for module and host alike.
// AddRef and Release keep an atomic count and the object deletes itself when the
// last reference goes; queryChain answers QueryInterface over the identifiers of
// the chain.
//
// Every object of this ABI, the module's and the host's alike, starts with one
// reference, owned by the code that created it: hand it over with
// ComPtr<T>::adopt (or makeComObject), or return it through an out-parameter as
// the caller's reference. Never wrap a new object in ComPtr's AddRef-ing
// constructor, which would leave it one reference too many.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "kestrel/unknown.h"

namespace ks {

template <class I>
class ComObject : public I {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }

protected:
    ComObject() noexcept : refs_(1) {}
    virtual ~ComObject() = default;

    // Answers the object (as I) with one reference for every identifier in iids.
    KsResult queryChain(const KsGuid* iid, void** obj, std::initializer_list<KsGuid> iids) noexcept {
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

private:
    std::atomic<std::uint32_t> refs_;
};

// A new object of class T, its first reference held by the answer.
template <class T, class... Args>
ComPtr<T> makeComObject(Args&&... args) {
    return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace ks
