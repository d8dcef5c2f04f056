#pragma once
// The object model of the Kestrel host ABI: reference-counted interfaces in the
// layout of COM, and ks::ComPtr, the smart pointer that holds them.
//
// An interface pointer points at an object whose first pointer-sized word is the
// address of a table of function pointers (the slots). Slot 0 is QueryInterface,
// slot 1 AddRef, slot 2 Release; an interface derived from another one has all of
// its parent's slots first, in order, then its own. Every slot function takes the
// object pointer as its first argument, then the parameters in the order the
// interface declares them. A host in another language builds such a table and
// passes a pointer to a structure whose first field points at it.
//
// In C++ the interfaces are classes with only virtual functions and no virtual
// destructor (single inheritance); the Itanium C++ ABI then lays the table out in
// declaration order, which the declarations below follow slot by slot. A slot the
// other side never calls is declared as a placeholder named ReservedNN: it keeps its
// position, answers kNotImpl, and implementers may leave it as it is.
//
// Reference counting: QueryInterface and every method that hands out an interface
// pointer return it with one reference that the receiver owns and drops with
// Release; an interface pointer passed in is borrowed for the call. An object
// lives while its count is above 0.
//
// Methods return KsResult (types.h) unless stated otherwise; results come back
// through out-parameters (pointers the caller supplies). No method lets a C++
// exception escape: an implementation catches it and answers a failure code,
// keeping the text for its GetLastError slot.
#include <cstdint>
#include <utility>

#include "kestrel/types.h"

namespace ks {

// The root of every interface. IID: the COM IUnknown identifier.
class IKsUnknown {
public:
    static constexpr KsGuid kIID = makeGuid("{00000000-0000-0000-C000-000000000046}");
    // 0: on success *obj holds the object's interface for iid, with one reference;
    //    kNoInterface and *obj = null when the object does not offer it.
    virtual KsResult QueryInterface(const KsGuid* iid, void** obj) = 0;
    // 1, 2: the new reference count (informational).
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IKsUnknown() = default;
};

// Holder of one reference to an interface.
//   ComPtr<T> p(raw);          adds a reference to raw (raw stays the caller's)
//   ComPtr<T>::adopt(raw)      takes over a reference raw already carries
//   obj->Get(p.put())          out-parameter: p releases what it held, then owns the result
//   p.as<U>()                  QueryInterface for U::kIID; empty when unsupported
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    explicit ComPtr(T* p) noexcept : p_(p) { if (p_) p_->AddRef(); }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& o) noexcept : ComPtr(static_cast<T*>(o.get())) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& o) noexcept {
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    static ComPtr adopt(T* p) noexcept {
        ComPtr r;
        r.p_ = p;
        return r;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    T** put() noexcept {
        reset();
        return &p_;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    // Hands a new reference to an out-parameter (the usual end of a method).
    KsResult copyTo(T** out) const noexcept {
        if (!out) return kPointer;
        *out = p_;
        if (p_) p_->AddRef();
        return kOk;
    }

    template <class U>
    ComPtr<U> as() const noexcept {
        ComPtr<U> r;
        if (p_) {
            void* obj = nullptr;
            if (succeeded(p_->QueryInterface(&U::kIID, &obj)) && obj)
                r = ComPtr<U>::adopt(static_cast<U*>(obj));
        }
        return r;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace ks
