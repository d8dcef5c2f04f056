#pragma once
// ks::ComObject<I>: the IKsUnknown part of an object that implements the
// interface chain I (its most derived interface), for module and host alike.
// AddRef and Release keep an atomic count and the object deletes itself when the
// last reference goes; queryChain answers QueryInterface over the identifiers of
// the chain. The count an object starts with is its implementer's convention: 1
// when the creator holds the first reference, 0 when the first ComPtr takes it.
#include <atomic>
#include <cstdint>
#include <initializer_list>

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
    explicit ComObject(std::uint32_t initialRefs) noexcept : refs_(initialRefs) {}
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

}  // namespace ks
